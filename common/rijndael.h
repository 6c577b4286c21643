// AES block cipher (128-bit blocks; 128-, 192- and 256-bit keys).
#ifndef RIJNDAEL_H
#define RIJNDAEL_H

#include <cstdint>

// Words of a key schedule for a key of the given bits, and the rounds.
#define RIJNDAEL_RKLENGTH(keybits) ((keybits) / 8 + 28)
#define RIJNDAEL_NROUNDS(keybits) ((keybits) / 32 + 6)
#define RIJNDAEL_MAX_RKLENGTH 60

// Both return the number of rounds (10, 12 or 14), or 0 for another key size.
int rijndaelSetupEncrypt(uint32_t *rk, const uint8_t *key, int keybits);
int rijndaelSetupDecrypt(uint32_t *rk, const uint8_t *key, int keybits);
// One block; input and output may be the same place.
void rijndaelEncrypt(const uint32_t *rk, int nrounds, const uint8_t plaintext[16], uint8_t ciphertext[16]);
void rijndaelDecrypt(const uint32_t *rk, int nrounds, const uint8_t ciphertext[16], uint8_t plaintext[16]);

#endif
