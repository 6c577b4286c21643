// String tables: building the name map, writing the GENESTRT chunk and
// reading it back in both the archive and the index form.
#include <gtest/gtest.h>

#include <cstring>

#include "ApkChunks.h"
#include "FixedMemoryStream.h"
#include "MemoryStream.h"
#include "apk_writer.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

using Chunks::StringsFailure;

// Writes start filler bytes before the table, so every offset inside the returned string is
// absolute. For example, start 8 places the table at byte 8.
std::string written_table(const std::vector<std::string> &list, uint64_t start = 0)
{
    MemoryStream ms;
    // With start 0 no filler is written and the table begins at byte 0.
    if (start)
    {
        std::string pad(start, 'x');
        EXPECT_TRUE(ms.Write(pad.data(), pad.size()));
    }
    NameMap map;
    Chunks::BuildNamesTable(list, map);
    EXPECT_TRUE(Chunks::WriteNamesTable(&ms, list, map));
    // The writer leaves the position at the stream's end, so nothing lies beyond what it wrote.
    EXPECT_EQ(ms.Tell(), ms.GetSize());
    return std::string((const char *)ms.GetMemory(false), ms.GetSize());
}

// Holds the reader's result, the list it filled and whatever it printed to stderr.
struct ReadResult
{
    bool ok;
    Chunks::StringsResult result;
    std::vector<std::string> list;
    std::string err;
};

ReadResult read_table(std::string image, uint64_t pos, uint64_t max_length = 0,
                      Chunks::ByteBudget *budget = nullptr)
{
    // image is taken by value, so the stream's non-const pointer points into this copy and not
    // into the caller's string.
    FixedMemoryStream fs((uint8_t *)&image[0], image.size());
    ReadResult r;
    // Stderr is captured so each test can check that the reader printed nothing.
    CaptureStderr();
    r.result = Chunks::ReadStrings(&fs, pos, r.list, max_length, budget);
    r.err = GetCapturedStderr();
    r.ok = r.result.Ok();
    return r;
}

class ApkChunks : public test::InTempDir
{
};

} // namespace

TEST_F(ApkChunks, WorkedExampleBytesAndMap)
{
    std::vector<std::string> list = {"a", "bc", "a"};
    NameMap map;
    Chunks::BuildNamesTable(list, map);
    ASSERT_EQ(map.size(), 2u);
    // In this example the high half of each value equals how often the name occurs, and the low
    // half is the pool offset of its last copy: "a" lies at 0 and 5 and keeps 5.
    EXPECT_EQ(map["a"], (2ULL << 32) | 5);
    EXPECT_EQ(map["bc"], (1ULL << 32) | 2);

    std::string t = written_table(list);
    // The 80 bytes are a 32-byte header, 12 offset bytes padded to 16, 7 pool bytes padded to 16,
    // and the 16-byte GENEEOF chunk. The offsets count from byte 16, so 16 points at 32 and 32 at
    // 48.
    ASSERT_EQ(t.size(), 80u);
    EXPECT_EQ(t.substr(0, 8), "GENESTRT");
    EXPECT_EQ(test::get32(t, 8), 48u);           // size
    EXPECT_EQ(test::get32(t, 12), 0u);
    EXPECT_EQ(test::get32(t, 16), 3u);           // count
    EXPECT_EQ(test::get32(t, 20), 16u);          // offsets_offset
    EXPECT_EQ(test::get32(t, 24), 32u);          // strings_offset
    EXPECT_EQ(test::get32(t, 28), 48u);          // size_copy
    EXPECT_EQ(test::get32(t, 32), 5u);
    EXPECT_EQ(test::get32(t, 36), 2u);
    // Both copies of "a" point at 5, the offset kept in the map.
    EXPECT_EQ(test::get32(t, 40), 5u);
    EXPECT_EQ(t.substr(44, 4), std::string(4, '\0'));
    EXPECT_EQ(t.substr(48, 16), std::string("a\0bc\0a\0", 7) + std::string(9, '\0'));
    EXPECT_EQ(t.substr(64, 16), std::string("GENEEOF ") + std::string(8, '\0'));

    ReadResult r = read_table(t, 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.list, list);
}

