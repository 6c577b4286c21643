// MD5 message digest.
#ifndef MD5_H
#define MD5_H

#include <cstdint>

struct MD5State
{
    uint32_t lo, hi;        // message length in bytes: lo the low 29 bits, hi the rest
    uint32_t a, b, c, d;
    uint8_t buffer[64];     // bytes of the incomplete block
    uint32_t block[16];     // the block being compressed, as little-endian words
};

void __MD5_Init(MD5State *ctx);
void __MD5_Update(MD5State *ctx, const void *data, uint32_t size);
void __MD5_Final(uint8_t *result, MD5State *ctx);

#endif
