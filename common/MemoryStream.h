// A stream over a growable buffer that the stream owns.
#ifndef MEMORYSTREAM_H
#define MEMORYSTREAM_H

#include "Stream.h"

class MemoryStream : public Stream
{
protected:
    uint8_t *mem;
    uint64_t file_size;
    uint64_t file_pos;
    uint64_t capacity;
    uint32_t grow_step;

public:
    MemoryStream();
    virtual ~MemoryStream();

    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    virtual bool Load(const uint8_t *buf, uint64_t size) override;
    virtual bool LoadFromFile(const std::string &path, bool show_error = true) override;
    virtual uint8_t *Save(uint64_t *psize) override;
    virtual bool SaveToFile(const std::string &path, bool show_error = true, bool build_path = false) override;

    virtual uint64_t GetSize() const override;
    virtual bool Resize(uint64_t size) override;
    virtual bool Read(void *buf, uint64_t size) override;
    virtual bool Write(const void *buf, uint64_t size) override;
    virtual bool Seek(int64_t offset, int origin) override;
    virtual uint64_t Tell() override;
    virtual bool Align(uint32_t alignment) override;

    using Stream::Copy;

    // The buffer, or null. With unlink the caller takes it over (release with
    // delete[]) and the stream becomes empty.
    uint8_t *GetMemory(bool unlink);
    // Takes ownership of a new[] buffer (not the current one) as the whole content.
    void SetMemory(void *buf, uint64_t size);
    // Points *pbuf into the buffer at the position and advances by size; no copy.
    bool FastRead(uint8_t **pbuf, uint64_t size);
    // Makes this stream a deep copy of another one.
    void Copy(const MemoryStream &other);
};

#endif