TEST_F(ApkChunks, EmptyListIs48Bytes)
{
    std::string t = written_table({});
    // 48 bytes are the 32-byte header plus GENEEOF. Both offsets are 16, pointing at byte 32.
    ASSERT_EQ(t.size(), 48u);
    EXPECT_EQ(test::get32(t, 8), 16u);
    EXPECT_EQ(test::get32(t, 16), 0u);
    EXPECT_EQ(test::get32(t, 20), 16u);
    EXPECT_EQ(test::get32(t, 24), 16u);
    EXPECT_EQ(test::get32(t, 28), 16u);
    EXPECT_EQ(t.substr(32, 8), "GENEEOF ");

    ReadResult r = read_table(t, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.list.empty());
}

TEST_F(ApkChunks, RoundTripKeepsEmptyAndHighBytes)
{
    // Empty strings and bytes above 0x7f must come back unchanged.
    std::vector<std::string> list = {"", "\x82\xa0\x93\xfa", "x", "", "script/a.asb"};
    std::string t = written_table(list);
    ReadResult r = read_table(t, 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.list, list);
}

TEST_F(ApkChunks, UnalignedStartPadsToAbsoluteMultiples)
{
    // Written at 8: the offset table ends at 8 + 32 + 4 = 44, padded to 48.
    std::string t = written_table({"ab"}, 8);
    // strings_offset counts from the table's byte 16: 48 - 8 - 16 = 24.
    EXPECT_EQ(test::get32(t, 8 + 24), 48u - 8 - 16);
    EXPECT_EQ(t.substr(48, 3), std::string("ab\0", 3));
    // "ab\0" is padded from 51 to 64, where GENEEOF begins, giving 80 bytes in all.
    EXPECT_EQ(t.substr(64, 8), "GENEEOF ");
    EXPECT_EQ(t.size(), 80u);
    ReadResult r = read_table(t, 8);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.list, std::vector<std::string>{"ab"});
}

TEST_F(ApkChunks, WriteFailsForNameMissingFromMap)
{
    MemoryStream ms;
    NameMap map;
    Chunks::BuildNamesTable({"a"}, map);
    // Writing fails when a list entry has no map entry.
    EXPECT_FALSE(Chunks::WriteNamesTable(&ms, {"a", "b"}, map));
}

TEST_F(ApkChunks, OffsetIntoAStringGivesItsTail)
{
    std::string t = test::names_table({"hello", "x"}, 0);
    // The offset table starts at byte 32, so its second entry is at 36. Offset 2 lands inside
    // "hello".
    test::put32(t, 32 + 4, 2);      // second entry points into "hello"
    ReadResult r = read_table(t, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.list, (std::vector<std::string>{"hello", "llo"}));
}

// One damaged table per failure: the reader names the reason and prints nothing.
struct ReadFailure
{
    const char *what;
    std::function<void(std::string &)> damage;
    uint64_t pos;
    StringsFailure reason;
    // The string entry being read when the failure came, 0 for failures before any string.
    uint32_t index;
};

