// SHA-1 (FIPS 180-1): 64-byte blocks, an 80-word message schedule and
// eighty steps over five 32-bit chaining words, big-endian words and length.
#include "sha1.h"
#include "bigendian.h"

#include <cstring>

namespace
{

// Called only with n of 1, 5 and 30, so neither shift reaches 32.
inline uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

void SHA1Transform(uint32_t state[5], const uint8_t buffer[64])
{
    uint32_t w[80];
    for (int t = 0; t < 16; t++)
        w[t] = load_be32(buffer + 4 * t);
    // Each later word is the XOR of four earlier words, rotated left by one bit.
    for (int t = 16; t < 80; t++)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; t++)
    {
        uint32_t f, k;
        // Four stages of twenty steps, each with its own bit function (choose, parity, majority,
        // parity) and its own constant.
        if (t < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (t < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (t < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t temp = rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }

    // Adding this block's result to the chaining words carries the state forward to the next
    // block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void __SHA1_Init(SHA1State *context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
    context->count[0] = context->count[1] = 0;
}

void __SHA1_Update(SHA1State *context, const uint8_t *data, uint32_t len)
{
    // The bytes already waiting in buffer: the bit count divided by 8, modulo 64.
    uint32_t used = (context->count[0] >> 3) & 63;

    // Add len * 8 to the 64-bit bit count.
    uint32_t add_lo = len << 3;
    uint32_t old = context->count[0];
    context->count[0] += add_lo;
    if (context->count[0] < old)
        context->count[1]++;
    // len >> 29 supplies the bits of len * 8 that fall above bit 31; for example, len 0x20000000
    // gives add_lo 0 and raises count[1] by one.
    context->count[1] += len >> 29;

    uint32_t i = 0;
    // Widened so that used + len cannot wrap when len is near 2^32.
    if ((uint64_t)used + len >= 64)
    {
        i = 64 - used;
        memcpy(context->buffer + used, data, i);
        SHA1Transform(context->state, context->buffer);
        for (; len - i >= 64; i += 64)
            SHA1Transform(context->state, data + i);
        used = 0;
    }
    if (len > i)
        memcpy(context->buffer + used, data + i, len - i);
}

void __SHA1_Final(SHA1State *context, uint8_t digest[20])
{
    uint8_t length[8];
    // The length is captured before padding, because the padding bytes also pass through
    // __SHA1_Update and raise count.
    store_be32(length, context->count[1]);
    store_be32(length + 4, context->count[0]);

    static const uint8_t pad_start = 0x80;
    static const uint8_t zero = 0;
    __SHA1_Update(context, &pad_start, 1);
    // Adds zero bytes until 56 bytes sit in the buffer, so the 8-byte length completes a 64-byte
    // block.
    while (((context->count[0] >> 3) & 63) != 56)
        __SHA1_Update(context, &zero, 1);
    __SHA1_Update(context, length, 8);

    for (int i = 0; i < 5; i++)
        store_be32(digest + 4 * i, context->state[i]);

    // This clears the chaining words too, so __SHA1_Init must run again before the context is
    // reused.
    memset(context, 0, sizeof(*context));
}
