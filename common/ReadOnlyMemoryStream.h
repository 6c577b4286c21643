// A stream that reads a caller's bytes in place and refuses every change.
// The bytes stay the caller's: the stream never writes, resizes, reloads
// or frees them, and they must outlive it. Write, Resize, Load,
// LoadFromFile and everything built on them (Align, Copy into the stream,
// Write32, Printf) return false. It is no MemoryStream, so nothing that
// would hand out or replace a writable buffer is reachable through it.
#ifndef READONLYMEMORYSTREAM_H
#define READONLYMEMORYSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Stream.h"

class ReadOnlyMemoryStream final : public Stream
{
private:
    const uint8_t *mem;
    uint64_t file_size;
    uint64_t file_pos;

public:
    // buf may be null only when size is 0.
    ReadOnlyMemoryStream(const uint8_t *buf, uint64_t size);
    virtual ~ReadOnlyMemoryStream();

    ReadOnlyMemoryStream(const ReadOnlyMemoryStream &) = delete;
    ReadOnlyMemoryStream &operator=(const ReadOnlyMemoryStream &) = delete;

    virtual bool Load(const uint8_t *buf, uint64_t size) override;
    virtual bool LoadFromFile(const std::string &path, bool show_error = true) override;

    virtual uint64_t GetSize() const override { return file_size; }
    virtual bool Resize(uint64_t size) override;
    virtual bool Read(void *buf, uint64_t size) override
    {
        // No view is larger than PTRDIFF_MAX; saying so keeps the copy bounded.
        if (size > file_size - file_pos || size > (uint64_t)PTRDIFF_MAX)
            return false;
        if (size != 0)
            memcpy(buf, mem + file_pos, (size_t)size);
        file_pos += size;
        return true;
    }
    virtual bool Write(const void *buf, uint64_t size) override;
    virtual bool Seek(int64_t offset, int origin) override
    {
        uint64_t target;
        if (!SeekTarget(offset, origin, file_pos, file_size, &target))
            return false;
        file_pos = target;
        return true;
    }
    virtual uint64_t Tell() override { return file_pos; }

    // Bytes left after the position.
    uint64_t Remaining() const { return file_size - file_pos; }
    // The bytes at the position, for comparisons without a copy; valid for
    // Remaining() bytes.
    const uint8_t *Here() const { return mem + file_pos; }
    // True when the bytes at the position equal the given ones; does not move.
    bool LooksAt(const void *bytes, uint64_t size) const
    {
        return size <= file_size - file_pos && (size == 0 || memcmp(mem + file_pos, bytes, (size_t)size) == 0);
    }
};

#endif
