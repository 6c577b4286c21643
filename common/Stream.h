// Abstract byte stream: position-based reads and writes, alignment, copying
// between streams (optionally with a digest and ciphers), 16- and 32-bit
// transfers in file byte order, NUL-terminated strings, formatted text and a
// stack of saved positions.
#ifndef STREAM_H
#define STREAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "BaseFile.h"
#include "debug.h"

class Stream : public BaseFile
{
public:
    enum Hash
    {
        HASH_NONE = 0,
        HASH_SHA1 = 1,
    };

    enum Cipher
    {
        CIPHER_NONE = 0,
        CIPHER_AES_ECB = 1,
    };

protected:
    // Saved positions, last in first out.
    std::vector<uint64_t> position_stack;

    // Resolves a seek target: origin 0 counts from the start, 1 from `current`,
    // 2 from `size`. False for any other origin, and for a target before the
    // start or past `size`. Never overflows whatever the offset.
    static bool SeekTarget(int64_t offset, int origin, uint64_t current, uint64_t size, uint64_t *target);

public:
    virtual ~Stream() {}

    virtual uint64_t GetSize() const = 0;
    virtual bool Resize(uint64_t size) = 0;
    // Resize(GetSize() + delta); false when the new size would be negative or overflow.
    virtual bool Grow(int64_t delta);
    virtual bool Read(void *buf, uint64_t size) = 0;
    virtual bool Write(const void *buf, uint64_t size) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t Tell() = 0;

    // Copies size bytes from the source's position to this stream's position.
    virtual bool Copy(Stream *source, uint64_t size);
    // As Copy, with an optional SHA-1 over the source bytes (20 bytes into
    // hash) and optional AES-ECB decryption of the input and encryption of
    // the output. Key sizes are in bits (128, 192 or 256).
    virtual bool CopyEx(Stream *source, uint64_t size, Hash hash_algo, uint8_t *hash,
                        Cipher in_cipher, const uint8_t *in_key, int in_key_size,
                        Cipher out_cipher, const uint8_t *out_key, int out_key_size);
    // Writes zero bytes up to the next multiple of alignment (at least 1).
    virtual bool Align(uint32_t alignment);
    // Seeks forward to the next multiple of alignment (at least 1).
    virtual bool SkipToAlignment(uint32_t alignment);

    bool Read16(uint16_t *value);
    bool Read32(uint32_t *value);
    bool Write32(uint32_t value);
    // Reads up to and including a NUL byte; false when the data ends first
    // (what was read stays in str).
    bool ReadCString(std::string &str);
    // Writes the formatted text without its NUL; false for an empty text.
    bool Printf(const char *format, ...) TT_PRINTF_FORMAT(2, 3);

    void PushPosition();
    void PopPosition();
};

#endif
