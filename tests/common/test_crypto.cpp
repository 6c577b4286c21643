/*
 * Checks the MD5, SHA-1, AES and zlib helpers, and the file digests and comparisons, against fixed
 * vectors and against each other. The digest tests compare one-shot calls with the streaming Init,
 * Update and Final functions fed in uneven pieces. The AES tests cover key setup, the block
 * functions and the ECB, CBC and CTR helpers, which work in place and leave the IV and counter
 * buffers as given. The zlib tests check that decompression fits exactly the stated capacity and
 * fails when output room, input or checksum falls short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UtilsCrypto.h"
#include "md5.h"
#include "rijndael.h"
#include "sha1.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Turns hex text into bytes two digits at a time; an odd last digit is dropped.
std::vector<uint8_t> hex(const std::string &h)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back((uint8_t)std::stoul(h.substr(i, 2), nullptr, 16));
    return out;
}

// Lower-case hex, high nibble first, to compare with the vectors.
std::string to_hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++)
    {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string md5_hex(const std::string &msg)
{
    uint8_t d[16];
    // The size passes as a 32-bit count, so this wrapper covers messages below 4 GiB.
    Utils::Md5(msg.data(), (uint32_t)msg.size(), d);
    return to_hex(d, 16);
}

std::string sha1_hex(const std::string &msg)
{
    uint8_t d[20];
    Utils::Sha1(msg.data(), (uint32_t)msg.size(), d);
    return to_hex(d, 20);
}

// Deterministic bytes from one linear congruential step per byte, keeping bits 16 to 23 of the
// state. The same n always gives the same data, and a shorter call is a prefix of a longer one.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++)
    {
        x = x * 1103515245u + 12345u;
        v[i] = (uint8_t)(x >> 16);
    }
    return v;
}

struct DigestVector
{
    const char *message;
    const char *digest;
};

// Test suite of RFC 1321, appendix A.5.
const DigestVector md5_vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// FIPS 180-1 appendices A and B, and the empty message.
const DigestVector sha1_vectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

// SP 800-38A, appendix F: AES-128 over four blocks.
const char *const SP_KEY = "2b7e151628aed2a6abf7158809cf4f3c";
const char *const SP_PLAIN =
    "6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710";
const char *const SP_ECB =
    "3ad77bb40d7a3660a89ecaf32466ef97" "f5d3d58503b9699de785895a96fdbaaf"
    "43b1cd7f598ece23881b00e3ed030688" "7b0c785e27e8ad3f8223207104725dd4";
const char *const SP_CBC_IV = "000102030405060708090a0b0c0d0e0f";
const char *const SP_CBC =
    "7649abac8119b246cee98e9b12e9197d" "5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e22229516" "3ff1caa1681fac09120eca307586e1a7";
const char *const SP_CTR_IV = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
const char *const SP_CTR =
    "874d6191b620e3261bef6864990db6ce" "9806f66b7970fdff8617187bb9fffdff"
    "5ae4df3edbd5d35e5b4f09020db03eab" "1e031dda2fbe03d1792170a0f3009cee";

// A fixture for tests that read and write files in a temporary folder.
class CryptoFiles : public test::InTempDir
{
};

} // namespace

// ---- MD5 ------------------------------------------------------------------

TEST(Md5, Rfc1321Vectors)
{
    for (const DigestVector &v : md5_vectors)
        EXPECT_EQ(md5_hex(v.message), v.digest) << "message \"" << v.message << "\"";
}

TEST(Md5, PiecewiseUpdatesMatchOneCall)
{
    // Split points around the 64-byte block and the 56-byte padding limit.
    std::vector<uint8_t> data = pattern(300);
    // Lengths on either side of 56 and 64 bytes, and of their doubles, where the padding may need
    // an extra block.
    for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u})
    {
        uint8_t whole[16];
        Utils::Md5(data.data(), (uint32_t)len, whole);
        for (size_t step : {1u, 7u, 63u, 64u, 100u})
        {
            MD5State st;
            __MD5_Init(&st);
            // The last piece is clipped: a length of 65 with a step of 64 feeds 64 bytes and then
            // 1.
            for (size_t pos = 0; pos < len; pos += step)
                __MD5_Update(&st, data.data() + pos, (uint32_t)std::min(step, len - pos));
            uint8_t pieces[16];
            __MD5_Final(pieces, &st);
            EXPECT_EQ(to_hex(pieces, 16), to_hex(whole, 16)) << "len " << len << " step " << step;
        }
    }
}

// ---- SHA-1 ----------------------------------------------------------------

TEST(Sha1, Fips180Vectors)
{
    for (const DigestVector &v : sha1_vectors)
        EXPECT_EQ(sha1_hex(v.message), v.digest) << "message \"" << v.message << "\"";
}

TEST(Sha1, MillionAsFedInUnevenPieces)
{
    std::string a(1000000, 'a');
    EXPECT_EQ(sha1_hex(a), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");

    SHA1State st;
    __SHA1_Init(&st);
    size_t pos = 0, step = 1;
    // Piece sizes grow as 1, 4, 13, 40 and so on, each three times the last plus one, so pieces
    // begin and end at scattered places within blocks; the last piece is clipped to what remains.
    while (pos < a.size())
    {
        size_t n = std::min(step, a.size() - pos);
        __SHA1_Update(&st, (const uint8_t *)a.data() + pos, (uint32_t)n);
        pos += n;
        step = step * 3 + 1;
    }
    uint8_t d[20];
    // The SHA-1 final call takes the state first and the digest second, the reverse of the MD5
    // one.
    __SHA1_Final(&st, d);
    EXPECT_EQ(to_hex(d, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// ---- AES primitives -------------------------------------------------------

TEST(Rijndael, Fips197AppendixCVectors)
{
    struct
    {
        const char *key;
        int bits;
        int rounds;
        const char *cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", 128, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", 192, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 256, 14,
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    std::vector<uint8_t> plain = hex("00112233445566778899aabbccddeeff");

    for (auto &c : cases)
    {
        std::vector<uint8_t> key = hex(c.key);
        uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
        // Key setup returns the number of rounds for the key size: 10, 12 or 14 for 128, 192 or
        // 256 bits.
        ASSERT_EQ(rijndaelSetupEncrypt(rk, key.data(), c.bits), c.rounds);
        uint8_t out[16];
        rijndaelEncrypt(rk, c.rounds, plain.data(), out);
        EXPECT_EQ(to_hex(out, 16), c.cipher) << c.bits << "-bit key";

        ASSERT_EQ(rijndaelSetupDecrypt(rk, key.data(), c.bits), c.rounds);
        // Input and output may be the same buffer.
        rijndaelDecrypt(rk, c.rounds, out, out);   // in place
        EXPECT_EQ(to_hex(out, 16), "00112233445566778899aabbccddeeff") << c.bits << "-bit key";
    }
}

TEST(Rijndael, FirstExpandedKeyWordsOfFips197AppendixA)
{
    std::vector<uint8_t> key = hex(SP_KEY);
    uint32_t rk[RIJNDAEL_MAX_RKLENGTH];
    ASSERT_EQ(rijndaelSetupEncrypt(rk, key.data(), 128), 10);
    // A 128-bit key expands to 44 words, 4 for each of 11 round keys; rk[4] is the first word
    // after the key itself and rk[43] the last.
    EXPECT_EQ(rk[4], 0xa0fafe17u);
    EXPECT_EQ(rk[43], 0xb6630ca6u);
    // An unsupported size gives 0 rounds.
    EXPECT_EQ(rijndaelSetupEncrypt(rk, key.data(), 100), 0);
}

// ---- AES modes ------------------------------------------------------------

TEST(AesModes, Sp80038aVectors)
{
    std::vector<uint8_t> key = hex(SP_KEY);

    std::vector<uint8_t> buf = hex(SP_PLAIN);
    // The mode helpers work in place on the buffer, with the key size given in bits.
    Utils::AesEcbEncrypt(buf.data(), buf.size(), key.data(), 128);
    EXPECT_EQ(to_hex(buf.data(), buf.size()), SP_ECB);
    Utils::AesEcbDecrypt(buf.data(), buf.size(), key.data(), 128);
    EXPECT_EQ(to_hex(buf.data(), buf.size()), SP_PLAIN);

    std::vector<uint8_t> iv = hex(SP_CBC_IV);
    Utils::AesCbcEncrypt(buf.data(), buf.size(), key.data(), 128, iv.data());
    EXPECT_EQ(to_hex(buf.data(), buf.size()), SP_CBC);
    Utils::AesCbcDecrypt(buf.data(), buf.size(), key.data(), 128, iv.data());
    EXPECT_EQ(to_hex(buf.data(), buf.size()), SP_PLAIN);
    // The IV is read but never updated, so the same IV decrypts.
    EXPECT_EQ(to_hex(iv.data(), 16), SP_CBC_IV);   // read, never updated

    std::vector<uint8_t> ctr = hex(SP_CTR_IV);
    Utils::AesCtrEncrypt(buf.data(), buf.size(), key.data(), 128, ctr.data());
    EXPECT_EQ(to_hex(buf.data(), buf.size()), SP_CTR);
    // CTR undoes itself: a second call with the same counter restores the plaintext, which works
    // only because the counter buffer is left as given.
    Utils::AesCtrEncrypt(buf.data(), buf.size(), key.data(), 128, ctr.data());
    EXPECT_EQ(to_hex(buf.data(), buf.size()), SP_PLAIN);
    EXPECT_EQ(to_hex(ctr.data(), 16), SP_CTR_IV);
}

TEST(AesModes, EcbEncryptRefusesPartialBlocksWithMessage)
{
    std::vector<uint8_t> key = hex(SP_KEY);
    std::vector<uint8_t> buf = pattern(20), orig = buf;

    test::TempDir dir;
    // For the duration of the call, the current folder is a temporary one.
    test::ScopedChdir cd(dir.path());
    CaptureStderr();
    Utils::AesEcbEncrypt(buf.data(), buf.size(), key.data(), 128);
    // The message names the function by its full signature and ends without a newline; the buffer
    // stays as it was.
    EXPECT_EQ(GetCapturedStderr(),
              "void Utils::AesEcbEncrypt(void*, size_t, const uint8_t*, int): Bad function usage. "
              "Encryption function requires a size multiple of block_size");
    EXPECT_EQ(buf, orig);
}

TEST(AesModes, UnsupportedKeySizeDoesNothing)
{
    std::vector<uint8_t> key = hex(SP_KEY + std::string(SP_KEY));
    std::vector<uint8_t> iv = hex(SP_CBC_IV);
    std::vector<uint8_t> orig = pattern(32);

    test::TempDir dir;
    test::ScopedChdir cd(dir.path());
    CaptureStderr();
    // None of these sizes is supported, so every call, the 20-byte one included, leaves the data
    // as it is and prints nothing.
    for (int bits : {0, 100, 64, 512})
    {
        std::vector<uint8_t> buf = orig;
        Utils::AesEcbEncrypt(buf.data(), 20, key.data(), bits);
        Utils::AesEcbEncrypt(buf.data(), buf.size(), key.data(), bits);
        Utils::AesEcbDecrypt(buf.data(), buf.size(), key.data(), bits);
        Utils::AesCtrEncrypt(buf.data(), buf.size(), key.data(), bits, iv.data());
        Utils::AesCbcEncrypt(buf.data(), buf.size(), key.data(), bits, iv.data());
        Utils::AesCbcDecrypt(buf.data(), buf.size(), key.data(), bits, iv.data());
        EXPECT_EQ(buf, orig) << bits;
    }
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(AesModes, EcbDecryptLeavesPartialTailAlone)
{
    std::vector<uint8_t> key = hex(SP_KEY);
    std::vector<uint8_t> buf = hex(SP_ECB);
    buf.resize(20);
    std::vector<uint8_t> tail(buf.begin() + 16, buf.end());
    // Only the whole first block is decrypted, and the 4 remaining bytes keep their values.
    Utils::AesEcbDecrypt(buf.data(), buf.size(), key.data(), 128);
    EXPECT_EQ(to_hex(buf.data(), 16), std::string(SP_PLAIN).substr(0, 32));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 16, buf.end()), tail);
}

TEST(AesModes, CtrHandlesPartialBlocksAndRestores)
{
    std::vector<uint8_t> key = hex(SP_KEY);
    std::vector<uint8_t> ctr = hex(SP_CTR_IV);
    // Each length must give a prefix of the four-block result, so a partial block uses the start
    // of its key stream block. ctr is reused across lengths, which relies on it being left as
    // given.
    for (size_t len : {1u, 15u, 16u, 20u, 33u})
    {
        std::vector<uint8_t> buf = hex(SP_PLAIN);
        buf.resize(len);
        Utils::AesCtrEncrypt(buf.data(), len, key.data(), 128, ctr.data());
        EXPECT_EQ(to_hex(buf.data(), len), std::string(SP_CTR).substr(0, 2 * len));
        Utils::AesCtrEncrypt(buf.data(), len, key.data(), 128, ctr.data());
        EXPECT_EQ(to_hex(buf.data(), len), std::string(SP_PLAIN).substr(0, 2 * len));
    }
}

TEST(AesModes, CtrCounterCarriesAcrossBytes)
{
    std::vector<uint8_t> key = hex(SP_KEY);
    // The counter's last two bytes are all ones, so the increment carries into the third byte from
    // the end.
    std::vector<uint8_t> ctr = hex("000102030405060708090a0b0c0dffff");

    // Two zero blocks give the key stream: E(counter) and E(counter + 1).
    std::vector<uint8_t> buf(32, 0);
    // Encrypting zeros yields the key stream itself, which must equal ECB encryption of the two
    // counter values.
    Utils::AesCtrEncrypt(buf.data(), buf.size(), key.data(), 128, ctr.data());

    std::vector<uint8_t> expect = hex("000102030405060708090a0b0c0dffff" "000102030405060708090a0b0c0e0000");
    Utils::AesEcbEncrypt(expect.data(), expect.size(), key.data(), 128);
    EXPECT_EQ(buf, expect);

    // The carry stops at the first byte: all ones wraps to zero.
    std::vector<uint8_t> top = hex("ffffffffffffffffffffffffffffffff");
    std::vector<uint8_t> buf2(32, 0);
    // An all-ones counter wraps to all zeros for the next block.
    Utils::AesCtrEncrypt(buf2.data(), buf2.size(), key.data(), 128, top.data());
    std::vector<uint8_t> expect2 = hex("ffffffffffffffffffffffffffffffff" "00000000000000000000000000000000");
    Utils::AesEcbEncrypt(expect2.data(), expect2.size(), key.data(), 128);
    EXPECT_EQ(buf2, expect2);
}

TEST(AesModes, CbcLeavesPartialTailUnchanged)
{
    std::vector<uint8_t> key = hex(SP_KEY);
    std::vector<uint8_t> iv = hex(SP_CBC_IV);
    std::vector<uint8_t> buf = hex(SP_PLAIN);
    buf.resize(20);
    std::vector<uint8_t> orig = buf;

    Utils::AesCbcEncrypt(buf.data(), buf.size(), key.data(), 128, iv.data());
    // The first block matches the vector and the 4-byte tail stays unchanged; decryption then
    // gives the whole buffer back.
    EXPECT_EQ(to_hex(buf.data(), 16), std::string(SP_CBC).substr(0, 32));
    EXPECT_TRUE(std::equal(buf.begin() + 16, buf.end(), orig.begin() + 16));

    Utils::AesCbcDecrypt(buf.data(), buf.size(), key.data(), 128, iv.data());
    EXPECT_EQ(buf, orig);
}

// ---- zlib -----------------------------------------------------------------

TEST(Zlib, RoundTripAtExactCapacityAndFailsOneByteShort)
{
    std::vector<uint8_t> data = pattern(5000);
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = 'x';   // something to compress

    uint64_t csize = 0;
    // Returns a new[] buffer of csize bytes, which the caller frees with delete[].
    uint8_t *comp = Utils::CompressZlib(data.data(), data.size(), &csize, 9);
    ASSERT_NE(comp, nullptr);
    ASSERT_GT(csize, 2u);
    EXPECT_EQ(comp[0], 0x78);   // zlib header, 32 KiB window

    // The extra bytes filled with 0xEE reveal any write beyond the stated capacity.
    std::vector<uint8_t> out(data.size() + 16, 0xEE);
    uint32_t out_size = (uint32_t)data.size();
    // out_size is the capacity on entry and the produced length on return; the last argument is
    // the window bits.
    EXPECT_TRUE(Utils::UncompressZlib(out.data(), &out_size, comp, (uint32_t)csize, 15));
    EXPECT_EQ(out_size, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[data.size()], 0xEE);   // nothing written past the capacity

    out_size = (uint32_t)data.size() - 1;
    // One byte too little room fails, and the reported length does not exceed the capacity.
    EXPECT_FALSE(Utils::UncompressZlib(out.data(), &out_size, comp, (uint32_t)csize, 15));
    EXPECT_LE(out_size, data.size() - 1);

    out_size = (uint32_t)data.size();
    // A stream cut by one byte, or cut in half, fails.
    EXPECT_FALSE(Utils::UncompressZlib(out.data(), &out_size, comp, (uint32_t)csize - 1, 15));
    out_size = (uint32_t)data.size();
    EXPECT_FALSE(Utils::UncompressZlib(out.data(), &out_size, comp, (uint32_t)csize / 2, 15));

    delete[] comp;
}

TEST(Zlib, EmptyInputGivesShortStreamThatInflatesToNothing)
{
    uint64_t csize = 0;
    uint8_t dummy = 0;
    // Zero bytes of input still give a valid stream.
    uint8_t *comp = Utils::CompressZlib(&dummy, 0, &csize, 9);
    ASSERT_NE(comp, nullptr);
    EXPECT_GT(csize, 0u);
    EXPECT_LE(csize, 12u);

    uint8_t out[4];
    uint32_t out_size = 0;
    EXPECT_TRUE(Utils::UncompressZlib(out, &out_size, comp, (uint32_t)csize, 15));
    EXPECT_EQ(out_size, 0u);
    delete[] comp;
}

TEST(Zlib, IncompressibleDataFitsTheBufferFormsCapacity)
{
    std::vector<uint8_t> data = pattern(100000);
    uint64_t csize = 0;
    uint8_t *comp = Utils::CompressZlib(data.data(), data.size(), &csize, 9);
    ASSERT_NE(comp, nullptr);
    std::vector<uint8_t> out(data.size());
    uint32_t out_size = (uint32_t)out.size();
    // Called without the window argument, the default form decodes the stream.
    EXPECT_TRUE(Utils::UncompressZlib(out.data(), &out_size, comp, (uint32_t)csize));
    EXPECT_EQ(out, data);
    delete[] comp;
}

TEST(Zlib, DestinationFormFailsWhenCapacityTooSmall)
{
    std::vector<uint8_t> data = pattern(1000);
    std::vector<uint8_t> out(2000);
    uint32_t size = 10;
    // In the destination form, size holds the capacity on entry and the compressed length on
    // success; 10 bytes cannot hold the stream.
    EXPECT_FALSE(Utils::CompressZlib(out.data(), &size, data.data(), data.size(), 6));

    size = (uint32_t)out.size();
    ASSERT_TRUE(Utils::CompressZlib(out.data(), &size, data.data(), data.size(), 6));
    EXPECT_LT(size, out.size());
    std::vector<uint8_t> back(data.size());
    uint32_t back_size = (uint32_t)back.size();
    EXPECT_TRUE(Utils::UncompressZlib(back.data(), &back_size, out.data(), size, 15));
    EXPECT_EQ(back, data);
}

TEST(Zlib, CorruptOrHeaderlessInputFails)
{
    std::vector<uint8_t> data(100, 'q');
    uint64_t csize = 0;
    uint8_t *comp = Utils::CompressZlib(data.data(), data.size(), &csize, 9);
    ASSERT_NE(comp, nullptr);

    std::vector<uint8_t> out(100);
    // The flipped last byte belongs to the trailing checksum.
    comp[csize - 1] ^= 0xFF;   // checksum no longer matches
    uint32_t out_size = 100;
    EXPECT_FALSE(Utils::UncompressZlib(out.data(), &out_size, comp, (uint32_t)csize, 15));

    std::vector<uint8_t> junk = pattern(64);
    out_size = 100;
    // Bytes with no valid header fail.
    EXPECT_FALSE(Utils::UncompressZlib(out.data(), &out_size, junk.data(), (uint32_t)junk.size(), 15));
    delete[] comp;
}

// ---- Files ----------------------------------------------------------------

TEST_F(CryptoFiles, FileDigestsMatchBufferDigests)
{
    std::vector<uint8_t> data = pattern(70000);
    test::write_file("f.bin", data);
    test::write_file("empty.bin", "");

    uint8_t a[20], b[20];
    // The file digest must equal the buffer digest over the same 70000 bytes.
    ASSERT_TRUE(Utils::FileSha1("f.bin", a));
    Utils::Sha1(data.data(), (uint32_t)data.size(), b);
    EXPECT_EQ(to_hex(a, 20), to_hex(b, 20));

    ASSERT_TRUE(Utils::FileMd5("f.bin", a));
    Utils::Md5(data.data(), (uint32_t)data.size(), b);
    EXPECT_EQ(to_hex(a, 16), to_hex(b, 16));

    // An empty file gives the digest of the empty message.
    ASSERT_TRUE(Utils::FileMd5("empty.bin", a));
    EXPECT_EQ(to_hex(a, 16), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(Utils::FileSha1("empty.bin", a));
    EXPECT_EQ(to_hex(a, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    EXPECT_FALSE(Utils::FileMd5("missing.bin", a));
    EXPECT_FALSE(Utils::FileSha1("missing.bin", a));
    // Creates the folder d, whose name then fails as a file to hash.
    test::write_file("d/x", "1");
    EXPECT_FALSE(Utils::FileMd5("d", a));
}

TEST_F(CryptoFiles, CompareFiles)
{
    std::vector<uint8_t> data = pattern(5000);
    // pattern is reproducible, so last differs from data only in its final bit, and longer is data
    // plus one zero byte.
    std::vector<uint8_t> last = pattern(5000);
    last[4999] ^= 1;
    std::vector<uint8_t> longer = pattern(5001);
    longer[5000] = 0;

    test::write_file("a", data);
    test::write_file("a2", data);
    test::write_file("last", last);
    test::write_file("longer", longer);
    test::write_file("e1", "");
    test::write_file("e2", "");

    EXPECT_TRUE(Utils::CompareFiles("a", "a2"));
    EXPECT_FALSE(Utils::CompareFiles("a", "last"));
    EXPECT_FALSE(Utils::CompareFiles("a", "longer"));
    EXPECT_TRUE(Utils::CompareFiles("e1", "e2"));
    // A missing file fails even when compared with itself.
    EXPECT_FALSE(Utils::CompareFiles("a", "missing"));
    EXPECT_FALSE(Utils::CompareFiles("missing", "missing"));

    // Only the first n bytes are compared: 4999 leaves out the differing byte and 5000 includes
    // it.
    EXPECT_TRUE(Utils::CompareFilesPartial("a", "last", data.size() - 1));
    EXPECT_FALSE(Utils::CompareFilesPartial("a", "last", data.size()));
    EXPECT_TRUE(Utils::CompareFilesPartial("a", "longer", data.size()));
    // Asking for more bytes than the shorter file holds fails.
    EXPECT_FALSE(Utils::CompareFilesPartial("a", "longer", longer.size()));
    // Zero bytes compare equal, but both files must still open.
    EXPECT_TRUE(Utils::CompareFilesPartial("e1", "a", 0));
    EXPECT_FALSE(Utils::CompareFilesPartial("a", "missing", 0));
}

TEST(Digests, LengthsBeyondTheLowCountWord)
{
    // 513 MiB: the byte count passes 2^29, so the bit count needs its high word.
    std::vector<uint8_t> zeros(1 << 20, 0);
    MD5State md5;
    SHA1State sha;
    __MD5_Init(&md5);
    __SHA1_Init(&sha);
    // Each update feeds 1 MiB. 512 updates make exactly 2^32 bits, and the 513th takes the count
    // past it.
    for (int i = 0; i < 513; i++)
    {
        __MD5_Update(&md5, zeros.data(), (uint32_t)zeros.size());
        __SHA1_Update(&sha, zeros.data(), (uint32_t)zeros.size());
    }
    uint8_t d[20];
    __MD5_Final(d, &md5);
    EXPECT_EQ(to_hex(d, 16), "f3a8799d64129a6fd8a5aa56f199ac54");
    __SHA1_Final(&sha, d);
    EXPECT_EQ(to_hex(d, 20), "56b0894b2b968f40e7a5e9240d242c19f7c56b70");
}
