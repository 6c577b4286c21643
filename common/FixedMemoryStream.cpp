#include "FixedMemoryStream.h"

FixedMemoryStream::FixedMemoryStream(uint8_t *buf, uint64_t size)
{
    mem = buf;
    file_size = capacity = size;
    file_pos = 0;
    big_endian = false;
}

FixedMemoryStream::~FixedMemoryStream()
{
    // The buffer belongs to the caller.
    mem = nullptr;
}

bool FixedMemoryStream::Load(const uint8_t *, uint64_t)
{
    return false;
}

bool FixedMemoryStream::LoadFromFile(const std::string &, bool)
{
    return false;
}

bool FixedMemoryStream::Resize(uint64_t)
{
    return false;
}

bool FixedMemoryStream::Copy(Stream *source, uint64_t size)
{
    // Reading this stream into its own buffer would move the position twice
    // and past the end; copying from itself goes through a separate buffer.
    if (source == this)
        return Stream::Copy(source, size);
    if (size > file_size - file_pos)
        return false;
    if (size == 0)
        return true;
    if (!source->Read(mem + file_pos, size))
        return false;
    file_pos += size;
    return true;
}
