/*
 * Tests the Stream interface and its memory, file, fixed-buffer and read-only implementations. A
 * typed suite runs one set of cases over a MemoryStream and over a FileStream opened on an empty
 * temporary file. It checks bounds on reads, seeks and sizes, little-endian integers, alignment,
 * the position stack, and Copy and CopyEx with hashing and AES. Later tests cover behaviour
 * specific to one class: MemoryStream growth, buffer hand-over and file input/output;
 * FixedMemoryStream's confinement to a caller's buffer; and ReadOnlyMemoryStream's refusal to
 * change anything. Small MemoryStream subclasses expose protected state, count transfers or force
 * a broken state, and pattern and read_all build and inspect the data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileStream.h"
#include "FixedMemoryStream.h"
#include "MemoryStream.h"
#include "ReadOnlyMemoryStream.h"
#include "UtilsCrypto.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Generates reproducible bytes from a linear congruential sequence, taking bits 16 to 23 of each
// new state. The same seed always gives the same bytes, so the expected data can be rebuilt for
// comparison.
std::vector<uint8_t> pattern(size_t n, uint32_t seed = 7)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; i++)
    {
        x = x * 1103515245u + 12345u;
        v[i] = (uint8_t)(x >> 16);
    }
    return v;
}

// Reads the whole stream from offset 0 and then seeks back, so the caller's position is unchanged.
// It uses EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning void.
std::string read_all(Stream &s)
{
    std::string out((size_t)s.GetSize(), '\0');
    uint64_t pos = s.Tell();
    EXPECT_TRUE(s.Seek(0, 0));
    EXPECT_TRUE(s.Read(&out[0], out.size()));
    EXPECT_TRUE(s.Seek((int64_t)pos, 0));
    return out;
}

// Exposes the allocation state of a memory stream.
class InspectMemoryStream : public MemoryStream
{
public:
    // capacity is a protected MemoryStream member, readable here because this is a subclass.
    uint64_t Capacity() const { return capacity; }
};

// A memory stream that counts the transfers made on it.
class CountingStream : public MemoryStream
{
public:
    // The counts only grow and are never reset, so later checks see running totals.
    int reads = 0, writes = 0;
    // Each call counts as one transfer, whatever its size, before the work is passed to
    // MemoryStream.
    bool Read(void *buf, uint64_t size) override
    {
        reads++;
        return MemoryStream::Read(buf, size);
    }
    bool Write(const void *buf, uint64_t size) override
    {
        writes++;
        return MemoryStream::Write(buf, size);
    }
};

// ---- The same cases over every kind of stream ------------------------------

struct MemoryKind
{
    std::unique_ptr<Stream> make() { return std::unique_ptr<Stream>(new MemoryStream()); }
};

// Each stream gets its own numbered file in a temporary folder. The file is written empty first
// because the r+b mode opens an existing file and does not create one.
struct FileKind
{
    test::TempDir dir;
    int count = 0;
    std::unique_ptr<Stream> make()
    {
        std::string path = dir.file("stream" + std::to_string(count++) + ".bin");
        test::write_file(path, "");
        FileStream *fs = new FileStream("r+b");
        EXPECT_TRUE(fs->LoadFromFile(path));
        return std::unique_ptr<Stream>(fs);
    }
};

// Members are built in declaration order: the temporary folder, then the change into it, then the
// kind, and finally s from kind.make(). Moving s above kind would call make on an unbuilt object.
template <typename Kind>
class StreamCases : public testing::Test
{
protected:
    test::TempDir logdir;
    test::ScopedChdir cd{logdir.path()};
    Kind kind;
    std::unique_ptr<Stream> s = kind.make();

    // Writes the bytes and rewinds, so that reading starts at offset 0.
    void fill(const std::string &bytes)
    {
        ASSERT_TRUE(s->Write(bytes.data(), bytes.size()));
        ASSERT_TRUE(s->Seek(0, 0));
    }
};

typedef testing::Types<MemoryKind, FileKind> StreamKinds;

class KindNames
{
public:
    // The index is not used, and the kind type alone picks the suffix shown in test names.
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same<T, MemoryKind>::value ? "Memory" : "File";
    }
};

TYPED_TEST_SUITE(StreamCases, StreamKinds, KindNames);

TYPED_TEST(StreamCases, ReadPastEndFailsAndKeepsPosition)
{
    Stream &s = *this->s;
    this->fill("0123456789");
    EXPECT_EQ(s.GetSize(), 10u);

    char buf[16] = {};
    ASSERT_TRUE(s.Read(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(s.Tell(), 4u);

    // Six bytes remain after position 4, so a 7-byte read fails and the position stays.
    EXPECT_FALSE(s.Read(buf, 7));
    EXPECT_EQ(s.Tell(), 4u);
    EXPECT_FALSE(s.Read(buf, UINT64_MAX));
    // 4 plus UINT64_MAX - 3 wraps to 0 in 64 bits, so a bounds check that added the size to the
    // position would wrongly pass. This request must still fail.
    EXPECT_FALSE(s.Read(buf, UINT64_MAX - 3));
    EXPECT_EQ(s.Tell(), 4u);

    ASSERT_TRUE(s.Read(buf, 6));
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(s.Tell(), 10u);
    EXPECT_FALSE(s.Read(buf, 1));
    // A zero-size read at the exact end succeeds.
    EXPECT_TRUE(s.Read(buf, 0));
    EXPECT_EQ(s.Tell(), 10u);
}

TYPED_TEST(StreamCases, SeekBounds)
{
    Stream &s = *this->s;
    this->fill("0123456789");
    ASSERT_TRUE(s.Seek(4, 0));

    // Origin 0 counts from the start, 1 from the current position and 2 from the end. The rows run
    // in order from position 10, each starting where the last left off, and a failing seek never
    // moves the position. For example, -4 from 3 would reach -1 and fails, and 3 from 7 lands
    // exactly on the end, which is allowed. The INT64 extremes check that the sums do not wrap,
    // and origins 3 and -1 are refused.
    const struct
    {
        int64_t offset;
        int origin;
        bool ok;
        uint64_t pos;   // position after the call
    } cases[] = {
        {0, 2, true, 10},        {1, 2, false, 10},          {-1, 0, false, 10},
        {10, 0, true, 10},       {11, 0, false, 10},         {-10, 2, true, 0},
        {-11, 2, false, 0},      {3, 1, true, 3},            {-4, 1, false, 3},
        {-3, 1, true, 0},        {INT64_MAX, 1, false, 0},   {INT64_MIN, 1, false, 0},
        {INT64_MIN, 2, false, 0}, {INT64_MAX, 0, false, 0},  {5, 3, false, 0},
        {5, -1, false, 0},       {7, 1, true, 7},            {3, 1, true, 10},
    };
    ASSERT_TRUE(s.Seek(10, 0));
    for (auto &c : cases)
    {
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(s.Tell(), c.pos) << c.offset << " from " << c.origin;
    }

    // Reading continues correctly from a position reached by seeking.
    ASSERT_TRUE(s.Seek(-2, 2));
    char b[2];
    ASSERT_TRUE(s.Read(b, 2));
    EXPECT_EQ(std::string(b, 2), "89");
}

TYPED_TEST(StreamCases, AlignWritesZerosToTheNextMultiple)
{
    Stream &s = *this->s;
    std::string ff(20, '\xFF');
    ASSERT_TRUE(s.Write(ff.data(), ff.size()));

    // From 20, the next multiple of 16 is 32, so 12 zero bytes are written and the stream grows to
    // 32.
    ASSERT_TRUE(s.Align(16));
    EXPECT_EQ(s.Tell(), 32u);
    EXPECT_EQ(s.GetSize(), 32u);
    EXPECT_EQ(read_all(s), ff + std::string(12, '\0'));

    // An already aligned position writes nothing, and Align(1) is always a no-op.
    ASSERT_TRUE(s.Align(16));
    EXPECT_EQ(s.GetSize(), 32u);
    ASSERT_TRUE(s.Align(1));
    EXPECT_EQ(s.Tell(), 32u);

    // Inside the data the zeros overwrite what stands there.
    ASSERT_TRUE(s.Seek(1, 0));
    ASSERT_TRUE(s.Align(4));
    EXPECT_EQ(s.Tell(), 4u);
    EXPECT_EQ(s.GetSize(), 32u);
    EXPECT_EQ(read_all(s).substr(0, 5), std::string("\xFF\0\0\0\xFF", 5));
}

TYPED_TEST(StreamCases, SkipToAlignmentStaysInsideTheData)
{
    Stream &s = *this->s;
    this->fill("abcdef");
    ASSERT_TRUE(s.Seek(5, 0));
    // From 5 the next multiple of 4 is 8, past the 6-byte end. Unlike Align, this moves without
    // writing, so it fails and changes nothing.
    EXPECT_FALSE(s.SkipToAlignment(4));
    EXPECT_EQ(s.Tell(), 5u);
    EXPECT_EQ(s.GetSize(), 6u);

    ASSERT_TRUE(s.Seek(0, 2));
    ASSERT_TRUE(s.Write("ghij", 4));
    ASSERT_TRUE(s.Seek(5, 0));
    EXPECT_TRUE(s.SkipToAlignment(4));
    EXPECT_EQ(s.Tell(), 8u);
    EXPECT_TRUE(s.SkipToAlignment(4));
    EXPECT_EQ(s.Tell(), 8u);
}

TYPED_TEST(StreamCases, ReadCString)
{
    Stream &s = *this->s;
    this->fill(std::string("ab\0c", 4));
    std::string out = "junk";
    // The terminating NUL is consumed, so the position moves to 3, one past it.
    ASSERT_TRUE(s.ReadCString(out));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(s.Tell(), 3u);

    // The tail c has no terminator. The call fails but still leaves the bytes it read in out.
    EXPECT_FALSE(s.ReadCString(out));
    EXPECT_EQ(out, "c");

    ASSERT_TRUE(s.Seek(2, 0));
    // Starting on the NUL itself gives an empty string.
    ASSERT_TRUE(s.ReadCString(out));
    EXPECT_EQ(out, "");
}

TYPED_TEST(StreamCases, SixteenAndThirtyTwoBitTransfersAreLittleEndian)
{
    Stream &s = *this->s;
    ASSERT_TRUE(s.Write32(0x11223344));
    ASSERT_TRUE(s.Write32(0xA1B2C3D4));
    EXPECT_EQ(read_all(s), std::string("\x44\x33\x22\x11\xD4\xC3\xB2\xA1", 8));

    ASSERT_TRUE(s.Seek(0, 0));
    uint16_t v16 = 0;
    // The first two bytes 44 33 give 0x3344, and the next four, 22 11 D4 C3, give 0xC3D41122.
    ASSERT_TRUE(s.Read16(&v16));
    EXPECT_EQ(v16, 0x3344);
    uint32_t v32 = 0;
    ASSERT_TRUE(s.Read32(&v32));
    EXPECT_EQ(v32, 0xC3D41122u);

    // Two bytes remain: a 32-bit read fails and moves nothing.
    v32 = 5;
    EXPECT_FALSE(s.Read32(&v32));
    EXPECT_EQ(v32, 5u);
    EXPECT_EQ(s.Tell(), 6u);
    ASSERT_TRUE(s.Read16(&v16));
    EXPECT_EQ(v16, 0xA1B2);
    EXPECT_FALSE(s.Read16(&v16));
}

TYPED_TEST(StreamCases, PrintfHasNoLengthLimit)
{
    Stream &s = *this->s;
    std::string long_text(1000, 'x');
    // A 1000-character argument already exceeds a small fixed buffer, and the 100000-character one
    // below shows no limit applies.
    ASSERT_TRUE(s.Printf("%s", long_text.c_str()));
    EXPECT_EQ(s.GetSize(), 1000u);

    std::string huge(100000, 'y');
    ASSERT_TRUE(s.Printf("[%s]%d\n", huge.c_str(), -42));
    EXPECT_EQ(read_all(s), long_text + "[" + huge + "]-42\n");

    // An empty result counts as failure and writes nothing. The earlier call added 1 + 100000 + 1
    // + 3 + 1 = 100006 bytes, hence the size.
    EXPECT_FALSE(s.Printf("%s", ""));
    EXPECT_EQ(s.GetSize(), 1000u + 100006u);
}

TYPED_TEST(StreamCases, PositionStack)
{
    Stream &s = *this->s;
    this->fill("0123456789");
    ASSERT_TRUE(s.Seek(2, 0));
    s.PushPosition();
    ASSERT_TRUE(s.Seek(5, 0));
    s.PushPosition();
    ASSERT_TRUE(s.Seek(9, 0));

    s.PopPosition();
    EXPECT_EQ(s.Tell(), 5u);
    s.PopPosition();
    EXPECT_EQ(s.Tell(), 2u);
    // The stack is last in, first out, and popping an empty stack does nothing.
    s.PopPosition();   // empty: nothing happens
    EXPECT_EQ(s.Tell(), 2u);
}

TYPED_TEST(StreamCases, GrowAndShrink)
{
    Stream &s = *this->s;
    this->fill("0123456789");
    // Shrinking a 10-byte stream by 11 would go below zero, and the INT64 extremes must not wrap.
    // Each of these fails without changing the size.
    EXPECT_FALSE(s.Grow(-11));
    EXPECT_FALSE(s.Grow(INT64_MAX));
    EXPECT_FALSE(s.Grow(INT64_MIN));
    EXPECT_EQ(s.GetSize(), 10u);

    ASSERT_TRUE(s.Seek(8, 0));
    // Shrinking to 6 pulls the position at 8 back to the new end.
    ASSERT_TRUE(s.Grow(-4));
    EXPECT_EQ(s.GetSize(), 6u);
    EXPECT_EQ(s.Tell(), 6u);
    char c;
    EXPECT_FALSE(s.Read(&c, 1));
}

TYPED_TEST(StreamCases, CopyMovesBytesBetweenStreams)
{
    Stream &s = *this->s;
    std::vector<uint8_t> data = pattern(100);
    MemoryStream src;
    ASSERT_TRUE(src.Write(data.data(), data.size()));
    ASSERT_TRUE(src.Seek(10, 0));

    // Copy reads from the source's own position, here 10, and writes at this stream's position,
    // advancing both.
    ASSERT_TRUE(s.Copy(&src, 50));
    EXPECT_EQ(src.Tell(), 60u);
    EXPECT_EQ(s.Tell(), 50u);
    EXPECT_EQ(read_all(s), std::string(data.begin() + 10, data.begin() + 60));

    // Only 40 bytes remain in the source, so 41 fails and the source position stays at 60.
    EXPECT_FALSE(s.Copy(&src, 41));
    EXPECT_EQ(src.Tell(), 60u);
    EXPECT_TRUE(s.Copy(&src, 0));
    EXPECT_EQ(s.GetSize(), 50u);
}

TYPED_TEST(StreamCases, CopyOfMoreThanOneChunk)
{
    Stream &s = *this->s;
    const size_t n = 0x1000000 + 3;
    std::vector<uint8_t> data = pattern(n);
    MemoryStream src;
    ASSERT_TRUE(src.Write(data.data(), data.size()));
    ASSERT_TRUE(src.Seek(0, 0));

    // Just over 16 MiB is copied. The comparison uses memcmp because an EXPECT_EQ on the strings
    // would print both buffers if it failed.
    ASSERT_TRUE(s.Copy(&src, n));
    ASSERT_EQ(s.GetSize(), n);
    std::string back = read_all(s);
    EXPECT_TRUE(memcmp(back.data(), data.data(), n) == 0);
}

TYPED_TEST(StreamCases, CopyExDecryptsAPartialLastBlockFromItsWholeBlock)
{
    Stream &s = *this->s;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> plain = pattern(32);
    std::vector<uint8_t> enc = plain;
    // 32 bytes are two whole 16-byte AES blocks under a 128-bit key.
    Utils::AesEcbEncrypt(enc.data(), enc.size(), key, 128);

    MemoryStream src;
    ASSERT_TRUE(src.Write(enc.data(), enc.size()));
    ASSERT_TRUE(src.Seek(0, 0));

    uint8_t digest[20] = {};
    // The arguments are the hash kind, the digest output, the cipher and key for decrypting the
    // source, and the cipher and key for encrypting the output. Twenty bytes cover one block and 4
    // bytes of the second, so the whole second block is read to decrypt it (the source ends at
    // 32), but only 20 bytes are written.
    ASSERT_TRUE(s.CopyEx(&src, 20, Stream::HASH_SHA1, digest, Stream::CIPHER_AES_ECB, key, 128,
                         Stream::CIPHER_NONE, nullptr, 0));
    EXPECT_EQ(src.Tell(), 32u);
    EXPECT_EQ(s.GetSize(), 20u);
    EXPECT_EQ(read_all(s), std::string(plain.begin(), plain.begin() + 20));

    // The digest covers the source bytes as stored.
    uint8_t expect[20];
    Utils::Sha1(enc.data(), 20, expect);
    EXPECT_EQ(memcmp(digest, expect, 20), 0);
}

TYPED_TEST(StreamCases, CopyExEncryptsWithZeroPadding)
{
    Stream &s = *this->s;
    // The unlisted key bytes are zero-initialised, giving a full 32-byte key for AES-256.
    const uint8_t key[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::vector<uint8_t> plain = pattern(20);
    MemoryStream src;
    ASSERT_TRUE(src.Write(plain.data(), plain.size()));
    ASSERT_TRUE(src.Seek(0, 0));

    uint8_t digest[20];
    // The 20 plain bytes are padded with 12 zeros to 32 before encryption, so two whole blocks are
    // written.
    ASSERT_TRUE(s.CopyEx(&src, 20, Stream::HASH_SHA1, digest, Stream::CIPHER_NONE, nullptr, 0,
                         Stream::CIPHER_AES_ECB, key, 256));
    EXPECT_EQ(src.Tell(), 20u);
    ASSERT_EQ(s.GetSize(), 32u);

    std::vector<uint8_t> expect = plain;
    expect.resize(32, 0);
    Utils::AesEcbEncrypt(expect.data(), expect.size(), key, 256);
    EXPECT_EQ(read_all(s), std::string(expect.begin(), expect.end()));

    uint8_t d2[20];
    // The digest covers the 20 source bytes read, not the 32 encrypted bytes written.
    Utils::Sha1(plain.data(), 20, d2);
    EXPECT_EQ(memcmp(digest, d2, 20), 0);
}

TYPED_TEST(StreamCases, CopyExWithoutCiphersAndEmptyCopyDigest)
{
    Stream &s = *this->s;
    std::vector<uint8_t> data = pattern(1000);
    MemoryStream src;
    ASSERT_TRUE(src.Write(data.data(), data.size()));
    ASSERT_TRUE(src.Seek(0, 0));

    uint8_t digest[20];
    // A zero-length copy still fills the digest, with the hash of empty input.
    ASSERT_TRUE(s.CopyEx(&src, 0, Stream::HASH_SHA1, digest, Stream::CIPHER_NONE, nullptr, 0,
                         Stream::CIPHER_NONE, nullptr, 0));
    uint8_t empty[20];
    Utils::Sha1("", 0, empty);
    EXPECT_EQ(memcmp(digest, empty, 20), 0);

    // With HASH_NONE the digest pointer may be null.
    ASSERT_TRUE(s.CopyEx(&src, 1000, Stream::HASH_NONE, nullptr, Stream::CIPHER_NONE, nullptr, 0,
                         Stream::CIPHER_NONE, nullptr, 0));
    EXPECT_EQ(read_all(s), std::string(data.begin(), data.end()));
    // All 1000 bytes have been used, so one more byte fails.
    EXPECT_FALSE(s.CopyEx(&src, 1, Stream::HASH_SHA1, digest, Stream::CIPHER_NONE, nullptr, 0,
                          Stream::CIPHER_NONE, nullptr, 0));
}

} // namespace

// ---- Copy cost --------------------------------------------------------------

TEST(StreamCopy, OneMebibyteIsOneReadAndOneWrite)
{
    std::vector<uint8_t> data = pattern(0x100000);
    CountingStream src, dst;
    // The qualified call skips the counting override, so filling the source does not count as a
    // write.
    ASSERT_TRUE(src.MemoryStream::Write(data.data(), data.size()));
    ASSERT_TRUE(src.Seek(0, 0));

    // One mebibyte moves in a single read and a single write.
    ASSERT_TRUE(dst.Copy(&src, data.size()));
    EXPECT_EQ(src.reads, 1);
    EXPECT_EQ(dst.writes, 1);

    ASSERT_TRUE(src.Seek(0, 0));
    CountingStream dst2;
    uint8_t digest[20];
    ASSERT_TRUE(dst2.CopyEx(&src, data.size(), Stream::HASH_SHA1, digest, Stream::CIPHER_NONE, nullptr, 0,
                            Stream::CIPHER_NONE, nullptr, 0));
    // The read count is cumulative, so CopyEx added exactly one read.
    EXPECT_EQ(src.reads, 2);
    EXPECT_EQ(dst2.writes, 1);
}

// ---- Memory stream ----------------------------------------------------------

TEST(MemoryStreamTest, GrowthPolicy)
{
    InspectMemoryStream s;
    EXPECT_EQ(s.Capacity(), 0u);
    ASSERT_TRUE(s.Write("0123456789", 10));
    EXPECT_EQ(s.GetSize(), 10u);
    EXPECT_EQ(s.Tell(), 10u);
    // The first write of 10 bytes reserves 0x400000 bytes.
    EXPECT_EQ(s.Capacity(), 0x400000u);

    ASSERT_TRUE(s.Resize(0x400001));
    // One byte past the capacity doubles it to 0x800000.
    EXPECT_EQ(s.Capacity(), 0x800000u);

    InspectMemoryStream t;
    ASSERT_TRUE(t.Write("x", 1));
    // Doubling 0x400000 gives 0x800000, which is below the requested 0xA00000, so the capacity
    // becomes the requested size. Growing keeps the position at 1.
    ASSERT_TRUE(t.Resize(0xA00000));
    EXPECT_EQ(t.Capacity(), 0xA00000u);
    EXPECT_EQ(t.Tell(), 1u);

    // Resizing to zero frees the buffer.
    ASSERT_TRUE(t.Resize(0));
    EXPECT_EQ(t.Capacity(), 0u);
    EXPECT_EQ(t.GetMemory(false), nullptr);
}

TEST(MemoryStreamTest, RegrownRangeIsZero)
{
    MemoryStream s;
    std::string ff(100, '\xFF');
    ASSERT_TRUE(s.Write(ff.data(), ff.size()));
    // Shrinking to 10 pulls the position back to the new end.
    ASSERT_TRUE(s.Resize(10));
    EXPECT_EQ(s.Tell(), 10u);
    // The regrown bytes 10 to 99 read as zero, not as the earlier 0xFF.
    ASSERT_TRUE(s.Resize(100));
    EXPECT_EQ(read_all(s), std::string(10, '\xFF') + std::string(90, '\0'));

    // Also when the growth reallocates.
    ASSERT_TRUE(s.Resize(50));
    // 0x500000 exceeds the 0x400000 capacity, so the buffer is reallocated, and the new range is
    // still zero.
    ASSERT_TRUE(s.Resize(0x500000));
    std::string all = read_all(s);
    EXPECT_EQ(all.substr(0, 10), std::string(10, '\xFF'));
    EXPECT_EQ(all.find_first_not_of('\0', 10), std::string::npos);
}

TEST(MemoryStreamTest, HugeSizesAreRefusedWithoutTouchingMemory)
{
    MemoryStream s;
    ASSERT_TRUE(s.Write("abc", 3));
    // Sizes that cannot be allocated are refused, and size, position and data stay as they were.
    EXPECT_FALSE(s.Resize(UINT64_MAX));
    EXPECT_FALSE(s.Resize(1ULL << 62));
    uint8_t b = 0;
    EXPECT_FALSE(s.Write(&b, UINT64_MAX));
    // 3 plus UINT64_MAX - 2 wraps to 1, so the size check must not rely on that sum.
    EXPECT_FALSE(s.Write(&b, UINT64_MAX - 2));
    EXPECT_EQ(s.GetSize(), 3u);
    EXPECT_EQ(s.Tell(), 3u);
    uint8_t *p = nullptr;
    EXPECT_FALSE(s.FastRead(&p, UINT64_MAX));
    EXPECT_EQ(read_all(s), "abc");
}

// A stream whose state no operation can produce.
class BrokenMemoryStream : public MemoryStream
{
public:
    // file_pos is protected. This sets a position of 5 while no buffer exists.
    void PositionWithoutBuffer() { file_pos = 5; }
};

TEST(MemoryStreamDeathTest, InvariantsAreCheckedInEveryBuildType)
{
    BrokenMemoryStream s;
    s.PositionWithoutBuffer();
    // Write checks that a stream without a buffer has zero size, position and capacity. The test's
    // name says this check aborts in every build type, and the message gives the failed condition.
    EXPECT_DEATH(s.Write("x", 1), "Assertion failed: file_size == 0 && file_pos == 0 && capacity == 0");
}

TEST(MemoryStreamTest, EmptyStreamOperations)
{
    MemoryStream s;
    char c;
    EXPECT_FALSE(s.Read(&c, 1));
    // Unlike a zero-size read at the end of data, an empty MemoryStream refuses even zero bytes.
    EXPECT_FALSE(s.Read(&c, 0));   // no buffer, nothing to read from
    EXPECT_TRUE(s.Seek(0, 0));
    EXPECT_FALSE(s.Seek(1, 0));
    uint64_t size = 77;
    // Save returns null for an empty stream and leaves size untouched.
    EXPECT_EQ(s.Save(&size), nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(s.GetMemory(true), nullptr);
    EXPECT_EQ(s.GetSize(), 0u);
    uint8_t *p;
    // FastRead of zero bytes also fails, since there is no buffer to point into.
    EXPECT_FALSE(s.FastRead(&p, 0));
    // A zero-size write succeeds without allocating, as the next check shows.
    EXPECT_TRUE(s.Write("", 0));
    EXPECT_EQ(s.GetMemory(false), nullptr);
}

TEST(MemoryStreamTest, GetMemoryHandsTheBufferOver)
{
    MemoryStream s;
    ASSERT_TRUE(s.Write("hello", 5));
    uint8_t *kept = s.GetMemory(false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(s.GetSize(), 5u);

    // With true the caller receives the very same buffer and frees it with delete[], and the
    // stream resets to empty.
    uint8_t *taken = s.GetMemory(true);
    EXPECT_EQ(taken, kept);
    EXPECT_EQ(memcmp(taken, "hello", 5), 0);
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_EQ(s.GetMemory(false), nullptr);
    delete[] taken;

    // The stream is usable again and allocates a new buffer.
    ASSERT_TRUE(s.Write("x", 1));
    EXPECT_EQ(read_all(s), "x");
}

TEST(MemoryStreamTest, SetMemoryTakesOwnershipAndClampsPosition)
{
    MemoryStream s;
    ASSERT_TRUE(s.Write("0123456789", 10));
    uint8_t *buf = new uint8_t[4];
    memcpy(buf, "wxyz", 4);
    // The stream takes the new[] buffer and frees it itself, which is why the test never deletes
    // buf. The old position 10 is clamped to the new size 4.
    s.SetMemory(buf, 4);
    EXPECT_EQ(s.GetSize(), 4u);
    EXPECT_EQ(s.Tell(), 4u);
    EXPECT_EQ(read_all(s), "wxyz");
    // Writing past the end grows the adopted buffer.
    ASSERT_TRUE(s.Write("!", 1));
    EXPECT_EQ(read_all(s), "wxyz!");
}

TEST(MemoryStreamTest, FastReadPointsIntoTheBuffer)
{
    MemoryStream s;
    ASSERT_TRUE(s.Write("abcdef", 6));
    ASSERT_TRUE(s.Seek(2, 0));
    uint8_t *p = nullptr;
    // The pointer points into the stream's own buffer at the current position, with no copy, and
    // the position advances by the length.
    ASSERT_TRUE(s.FastRead(&p, 3));
    EXPECT_EQ(p, s.GetMemory(false) + 2);
    EXPECT_EQ(s.Tell(), 5u);
    // One byte remains at 5, so two fail and the position stays. The exact remaining byte
    // succeeds.
    EXPECT_FALSE(s.FastRead(&p, 2));
    EXPECT_EQ(s.Tell(), 5u);
    EXPECT_TRUE(s.FastRead(&p, 1));
}

TEST(MemoryStreamTest, DeepCopy)
{
    InspectMemoryStream a;
    ASSERT_TRUE(a.Write("abcdef", 6));
    ASSERT_TRUE(a.Seek(2, 0));

    InspectMemoryStream b;
    ASSERT_TRUE(b.Write("old", 3));
    // This Copy takes a MemoryStream and duplicates its size, position and capacity into a
    // separate buffer. The writes below then show that the two streams share nothing.
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 6u);
    EXPECT_EQ(b.Tell(), 2u);
    EXPECT_EQ(b.Capacity(), a.Capacity());
    EXPECT_NE(b.GetMemory(false), a.GetMemory(false));

    ASSERT_TRUE(b.Write("ZZ", 2));
    EXPECT_EQ(read_all(a), "abcdef");
    EXPECT_EQ(read_all(b), "abZZef");

    MemoryStream empty;
    // Copying an empty stream releases the buffer.
    b.Copy(empty);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetMemory(false), nullptr);
}

TEST(MemoryStreamTest, LoadKeepsPositionAndSaveCopies)
{
    MemoryStream s;
    ASSERT_TRUE(s.Write("0123456789", 10));
    ASSERT_TRUE(s.Seek(3, 0));
    // Load replaces the data and keeps the position 3, which still fits inside 5 bytes. The 2-byte
    // load below clamps it to 2.
    ASSERT_TRUE(s.Load((const uint8_t *)"abcde", 5));
    EXPECT_EQ(s.Tell(), 3u);
    EXPECT_EQ(read_all(s), "abcde");
    ASSERT_TRUE(s.Load((const uint8_t *)"ab", 2));
    EXPECT_EQ(s.Tell(), 2u);

    uint64_t size = 0;
    uint8_t *copy = s.Save(&size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 2u);
    // Save returns a separate copy, so the caller must delete[] it.
    EXPECT_NE(copy, s.GetMemory(false));
    EXPECT_EQ(memcmp(copy, "ab", 2), 0);
    delete[] copy;
}

TEST(MemoryStreamTest, FileLoadAndSave)
{
    test::TempDir dir;
    test::ScopedChdir cd(dir.path());
    std::vector<uint8_t> data = pattern(3000);
    test::write_file("in.bin", data);

    MemoryStream s;
    ASSERT_TRUE(s.LoadFromFile("in.bin"));
    EXPECT_EQ(s.GetSize(), data.size());
    EXPECT_EQ(memcmp(s.GetMemory(false), data.data(), data.size()), 0);

    // Saving into the folder out succeeds although out did not exist before.
    ASSERT_TRUE(s.SaveToFile("out/copy.bin", true, true));
    EXPECT_EQ(test::read_file("out/copy.bin"), std::string(data.begin(), data.end()));

    MemoryStream empty;
    // An empty stream still creates an empty file, and loading that file gives size 0.
    ASSERT_TRUE(empty.SaveToFile("empty.bin"));
    EXPECT_TRUE(test::exists("empty.bin"));
    EXPECT_EQ(test::read_file("empty.bin"), "");
    ASSERT_TRUE(empty.LoadFromFile("empty.bin"));
    EXPECT_EQ(empty.GetSize(), 0u);

    test::write_file("folder/x", "x");
    CaptureStderr();
    EXPECT_FALSE(s.LoadFromFile("missing.bin"));
    EXPECT_FALSE(s.LoadFromFile("folder"));
    EXPECT_FALSE(s.LoadFromFile("missing.bin", false));
    // A missing file fails at stat and a folder fails at open, each logging its message. The third
    // call passes false and fails without any output, so only two lines appear.
    EXPECT_EQ(GetCapturedStderr(),
              "virtual bool MemoryStream::LoadFromFile(const string&, bool): Cannot stat file \"missing.bin\"\n"
              "virtual bool MemoryStream::LoadFromFile(const string&, bool): Cannot open file \"folder\".\n");
}

// ---- Fixed memory stream ----------------------------------------------------

TEST(FixedMemoryStreamTest, WritesStayInsideTheCallersBuffer)
{
    uint8_t buf[10];
    memset(buf, 0xAA, sizeof(buf));
    {
        // The stream covers only the first 8 of the 10 bytes, and GetMemory returns the caller's
        // array itself.
        FixedMemoryStream s(buf, 8);
        EXPECT_EQ(s.GetSize(), 8u);
        EXPECT_EQ(s.GetMemory(false), buf);
        ASSERT_TRUE(s.Write("ABCDEFGH", 8));
        EXPECT_FALSE(s.Write("I", 1));
        EXPECT_EQ(s.Tell(), 8u);

        // A write that straddles the end writes nothing.
        ASSERT_TRUE(s.Seek(6, 0));
        EXPECT_FALSE(s.Write("1234", 4));
        EXPECT_EQ(s.Tell(), 6u);
        // The overflowing size fails instead of wrapping, leaving 2 bytes of room for the next
        // write.
        EXPECT_FALSE(s.Write("x", UINT64_MAX));
        ASSERT_TRUE(s.Write("12", 2));

        // The size is fixed, so any resize, load or growth is refused and the size stays 8.
        EXPECT_FALSE(s.Resize(4));
        EXPECT_FALSE(s.Resize(16));
        EXPECT_FALSE(s.Load((const uint8_t *)"zz", 2));
        EXPECT_FALSE(s.LoadFromFile("anything"));
        EXPECT_FALSE(s.Grow(1));
        EXPECT_EQ(s.GetSize(), 8u);
    }
    // The destructor leaves the buffer alone (a stack array cannot be freed).
    EXPECT_EQ(std::string((char *)buf, 10), "ABCDEF12\xAA\xAA");
}

TEST(FixedMemoryStreamTest, AlignAndReadAtTheEdge)
{
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FixedMemoryStream s(buf, 8);
    ASSERT_TRUE(s.Seek(6, 0));
    // From 6, the next multiple of 4 is 8, so zeros are written into buf[6] and buf[7].
    ASSERT_TRUE(s.Align(4));
    EXPECT_EQ(s.Tell(), 8u);
    EXPECT_EQ(buf[6], 0);
    EXPECT_EQ(buf[7], 0);
    ASSERT_TRUE(s.Seek(5, 0));
    // Reaching 16 would pass the 8-byte end, so the call fails.
    EXPECT_FALSE(s.Align(16));

    ASSERT_TRUE(s.Seek(4, 0));
    uint32_t v;
    ASSERT_TRUE(s.Read32(&v));
    // Only 0 bytes remain after the first read at 4.
    EXPECT_FALSE(s.Read32(&v));
    uint8_t *p;
    ASSERT_TRUE(s.Seek(0, 0));
    ASSERT_TRUE(s.FastRead(&p, 8));
    // FastRead hands out the caller's array itself.
    EXPECT_EQ(p, buf);
}

TEST(FixedMemoryStreamTest, CopyReadsStraightIntoTheBuffer)
{
    uint8_t buf[8] = {};
    FixedMemoryStream s(buf, 8);
    MemoryStream src;
    ASSERT_TRUE(src.Write("0123456789", 10));
    ASSERT_TRUE(src.Seek(0, 0));

    // Nine bytes exceed the 8-byte buffer, so the copy fails before reading, and the source
    // position stays 0.
    EXPECT_FALSE(s.Copy(&src, 9));
    EXPECT_EQ(src.Tell(), 0u);
    ASSERT_TRUE(s.Seek(2, 0));
    // From position 2 only 6 bytes fit, so 7 fails.
    EXPECT_FALSE(s.Copy(&src, 7));
    EXPECT_FALSE(s.Copy(&src, UINT64_MAX));
    ASSERT_TRUE(s.Copy(&src, 6));
    EXPECT_EQ(s.Tell(), 8u);
    EXPECT_EQ(src.Tell(), 6u);
    // The first two bytes were never written and keep their zero initialisation.
    EXPECT_EQ(std::string((char *)buf, 8), std::string("\0\0" "012345", 8));

    // A failing source read moves nothing.
    ASSERT_TRUE(s.Seek(0, 0));
    ASSERT_TRUE(src.Seek(8, 0));
    // The source has only 2 bytes left at 8, so the copy fails and neither position moves.
    EXPECT_FALSE(s.Copy(&src, 3));
    EXPECT_EQ(s.Tell(), 0u);
}

TEST(FixedMemoryStreamTest, CopyFromItselfStaysInsideTheBuffer)
{
    uint8_t buf[10];
    memcpy(buf, "01234567\xAA\xAA", 10);
    FixedMemoryStream s(buf, 8);

    // Like any stream: the bytes read at the position are written after them.
    ASSERT_TRUE(s.Copy(&s, 4));
    EXPECT_EQ(s.Tell(), 8u);
    EXPECT_EQ(std::string((char *)buf, 10), "01230123\xAA\xAA");

    // No room for the written half: fails, and the position stays inside.
    ASSERT_TRUE(s.Seek(0, 0));
    // Reading 5 bytes moves to 5, and 5 more would not fit in 8, so the copy fails and the buffer
    // stays unchanged.
    EXPECT_FALSE(s.Copy(&s, 5));
    EXPECT_LE(s.Tell(), s.GetSize());
    EXPECT_FALSE(s.Write("x", 4));
    EXPECT_EQ(std::string((char *)buf, 10), "01230123\xAA\xAA");
}

// ---- Read-only memory stream -------------------------------------------------

TEST(ReadOnlyMemoryStreamTest, ReadsInPlaceAndRefusesEveryChange)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The view covers only 6 of the 8 bytes.
    ReadOnlyMemoryStream s(bytes, 6);
    EXPECT_EQ(s.GetSize(), 6u);

    uint32_t v;
    ASSERT_TRUE(s.Read32(&v));
    // The four bytes 01 02 03 04 read little-endian give 0x04030201.
    EXPECT_EQ(v, 0x04030201u);
    EXPECT_EQ(s.Remaining(), 2u);
    EXPECT_EQ(s.Here(), bytes + 4);
    // LooksAt compares the bytes at the position without moving it, so Tell is still 4 below.
    EXPECT_TRUE(s.LooksAt("\x05\x06", 2));
    EXPECT_FALSE(s.LooksAt("\x05\x07", 2));
    // bytes[6] is in memory, but it lies past the 6-byte view.
    EXPECT_FALSE(s.LooksAt("\x05\x06\x07", 3)); // past the end of the view
    EXPECT_FALSE(s.Read32(&v));
    EXPECT_EQ(s.Tell(), 4u);

    // Nothing writes, whatever the way in.
    MemoryStream src;
    ASSERT_TRUE(src.Write("zzzz", 4));
    ASSERT_TRUE(src.Seek(0, 0));
    // Going through a Stream reference shows that each refusal comes from the overrides, not from
    // hiding the methods.
    Stream &as_stream = s;
    EXPECT_FALSE(as_stream.Write("x", 1));
    EXPECT_FALSE(as_stream.Write32(0));
    EXPECT_FALSE(as_stream.Resize(2));
    EXPECT_FALSE(as_stream.Grow(1));
    EXPECT_FALSE(as_stream.Align(8));
    EXPECT_FALSE(as_stream.Copy(&src, 2));
    EXPECT_FALSE(as_stream.Load((const uint8_t *)"ab", 2));
    EXPECT_FALSE(as_stream.LoadFromFile("anything"));
    EXPECT_EQ(s.GetSize(), 6u);
    // The source array is unchanged.
    EXPECT_EQ(bytes[4], 5);

    // Seeks stay inside the view; the exact end is allowed.
    EXPECT_TRUE(s.Seek(0, 2));
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_FALSE(s.Seek(1, 1));
    // -7 from the end of 6 would be before the start.
    EXPECT_FALSE(s.Seek(-7, 2));
    EXPECT_FALSE(s.Seek(INT64_MIN, 1));
    EXPECT_TRUE(s.Seek(-6, 2));
    EXPECT_EQ(s.Tell(), 0u);
    uint8_t two[2];
    EXPECT_FALSE(s.Read(two, UINT64_MAX));
    // A zero-size read succeeds on a view, even at the start.
    EXPECT_TRUE(s.Read(two, 0));

    // The position stack and string reads work as on any stream.
    s.PushPosition();
    ASSERT_TRUE(s.Read(two, 2));
    s.PopPosition();
    EXPECT_EQ(s.Tell(), 0u);

    const uint8_t text[] = {'a', 'b', 0, 'c'};
    ReadOnlyMemoryStream t(text, sizeof(text));
    std::string str;
    EXPECT_TRUE(t.ReadCString(str));
    EXPECT_EQ(str, "ab");
    EXPECT_FALSE(t.ReadCString(str));

    // An empty view over a null pointer still accepts a zero-size read, unlike an empty
    // MemoryStream.
    ReadOnlyMemoryStream empty(nullptr, 0);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(empty.Read(two, 0));
    EXPECT_FALSE(empty.Read(two, 1));
}
