// A memory stream over a caller's buffer of fixed size. The stream never
// reallocates or frees the buffer; writes past its end fail.
#ifndef FIXEDMEMORYSTREAM_H
#define FIXEDMEMORYSTREAM_H

#include "MemoryStream.h"

class FixedMemoryStream : public MemoryStream
{
public:
    FixedMemoryStream(uint8_t *buf, uint64_t size);
    virtual ~FixedMemoryStream();

    // All three refuse: the buffer belongs to the caller and has a fixed size.
    virtual bool Load(const uint8_t *buf, uint64_t size) override;
    virtual bool LoadFromFile(const std::string &path, bool show_error = true) override;
    virtual bool Resize(uint64_t size) override;

    // Reads size bytes from the source straight into the buffer at the position.
    virtual bool Copy(Stream *source, uint64_t size) override;

    // These would release or replace the caller's buffer.
    void SetMemory(void *buf, uint64_t size) = delete;
    void Copy(const MemoryStream &other) = delete;
};

#endif
