/*
 * Implements the parts of Stream that need only the virtual GetSize, Resize, Read, Write, Seek and
 * Tell. Each concrete stream thus gets growing, copying, alignment, typed transfers and saved
 * positions from its own primitives. CopyEx moves data through one buffer in chunks of at most 16
 * MiB, hashing and ciphering each chunk between its Read and its Write.
 */
#include "Stream.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "UtilsCrypto.h"
#include "sha1.h"

namespace
{

const uint64_t COPY_CHUNK = 0x1000000;   // 16 MiB

// Returns the next multiple of 16 at or above n: 20 gives 32, and 32 stays 32.
uint64_t round_up16(uint64_t n)
{
    return (n + 15) & ~(uint64_t)15;
}

bool is_aes(Stream::Cipher c)
{
    return c == Stream::CIPHER_AES_ECB;
}

} // namespace

// Example: offset -3 from origin 2 with size 10 gives 7. Offset 11 from origin 0 with size 10
// fails because the target passes size.
bool Stream::SeekTarget(int64_t offset, int origin, uint64_t current, uint64_t size, uint64_t *target)
{
    uint64_t base;
    switch (origin)
    {
    case 0: base = 0; break;
    case 1: base = current; break;
    case 2: base = size; break;
    default: return false;
    }

    if (offset >= 0)
    {
        uint64_t add = (uint64_t)offset;
        // The check is written as add > size - base so the sum is never formed when it would
        // exceed size.
        if (base > size || add > size - base)
            return false;
        *target = base + add;
    }
    else
    {
        // Magnitude of a negative offset without overflowing at INT64_MIN.
        uint64_t sub = (uint64_t)(-(offset + 1)) + 1;
        if (sub > base)
            return false;
        uint64_t t = base - sub;
        if (t > size)
            return false;
        *target = t;
    }
    return true;
}

bool Stream::Grow(int64_t delta)
{
    uint64_t size = GetSize();
    if (delta >= 0)
    {
        if ((uint64_t)delta > UINT64_MAX - size)
            return false;
        return Resize(size + (uint64_t)delta);
    }
    // Uses the same INT64_MIN-safe magnitude as SeekTarget. Grow(-4) on a size of 3 fails.
    uint64_t sub = (uint64_t)(-(delta + 1)) + 1;
    if (sub > size)
        return false;
    return Resize(size - sub);
}

bool Stream::Copy(Stream *source, uint64_t size)
{
    if (size == 0)
        return true;

    // One buffer of at most 16 MiB is reused for every chunk. If a chunk fails, the bytes already
    // written stay in this stream.
    size_t buf_size = (size_t)(size < COPY_CHUNK ? size : COPY_CHUNK);
    uint8_t *buf = new (std::nothrow) uint8_t[buf_size];
    if (!buf)
        return false;

    uint64_t remaining = size;
    while (remaining > 0)
    {
        size_t chunk = (size_t)(remaining < buf_size ? remaining : buf_size);
        if (!source->Read(buf, chunk) || !Write(buf, chunk))
        {
            delete[] buf;
            return false;
        }
        remaining -= chunk;
    }

    delete[] buf;
    return true;
}

