// Compression (zlib), digests (SHA-1, MD5), whole-file digests and
// comparison, and AES in ECB, CTR and CBC modes.
#ifndef UTILS_CRYPTO_H
#define UTILS_CRYPTO_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Utils
{

// ---- Compression ----------------------------------------------------------

// zlib compress2 into the destination; *out_size is the capacity on entry
// and the bytes produced on success.
bool CompressZlib(void *out, uint32_t *out_size, const void *in, uint64_t in_size, int level);
// A new[] buffer holding the zlib stream (may be larger than *out_size), or null.
uint8_t *CompressZlib(const void *in, uint64_t in_size, uint64_t *out_size, int level);
// Inflates the whole source in one call; *out_size is the capacity on entry
// and the bytes produced on return. True only when the compressed stream
// ended inside the source and its output fitted.
bool UncompressZlib(void *out, uint32_t *out_size, const void *in, uint32_t in_size, int window_bits = 15);

// ---- Digests --------------------------------------------------------------

void Sha1(const void *buf, uint32_t size, uint8_t *result);     // 20 bytes
void Md5(const void *buf, uint32_t size, uint8_t *result);      // 16 bytes
bool FileSha1(const std::string &path, uint8_t *result);
bool FileMd5(const std::string &path, uint8_t *result);
// Same size and same content.
bool CompareFiles(const std::string &file1, const std::string &file2);
// Both hold at least size bytes and their first size bytes agree.
bool CompareFilesPartial(const std::string &file1, const std::string &file2, uint64_t size);

// ---- AES ------------------------------------------------------------------
// All work in place; key_size is in bits (128, 192 or 256), any other value
// makes them do nothing. Initial counters and vectors are 16 bytes, read only.

// The size must be a multiple of 16; otherwise a usage message is printed
// and nothing is encrypted.
void AesEcbEncrypt(void *buf, size_t size, const uint8_t *key, int key_size);
// Decrypts every full 16-byte block; a final partial block stays as it is.
void AesEcbDecrypt(void *buf, size_t size, const uint8_t *key, int key_size);
// Counter mode; the same call decrypts. A final partial block is handled.
void AesCtrEncrypt(void *buf, size_t size, const uint8_t *key, int key_size, const uint8_t *ctr);
// A final partial block stays unchanged in both.
void AesCbcEncrypt(void *buf, size_t size, const uint8_t *key, int key_size, const uint8_t *iv);
void AesCbcDecrypt(void *buf, size_t size, const uint8_t *key, int key_size, const uint8_t *iv);

} // namespace Utils

#endif
