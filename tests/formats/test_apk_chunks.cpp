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

const char *const APK_FUNC = "bool ApkFile::ReadStrings(uint64_t, std::vector<std::basic_string<char> >&, bool)";
const char *const IDX_FUNC = "bool IdxFile::ReadStrings(Stream*, uint64_t, std::vector<std::basic_string<char> >&)";

std::string written_table(const std::vector<std::string> &list, uint64_t start = 0)
{
    MemoryStream ms;
    if (start)
    {
        std::string pad(start, 'x');
        EXPECT_TRUE(ms.Write(pad.data(), pad.size()));
    }
    NameMap map;
    Chunks::BuildNamesTable(list, map);
    EXPECT_TRUE(Chunks::WriteNamesTable(&ms, list, map));
    EXPECT_EQ(ms.Tell(), ms.GetSize());
    return std::string((const char *)ms.GetMemory(false), ms.GetSize());
}

struct ReadResult
{
    bool ok;
    std::vector<std::string> list;
    std::string err;
};

ReadResult read_table(std::string image, uint64_t pos, Chunks::TableForm form = Chunks::TableForm::Archive,
                      bool show_error = true, uint64_t max_length = 0)
{
    FixedMemoryStream fs((uint8_t *)&image[0], image.size());
    ReadResult r;
    CaptureStderr();
    r.ok = Chunks::ReadStrings(&fs, pos, r.list, form, show_error, max_length);
    r.err = GetCapturedStderr();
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
    EXPECT_EQ(map["a"], (2ULL << 32) | 5);
    EXPECT_EQ(map["bc"], (1ULL << 32) | 2);

    std::string t = written_table(list);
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
    EXPECT_EQ(test::get32(t, 8 + 24), 48u - 8 - 16);
    EXPECT_EQ(t.substr(48, 3), std::string("ab\0", 3));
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
    EXPECT_FALSE(Chunks::WriteNamesTable(&ms, {"a", "b"}, map));
}

TEST_F(ApkChunks, OffsetIntoAStringGivesItsTail)
{
    std::string t = test::names_table({"hello", "x"}, 0);
    test::put32(t, 32 + 4, 2);      // second entry points into "hello"
    ReadResult r = read_table(t, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.list, (std::vector<std::string>{"hello", "llo"}));
}

// One damaged table per failure, in both forms.
struct ReadFailure
{
    const char *what;
    std::function<void(std::string &)> damage;
    uint64_t pos;
    const char *apk_message;    // after "<signature>: "
    const char *idx_message;
};

TEST_F(ApkChunks, ReadFailuresAndTheirMessages)
{
    const std::vector<std::string> list = {"abc", "de"};
    const ReadFailure cases[] = {
        {"position past the end", [](std::string &) {}, 1000, "Early end of file (2).\n", "Early end of file.\n"},
        {"header cut short", [](std::string &t) { t.resize(20); }, 0, "", ""},
        {"wrong signature", [](std::string &t) { t[0] = 'X'; }, 0, "Invalid GENESTRT signature.\n",
         "Invalid GENESTRT signature.\n"},
        {"count beyond the file", [](std::string &t) { test::put32(t, 16, 0x40000000); }, 0,
         "Early end of file (3).\n", "Early end of file (2).\n"},
        {"string offset past the end", [](std::string &t) { test::put32(t, 36, 0x10000); }, 0,
         "Early end of file (4).\n", "Early end of file (3).\n"},
        {"string offset at the very end", [](std::string &t) { test::put32(t, 36, (uint32_t)t.size() - 48); }, 0,
         "Early end of file (5).\n", "Early end of file (4).\n"},
        {"string without its NUL", [](std::string &t) { t.resize(48 + 5); }, 0, "Early end of file (5).\n",
         "Early end of file (4).\n"},
    };

    for (const ReadFailure &c : cases)
    {
        std::string t = test::names_table(list, 0);
        c.damage(t);
        for (int form = 0; form < 2; form++)
        {
            Chunks::TableForm f = form ? Chunks::TableForm::Index : Chunks::TableForm::Archive;
            ReadResult r = read_table(t, c.pos, f);
            EXPECT_FALSE(r.ok) << c.what;
            const char *msg = form ? c.idx_message : c.apk_message;
            std::string expected = *msg ? std::string(form ? IDX_FUNC : APK_FUNC) + ": " + msg : "";
            EXPECT_EQ(r.err, expected) << c.what;
        }
        // The archive form is silent without show_error.
        ReadResult quiet = read_table(t, c.pos, Chunks::TableForm::Archive, false);
        EXPECT_FALSE(quiet.ok);
        EXPECT_EQ(quiet.err, "") << c.what;
    }
}

TEST_F(ApkChunks, StringsCannotOutgrowTheFile)
{
    // A million entries all pointing at one long string would need far more
    // memory than the file holds; the read stops once the strings together
    // pass the bytes the pool could hold.
    std::string big(100000, 'n');
    std::string t = test::names_table({big}, 0);
    uint32_t count = 1000;
    std::string image = t.substr(0, 32);
    test::put32(image, 16, count);
    std::string offsets(4 * count, '\0');
    image += offsets;
    while (image.size() % 16)
        image += '\0';
    test::put32(image, 24, (uint32_t)(image.size() - 16));
    image += big + std::string(1, '\0');

    ReadResult r = read_table(image, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, std::string(APK_FUNC) + ": Strings larger than the file (string 0x1).\n");
}

TEST_F(ApkChunks, StringLongerThanTheLimitFails)
{
    std::string t = test::names_table({"short", std::string(5000, 'p')}, 0);
    ReadResult r = read_table(t, 0, Chunks::TableForm::Archive, true, 4096);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, std::string(APK_FUNC) + ": String 0x1 is too long.\n");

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
    test::put32(image, 24, (uint32_t)(image.size() - 16));
    image += '\0';

    ReadResult r = read_table(image, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, std::string(APK_FUNC) + ": Strings larger than the file (string 0x1).\n");
}
