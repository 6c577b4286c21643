// SHA-1 message digest.
#ifndef SHA1_H
#define SHA1_H

#include <cstdint>

struct SHA1State
{
    uint32_t state[5];
    uint32_t count[2];      // message length in bits: [0] low word, [1] high word
    uint8_t buffer[64];     // bytes of the incomplete block
};

void SHA1Transform(uint32_t state[5], const uint8_t buffer[64]);
void __SHA1_Init(SHA1State *context);
void __SHA1_Update(SHA1State *context, const uint8_t *data, uint32_t len);
void __SHA1_Final(SHA1State *context, uint8_t digest[20]);

#endif
