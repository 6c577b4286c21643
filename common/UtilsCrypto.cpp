/*
 * Wraps zlib compression and inflation, SHA-1 and MD5 over buffers and files, comparison of files
 * by per-chunk SHA-1, and AES in ECB, CTR and CBC modes on the rijndael block functions. File work
 * reads at most 16 MiB at a time into one buffer, so memory stays bounded for large files. Each
 * AES function works in place on the caller's buffer and does nothing for a key size other than
 * 128, 192 or 256 bits.
 */
#include "UtilsCrypto.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <zlib.h>

#include "UtilsFile.h"
#include "debug.h"
#include "md5.h"
#include "platform.h"
#include "rijndael.h"
#include "sha1.h"

namespace
{

// The callers here treat a GetFileSize result equal to this as a file that cannot be measured.
const uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;
const uint64_t FILE_CHUNK = 0x1000000;   // 16 MiB

// Set in the z_stream so inflate's allocations go through calloc and free.
voidpf zlib_alloc(voidpf, uInt items, uInt size)
{
    // calloc refuses a product that overflows instead of returning a short block.
    return calloc(items, size);
}

void zlib_free(voidpf, voidpf address)
{
    free(address);
}

// Feeds a whole file to a digest in bounded chunks through one buffer.
template <typename Update>
bool digest_file(const std::string &path, Update update)
{
    // An empty file succeeds without being opened, so update is never called. A file that shrinks
    // after its size is taken fails at fread.
    uint64_t size = Utils::GetFileSize(path);
    if (size == ALL_ONES)
        return false;
    if (size == 0)
        return true;

    FILE *f = Platform::OpenFile(path, "rb");
    if (!f)
        return false;

    size_t buf_size = (size_t)(size < FILE_CHUNK ? size : FILE_CHUNK);
    uint8_t *buf = new (std::nothrow) uint8_t[buf_size];
    if (!buf)
    {
        fclose(f);
        return false;
    }

    bool ok = true;
    uint64_t remaining = size;
    while (remaining > 0)
    {
        size_t chunk = (size_t)(remaining < buf_size ? remaining : buf_size);
        if (fread(buf, 1, chunk, f) != chunk)
        {
            ok = false;
            break;
        }
        update(buf, (uint32_t)chunk);
        remaining -= chunk;
    }

    delete[] buf;
    fclose(f);
    return ok;
}

// One-shot SHA-1 of a single buffer.
void sha1_of(const void *data, uint32_t size, uint8_t *out)
{
    SHA1State st;
    __SHA1_Init(&st);
    __SHA1_Update(&st, (const uint8_t *)data, size);
    __SHA1_Final(&st, out);
}

// Compares two open files over size bytes, chunk by chunk, by digest.
bool compare_open_files(FILE *a, FILE *b, uint64_t size)
{
    // Reads each chunk of a and then of b into the same buffer, hashing each before the buffer is
    // reused. It stops at the first short read or the first chunk whose digests differ.
    if (size == 0)
        return true;

    size_t buf_size = (size_t)(size < FILE_CHUNK ? size : FILE_CHUNK);
    uint8_t *buf = new (std::nothrow) uint8_t[buf_size];
    if (!buf)
        return false;

    bool ok = true;
    uint64_t remaining = size;
    while (remaining > 0)
    {
        size_t chunk = (size_t)(remaining < buf_size ? remaining : buf_size);
        uint8_t da[20], db[20];
        if (fread(buf, 1, chunk, a) != chunk)
        {
            ok = false;
            break;
        }
        sha1_of(buf, (uint32_t)chunk, da);
        if (fread(buf, 1, chunk, b) != chunk)
        {
            ok = false;
            break;
        }
        sha1_of(buf, (uint32_t)chunk, db);
        if (memcmp(da, db, sizeof(da)) != 0)
        {
            ok = false;
            break;
        }
        remaining -= chunk;
    }

    delete[] buf;
    return ok;
}

// The only key sizes, in bits, that the AES functions accept.
bool valid_key_bits(int key_size)
{
    return key_size == 128 || key_size == 192 || key_size == 256;
}

} // namespace

