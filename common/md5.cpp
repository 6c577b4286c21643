// MD5 (RFC 1321): 64-byte blocks, four rounds of sixteen steps over four
// 32-bit chaining words, little-endian words and length.
#include "md5.h"

#include <cstring>

namespace
{

// Sine-derived additive constants, one per step.
const uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts: four per round, repeated over its sixteen steps.
const int S[4][4] = {
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
};

inline uint32_t rotl(uint32_t x, int n)
{
    // n always comes from S and lies between 4 and 23, so neither shift reaches 32, which would be
    // undefined for a 32-bit value.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t load_le32(const uint8_t *p)
{
    // Low byte first: bytes 01 02 03 04 give 0x04030201.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline void store_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Compresses whole 64-byte blocks into the chaining words; returns the
// pointer past the last block processed.
const uint8_t *body(MD5State *ctx, const uint8_t *data, size_t size)
{
    // The chaining words stay in locals across every block and are written back to ctx once, after
    // the loop.
    uint32_t a = ctx->a, b = ctx->b, c = ctx->c, d = ctx->d;

    while (size >= 64)
    {
        for (int i = 0; i < 16; i++)
            ctx->block[i] = load_le32(data + 4 * i);

        // The words from before the block are kept so its result can be added to them at the end.
        uint32_t aa = a, bb = b, cc = c, dd = d;
        for (int i = 0; i < 64; i++)
        {
            // Step i belongs to round i/16, which picks the mixing function, the word index g and
            // the rotation. For example, i=20 is round 1, with g=(5*20+1)&15=5 and shift
            // S[1][0]=5.
            int round = i / 16;
            uint32_t f;
            int g;
            switch (round)
            {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) & 15; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
            default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
            }
            // The four words rotate one place: the new b is built from the old a, and a takes the
            // old d.
            uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + T[i] + ctx->block[g], S[round][i & 3]);
            a = t;
        }
        a += aa;
        b += bb;
        c += cc;
        d += dd;

        data += 64;
        size -= 64;
    }

    ctx->a = a;
    ctx->b = b;
    ctx->c = c;
    ctx->d = d;
    return data;
}

} // namespace

// Must come before the first __MD5_Update; it also zeroes the byte count.
void __MD5_Init(MD5State *ctx)
{
    ctx->a = 0x67452301;
    ctx->b = 0xefcdab89;
    ctx->c = 0x98badcfe;
    ctx->d = 0x10325476;
    ctx->lo = 0;
    ctx->hi = 0;
}

void __MD5_Update(MD5State *ctx, const void *data, uint32_t size)
{
    const uint8_t *p = (const uint8_t *)data;

    // lo keeps only 29 bits, so lo<<3 in __MD5_Final still fits 32 bits. A masked sum below the
    // old lo means a carry: lo=0x1ffffff0 plus size 0x20 gives 0x10, so hi goes up by one.
    uint32_t saved_lo = ctx->lo;
    ctx->lo = (saved_lo + size) & 0x1fffffff;
    if (ctx->lo < saved_lo)
        ctx->hi++;
    ctx->hi += size >> 29;

    // This is the count of bytes already waiting in buffer: the byte count mod 64.
    size_t used = saved_lo & 0x3f;
    if (used)
    {
        size_t avail = 64 - used;
        if (size < avail)
        {
            memcpy(ctx->buffer + used, p, size);
            return;
        }
        memcpy(ctx->buffer + used, p, avail);
        p += avail;
        size -= (uint32_t)avail;
        body(ctx, ctx->buffer, 64);
    }

    if (size >= 64)
    {
        // Only whole blocks are compressed straight from the caller's data; the rest of size stays
        // behind for buffer.
        p = body(ctx, p, size & ~(uint32_t)0x3f);
        size &= 0x3f;
    }

    if (size)
        memcpy(ctx->buffer, p, size);
}

void __MD5_Final(uint8_t *result, MD5State *ctx)
{
    size_t used = ctx->lo & 0x3f;
    // buffer never holds a full block, so used is at most 63 here.
    ctx->buffer[used++] = 0x80;

    size_t avail = 64 - used;
    // The bit length needs the last 8 bytes. With 60 bytes pending, used becomes 61 and avail is
    // 3, so one extra zero-padded block is compressed first.
    if (avail < 8)
    {
        memset(ctx->buffer + used, 0, avail);
        body(ctx, ctx->buffer, 64);
        used = 0;
        avail = 64;
    }
    memset(ctx->buffer + used, 0, avail - 8);

    // Message length in bits, little-endian.
    store_le32(ctx->buffer + 56, ctx->lo << 3);
    // hi holds bits 29 and up of the byte count, which are exactly bits 32 and up of the bit
    // count.
    store_le32(ctx->buffer + 60, ctx->hi);
    body(ctx, ctx->buffer, 64);

    store_le32(result + 0, ctx->a);
    store_le32(result + 4, ctx->b);
    store_le32(result + 8, ctx->c);
    store_le32(result + 12, ctx->d);

    // This wipes the state; __MD5_Init must run again before ctx is reused.
    memset(ctx, 0, sizeof(*ctx));
}