TEST_F(ApkChunks, ReadFailuresAndTheirReasons)
{
    const std::vector<std::string> list = {"abc", "de"};
    // The pool starts at 48 and holds "abc\0de\0". Count 0x40000000 asks for 4 GiB of offsets.
    // size - 48 points exactly at the file's end, so the seek succeeds but no byte follows.
    // Cutting the file at 53 leaves "de" without its NUL.
    const ReadFailure cases[] = {
        {"position past the end", [](std::string &) {}, 1000, StringsFailure::SeekToTable, 0},
        {"header cut short", [](std::string &t) { t.resize(20); }, 0, StringsFailure::Header, 0},
        {"wrong signature", [](std::string &t) { t[0] = 'X'; }, 0, StringsFailure::Signature, 0},
        {"count beyond the file", [](std::string &t) { test::put32(t, 16, 0x40000000); }, 0,
         StringsFailure::OffsetTable, 0},
        {"string offset past the end", [](std::string &t) { test::put32(t, 36, 0x10000); }, 0,
         StringsFailure::SeekToString, 1},
        {"string offset at the very end", [](std::string &t) { test::put32(t, 36, (uint32_t)t.size() - 48); }, 0,
         StringsFailure::StringByte, 1},
        {"string without its NUL", [](std::string &t) { t.resize(48 + 5); }, 0, StringsFailure::StringByte, 1},
    };

    for (const ReadFailure &c : cases)
    {
        std::string t = test::names_table(list, 0);
        c.damage(t);
        ReadResult r = read_table(t, c.pos);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.result.failure, c.reason) << c.what;
        EXPECT_EQ(r.result.index, c.index) << c.what;
        // None of these failures prints anything.
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST_F(ApkChunks, StringsCannotOutgrowTheFile)
{
    // A thousand entries all pointing at one long string would need far more
    // memory than the file holds; the read stops once the strings together
    // pass the bytes the pool could hold.
    std::string big(100000, 'n');
    std::string t = test::names_table({big}, 0);
    uint32_t count = 1000;
    // Keeps the 32-byte header, raises the count to 1000 and adds zero offsets, so every entry
    // names the pool's first string.
    std::string image = t.substr(0, 32);
    test::put32(image, 16, count);
    std::string offsets(4 * count, '\0');
    image += offsets;
    while (image.size() % 16)
        image += '\0';
    // The strings offset counts from byte 16, so the pool begins right after the padded offset
    // table.
    test::put32(image, 24, (uint32_t)(image.size() - 16));
    image += big + std::string(1, '\0');

    ReadResult r = read_table(image, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.result.failure, StringsFailure::OverBudget);
    // The first copy fits; the second copy passes what the pool could hold.
    EXPECT_EQ(r.result.index, 1u);
}

TEST_F(ApkChunks, StringLongerThanTheLimitFails)
{
    std::string t = test::names_table({"short", std::string(5000, 'p')}, 0);
    // The 5000-byte second string passes the 4096 limit, and without a limit the same table reads.
    ReadResult r = read_table(t, 0, 4096);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.result.failure, StringsFailure::TooLong);
    EXPECT_EQ(r.result.index, 1u);

    ReadResult unlimited = read_table(t, 0);
    EXPECT_TRUE(unlimited.ok);
}

TEST_F(ApkChunks, EmptyStringsCountTowardsTheFile)
{
    // Three entries share the pool's single NUL, the file's last byte: the
    // first uses up the room, the second no longer fits.
    std::string image(32, '\0');
    memcpy(&image[0], "GENESTRT", 8);
    test::put32(image, 16, 3);
    image += std::string(16, '\0');     // three zero offsets, padded to 16
    // The offset table is 12 bytes padded to 16, so the pool's one NUL sits at byte 48, the file's
    // last byte.
    test::put32(image, 24, (uint32_t)(image.size() - 16));
    image += '\0';

    ReadResult r = read_table(image, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.result.failure, StringsFailure::OverBudget);
    EXPECT_EQ(r.result.index, 1u);
}

TEST_F(ApkChunks, BudgetIsSharedAndTakenOnlyOnSuccess)
{
    // "abc" and "de" take 4 + 3 bytes with their NULs.
    std::string t = test::names_table({"abc", "de"}, 0);
    Chunks::ByteBudget budget(10);
    ReadResult first = read_table(t, 0, 0, &budget);
    ASSERT_TRUE(first.ok);
    // The read takes 7 bytes, leaving 10 - 7 = 3.
    EXPECT_EQ(budget.Left(), 3u);

    ReadResult second = read_table(t, 0, 0, &budget);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.result.failure, StringsFailure::OverBudget);
    EXPECT_EQ(second.result.index, 0u);
    // The second read needs 4 bytes for "abc" at index 0 and fails, and the budget stays at 3.
    EXPECT_EQ(budget.Left(), 3u);
}