namespace Utils
{

// ---- Compression ----------------------------------------------------------

bool CompressZlib(void *out, uint32_t *out_size, const void *in, uint64_t in_size, int level)
{
    // *out_size is the room in out on entry and the compressed length on success. On failure it is
    // left as given.
    uLongf dest_len = *out_size;
    if (compress2((Bytef *)out, &dest_len, (const Bytef *)in, (uLong)in_size, level) != Z_OK)
        return false;
    *out_size = (uint32_t)dest_len;
    return true;
}

uint8_t *CompressZlib(const void *in, uint64_t in_size, uint64_t *out_size, int level)
{
    // The buffer holds the input size plus a tenth plus 12 bytes; 1000 input bytes give 1112.
    uint32_t capacity = (uint32_t)(in_size + in_size / 10 + 12);
    uint8_t *buf = new (std::nothrow) uint8_t[capacity];
    if (!buf)
        return nullptr;

    uint32_t produced = capacity;
    if (!CompressZlib(buf, &produced, in, in_size, level))
    {
        delete[] buf;
        return nullptr;
    }
    *out_size = produced;
    return buf;
}

// window_bits goes to inflateInit2 unchanged, so zlib's usual meanings apply: 8 to 15 for a zlib
// header, negative for raw deflate, and 16 added for gzip.
bool UncompressZlib(void *out, uint32_t *out_size, const void *in, uint32_t in_size, int window_bits)
{
    z_stream strm;
    memset(&strm, 0, sizeof(strm));
    strm.next_in = (Bytef *)in;
    strm.avail_in = in_size;
    strm.next_out = (Bytef *)out;
    strm.avail_out = *out_size;
    strm.zalloc = zlib_alloc;
    strm.zfree = zlib_free;
    strm.opaque = Z_NULL;

    if (inflateInit2(&strm, window_bits) != Z_OK)
        return false;

    // Inflation is a single Z_FINISH call, so out must hold the whole result. Success needs both
    // the end of the compressed stream and a clean inflateEnd, and *out_size gets the bytes
    // produced even when inflation fails.
    int ret = inflate(&strm, Z_FINISH);
    *out_size = (uint32_t)strm.total_out;
    int end = inflateEnd(&strm);
    return ret == Z_STREAM_END && end == Z_OK;
}

// ---- Digests --------------------------------------------------------------

void Sha1(const void *buf, uint32_t size, uint8_t *result)
{
    sha1_of(buf, size, result);
}

void Md5(const void *buf, uint32_t size, uint8_t *result)
{
    MD5State st;
    __MD5_Init(&st);
    __MD5_Update(&st, buf, size);
    // The MD5 final call takes the output first, unlike the SHA-1 one.
    __MD5_Final(result, &st);
}

bool FileSha1(const std::string &path, uint8_t *result)
{
    SHA1State st;
    __SHA1_Init(&st);
    if (!digest_file(path, [&st](const uint8_t *p, uint32_t n) { __SHA1_Update(&st, p, n); }))
        return false;
    __SHA1_Final(&st, result);
    return true;
}

bool FileMd5(const std::string &path, uint8_t *result)
{
    MD5State st;
    __MD5_Init(&st);
    if (!digest_file(path, [&st](const uint8_t *p, uint32_t n) { __MD5_Update(&st, p, n); }))
        return false;
    __MD5_Final(result, &st);
    return true;
}

// Files of different sizes fail before any content is read. Equal sizes go on to compare every
// byte through CompareFilesPartial.
bool CompareFiles(const std::string &file1, const std::string &file2)
{
    uint64_t size1 = GetFileSize(file1);
    uint64_t size2 = GetFileSize(file2);
    if (size1 == ALL_ONES || size2 == ALL_ONES || size1 != size2)
        return false;
    return CompareFilesPartial(file1, file2, size1);
}

// Compares the first size bytes of both files, and each file must have at least that many.
bool CompareFilesPartial(const std::string &file1, const std::string &file2, uint64_t size)
{
    uint64_t size1 = GetFileSize(file1);
    uint64_t size2 = GetFileSize(file2);
    if (size1 == ALL_ONES || size2 == ALL_ONES || size1 < size || size2 < size)
        return false;

    FILE *a = Platform::OpenFile(file1, "rb");
    if (!a)
        return false;
    FILE *b = Platform::OpenFile(file2, "rb");
    if (!b)
    {
        fclose(a);
        return false;
    }

    bool ok = compare_open_files(a, b, size);
    fclose(a);
    fclose(b);
    return ok;
}

// ---- AES ------------------------------------------------------------------

void AesEcbEncrypt(void *buf, size_t size, const uint8_t *key, int key_size)
{
    // A bad key size returns silently, while a size that is not a multiple of 16 prints a message.
    // In both cases the buffer is left unchanged.
    if (!valid_key_bits(key_size))
        return;
    if ((size & 15) != 0)
    {
        DebugPrintf("%s: Bad function usage. Encryption function requires a size multiple of block_size",
                    "void Utils::AesEcbEncrypt(void*, size_t, const uint8_t*, int)");
        return;
    }

    uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
    int nrounds = rijndaelSetupEncrypt(rk, key, key_size);
    uint8_t *p = (uint8_t *)buf;
    for (size_t i = 0; i < size; i += 16)
        rijndaelEncrypt(rk, nrounds, p + i, p + i);
}

void AesEcbDecrypt(void *buf, size_t size, const uint8_t *key, int key_size)
{
    if (!valid_key_bits(key_size))
        return;

    uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
    int nrounds = rijndaelSetupDecrypt(rk, key, key_size);
    uint8_t *p = (uint8_t *)buf;
    // Only whole 16-byte blocks are decrypted, and 1 to 15 trailing bytes stay as they were.
    // Example: size 40 decrypts 32 bytes.
    size_t full = size & ~(size_t)15;
    for (size_t i = 0; i < full; i += 16)
        rijndaelDecrypt(rk, nrounds, p + i, p + i);
}

// Encrypts the counter to make each 16-byte keystream block and XORs it into the data, so the same
// call also decrypts; the last block may be partial. The counter is a local copy, so ctr is not
// changed. The increment carries, so a counter ending in FF FF ends in 00 00 with the byte before
// raised by one.
void AesCtrEncrypt(void *buf, size_t size, const uint8_t *key, int key_size, const uint8_t *ctr)
{
    if (!valid_key_bits(key_size))
        return;

    uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
    int nrounds = rijndaelSetupEncrypt(rk, key, key_size);

    uint8_t counter[16];
    memcpy(counter, ctr, 16);

    uint8_t *p = (uint8_t *)buf;
    for (size_t pos = 0; pos < size; pos += 16)
    {
        uint8_t stream[16];
        rijndaelEncrypt(rk, nrounds, counter, stream);
        size_t n = size - pos < 16 ? size - pos : 16;
        for (size_t i = 0; i < n; i++)
            p[pos + i] ^= stream[i];

        // 128-bit big-endian increment.
        for (int i = 15; i >= 0; i--)
            if (++counter[i] != 0)
                break;
    }
}

// Each whole block is XORed with the previous ciphertext block, or with the IV for the first,
// before it is encrypted. Bytes after the last whole block are left unencrypted.
void AesCbcEncrypt(void *buf, size_t size, const uint8_t *key, int key_size, const uint8_t *iv)
{
    if (!valid_key_bits(key_size))
        return;

    uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
    int nrounds = rijndaelSetupEncrypt(rk, key, key_size);

    uint8_t chain[16];
    memcpy(chain, iv, 16);

    uint8_t *p = (uint8_t *)buf;
    size_t full = size & ~(size_t)15;
    for (size_t pos = 0; pos < full; pos += 16)
    {
        for (int i = 0; i < 16; i++)
            p[pos + i] ^= chain[i];
        rijndaelEncrypt(rk, nrounds, p + pos, p + pos);
        memcpy(chain, p + pos, 16);
    }
}

// saved keeps each ciphertext block before it is overwritten in place, because it is the chain
// value for the next block.
void AesCbcDecrypt(void *buf, size_t size, const uint8_t *key, int key_size, const uint8_t *iv)
{
    if (!valid_key_bits(key_size))
        return;

    uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
    int nrounds = rijndaelSetupDecrypt(rk, key, key_size);

    uint8_t chain[16];
    memcpy(chain, iv, 16);

    uint8_t *p = (uint8_t *)buf;
    size_t full = size & ~(size_t)15;
    for (size_t pos = 0; pos < full; pos += 16)
    {
        uint8_t saved[16];
        memcpy(saved, p + pos, 16);
        rijndaelDecrypt(rk, nrounds, p + pos, p + pos);
        for (int i = 0; i < 16; i++)
            p[pos + i] ^= chain[i];
        memcpy(chain, saved, 16);
    }
}

} // namespace Utils
