/*
 * Gives a read-only view of a caller's bytes in which every mutating call fails without touching
 * them.
 */
#include "ReadOnlyMemoryStream.h"

#include <cstring>

// A null buf forces the size to 0, so reads fail instead of dereferencing it.
ReadOnlyMemoryStream::ReadOnlyMemoryStream(const uint8_t *buf, uint64_t size)
    : mem(buf), file_size(buf ? size : 0), file_pos(0)
{
    big_endian = false;
}

ReadOnlyMemoryStream::~ReadOnlyMemoryStream()
{
}

bool ReadOnlyMemoryStream::Load(const uint8_t *, uint64_t)
{
    return false;
}

bool ReadOnlyMemoryStream::LoadFromFile(const std::string &, bool)
{
    return false;
}

bool ReadOnlyMemoryStream::Resize(uint64_t)
{
    return false;
}

bool ReadOnlyMemoryStream::Write(const void *, uint64_t)
{
    return false;
}