bool Stream::CopyEx(Stream *source, uint64_t size, Hash hash_algo, uint8_t *hash,
                    Cipher in_cipher, const uint8_t *in_key, int in_key_size,
                    Cipher out_cipher, const uint8_t *out_key, int out_key_size)
{
    const bool in_aes = is_aes(in_cipher);
    const bool out_aes = is_aes(out_cipher);
    const bool do_sha1 = (hash_algo == HASH_SHA1);

    uint64_t buf_size;
    // A copy larger than one chunk uses whole 16 MiB chunks. Otherwise the buffer fits size,
    // rounded up to a whole AES block when either side uses AES, so a partial last block can be
    // read or padded in place. Example: 20 bytes with AES need a 32-byte buffer.
    if (size > 0xFFFFFF)
        buf_size = COPY_CHUNK;
    else if ((in_aes || out_aes) && (size & 15) != 0)
        buf_size = round_up16(size);
    else
        buf_size = size;

    uint8_t *buf = nullptr;
    if (buf_size > 0)
    {
        buf = new (std::nothrow) uint8_t[buf_size];
        if (!buf)
            return false;
    }

    SHA1State sha;
    if (do_sha1)
        __SHA1_Init(&sha);

    uint64_t remaining = size;
    while (remaining > 0)
    {
        // COPY_CHUNK is a multiple of 16, so only the last chunk can end inside an AES block.
        uint64_t c = remaining < COPY_CHUNK ? remaining : COPY_CHUNK;
        uint64_t read_len = c;
        if (in_aes && (c & 15) != 0)
        {
            // A partial last block: the stored data holds the whole
            // encrypted block, so read it whole.
            read_len = round_up16(c);
            remaining = c;
        }

        if (!source->Read(buf, read_len))
        {
            delete[] buf;
            return false;
        }

        // The digest covers the first c bytes as read, before any decryption.
        if (do_sha1)
            __SHA1_Update(&sha, buf, (uint32_t)c);

        if (in_aes)
            Utils::AesEcbDecrypt(buf, (size_t)read_len, in_key, in_key_size);

        // After decryption only c bytes are written, even when more were read. Encryption pads c
        // with zeros to a whole block, so the output can be up to 15 bytes longer than size.
        uint64_t write_len = c;
        if (out_aes)
        {
            write_len = round_up16(c);
            for (uint64_t i = c; i < write_len; i++)
                buf[i] = 0;
            Utils::AesEcbEncrypt(buf, (size_t)write_len, out_key, out_key_size);
        }

        if (!Write(buf, write_len))
        {
            delete[] buf;
            return false;
        }
        remaining -= c;
    }

    delete[] buf;
    // With a null hash the digest is still computed but thrown away.
    if (do_sha1)
    {
        uint8_t digest[20];
        __SHA1_Final(&sha, digest);
        if (hash)
            for (int i = 0; i < 20; i++)
                hash[i] = digest[i];
    }
    return true;
}

bool Stream::Align(uint32_t alignment)
{
    if (alignment == 0)
        return false;
    uint64_t r = Tell() % alignment;
    if (r == 0)
        return true;

    static const uint8_t zero = 0;
    // Writes alignment - r zero bytes, one at a time, through the virtual Write.
    for (uint64_t i = r; i < alignment; i++)
        if (!Write(&zero, 1))
            return false;
    return true;
}

bool Stream::SkipToAlignment(uint32_t alignment)
{
    if (alignment == 0)
        return false;
    uint64_t r = Tell() % alignment;
    if (r == 0)
        return true;
    // This moves the position instead of writing, so it fails wherever the stream's Seek refuses a
    // target past the end.
    return Seek((int64_t)(alignment - r), 1);
}

// A failed read leaves *value unchanged.
bool Stream::Read16(uint16_t *value)
{
    uint16_t v;
    if (!Read(&v, sizeof(v)))
        return false;
    *value = val16(v);
    return true;
}

bool Stream::Read32(uint32_t *value)
{
    uint32_t v;
    if (!Read(&v, sizeof(v)))
        return false;
    *value = val32(v);
    return true;
}

bool Stream::Write32(uint32_t value)
{
    uint32_t v = val32(value);
    return Write(&v, sizeof(v));
}

bool Stream::ReadCString(std::string &str)
{
    str.clear();
    for (;;)
    {
        char c;
        if (!Read(&c, 1))
            return false;
        if (c == 0)
            return true;
        str.push_back(c);
    }
}

bool Stream::Printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    // The first pass only measures the length. ap2 is a copy because the first vsnprintf uses up
    // ap. The second pass writes into a string with room for the NUL, and the NUL is not written
    // to the stream.
    int len = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);

    if (len <= 0)
    {
        va_end(ap2);
        return false;
    }

    std::string text((size_t)len + 1, '\0');
    int len2 = vsnprintf(&text[0], text.size(), format, ap2);
    va_end(ap2);
    if (len2 != len)
        return false;

    return Write(text.data(), (uint64_t)len);
}

void Stream::PushPosition()
{
    position_stack.push_back(Tell());
}

// An empty stack is ignored, and a failed Seek is not reported.
void Stream::PopPosition()
{
    if (position_stack.empty())
        return;
    uint64_t pos = position_stack.back();
    position_stack.pop_back();
    Seek((int64_t)pos, 0);
}
