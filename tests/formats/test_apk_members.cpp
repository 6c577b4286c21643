// Archive members: lookup by member path, extraction to buffers and folders,
// replacement, the member walk, comparison and the dumps; and what a hostile
// archive gets when it is extracted.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "ApkFile.h"
#include "DeflateQueue.h"
#include "apk_member.h"
#include "apk_writer.h"
#include "platform.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace
{

// Tests ApkFile's member access against archives built by the test helpers: lookups and buffer
// extraction, replacement with its background recompression, the filtered walk, equality, the
// debug dumps, and extraction to a folder. Most tests load the tree from member_tree through the
// fixture, which writes the image to its temporary folder. Extraction runs capture stdout and
// stderr and compare them exactly. The later tests damage fields of the built image or craft names
// that would escape the output folder or follow symbolic links. EXTRACT is the prefix that every
// folder-extraction failure message in these tests begins with.
const std::string EXTRACT = "bool ApkFile::ExtractFile(const FileEntry&, const string&, const string&, const string&) const: ";

// The only member large enough to be stored compressed here; the damage cases set its recorded
// size to BIG.size() plus or minus one.
const std::string BIG(5000, 'z');

test::ApkTree member_tree()
{
    test::ApkTree t;
    t.add_file("script/a.asb", "asb bytes");
    t.add_file("script/b.gop", BIG, true);
    t.add_file("path/x.lua", "own x");
    t.add_file("lua/a.LUA", "upper lua");
    t.add_file("lua/a.lua.bak", "backup");
    t.add_dir("empty");
    t.add_sub_file("sub.apk", "path/x.lua", "sub x", true);
    t.add_sub_file("sub.apk", "y.txt", "why");
    return t;
}

// What one folder extraction printed, with stdout in out and stderr in err.
struct Output
{
    std::string out;
    std::string err;
};

class ApkMembers : public test::InTempDir
{
protected:
    // Filled by the layout overload of load with where the builder put the records of the last
    // image.
    test::ApkImageInfo info;

    std::string write_image(const std::string &image, const std::string &name = "a.apk")
    {
        // The image is written under name, so several archives can live side by side in the same
        // temporary folder.
        test::write_file(dir.file(name), image);
        return dir.file(name);
    }

    void load(ApkFile &apk, const std::string &image, const std::string &name = "a.apk")
    {
        // Stderr is captured during the load so that a failed load shows its messages in the
        // assertion. A failing ASSERT here only leaves this helper, not the calling test.
        CaptureStderr();
        bool ok = apk.LoadFromFile(write_image(image, name), true);
        std::string err = GetCapturedStderr();
        ASSERT_TRUE(ok) << err;
    }

    void load(ApkFile &apk, const test::ApkLayout &layout)
    {
        load(apk, test::build_apk(layout, &info));
    }

    // Runs an extraction to out, capturing what it prints.
    bool extract(const ApkFile &apk, Output *o, const std::string &filter = "", const std::string &out = "out")
    {
        // Stdout is flushed before GetCapturedStdout because the "Extracting" lines go through
        // stdio's buffer, and the capture only reads what reached the descriptor.
        CaptureStdout();
        CaptureStderr();
        bool ok = apk.Extract(dir.file(out), filter);
        fflush(stdout);
        o->err = GetCapturedStderr();
        o->out = GetCapturedStdout();
        return ok;
    }
};

// Builds the expected stdout of an extraction, one "Extracting <path>..." line per entry, in the
// given order.
std::string lines_of(const std::vector<std::string> &paths)
{
    std::string s;
    for (const std::string &p : paths)
        s += "Extracting " + p + "...\n";
    return s;
}

} // namespace

TEST_F(ApkMembers, MemberPaths)
{
    ApkFile apk;
    load(apk, member_tree().layout());

    // Each path is tried with Extract(path, &size); a null content means the lookup must fail.
    struct Case
    {
        const char *path;
        const char *content;    // null: not found
    };
    const Case cases[] = {
        {"script/a.asb", "asb bytes"},
        {"/script/a.asb", "asb bytes"},
        {"Script/a.asb", nullptr},          // letter case matters
        {"script", nullptr},                // directories are not members
        {"//script/a.asb", nullptr},        // only one leading "/" is dropped
        {"path/x.lua", "own x"},
        {"sub.apk:path/x.lua", "sub x"},
        {"sub.apk:/path/x.lua", "sub x"},
        {"sub.apk:y.txt", "why"},
        {"other.apk:path/x.lua", nullptr},  // no such sub-archive: the own table is not searched
        {"sub.apk:script/a.asb", nullptr},
        {":path/x.lua", nullptr},
    };
    for (const Case &c : cases)
    {
        // Seeded with a marker so the test can tell that a failed lookup leaves size untouched.
        // Compare the damaged-record test below, where a found member sets size even when reading
        // it fails.
        uint64_t size = 12345;
        uint8_t *data = apk.Extract(c.path, &size);
        if (!c.content)
        {
            EXPECT_EQ(data, nullptr) << c.path;
            EXPECT_EQ(size, 12345u) << c.path;
            continue;
        }
        ASSERT_NE(data, nullptr) << c.path;
        EXPECT_EQ(std::string((const char *)data, size), c.content) << c.path;
        delete[] data;
    }
}

TEST_F(ApkMembers, ExtractToBufferInflates)
{
    ApkFile apk;
    load(apk, member_tree().layout());
    EXPECT_EQ(test::member_text(apk, "script/b.gop"), BIG);
}

TEST_F(ApkMembers, ExtractToBufferSetsSizeEvenWhenItFails)
{
    test::ApkLayout l = member_tree().layout();
    test::ApkImageInfo i;
    std::string image = test::build_apk(l, &i);
    // script/a.asb (entry 5) claims more bytes than the file holds; the
    // compressed script/b.gop (entry 6) claims more than it inflates to.
    test::put64(image, i.toc_records[5] + 24, 1ULL << 40);
    // Offset 24 of a TOC record is the member's size, as the damage cases further down also use.
    // The stored member now claims 1 TiB, and the compressed one claims one byte more than its
    // 5000 bytes inflate to.
    test::put64(image, i.toc_records[6] + 24, BIG.size() + 1);
    ApkFile apk;
    load(apk, image);

    // Both lookups find the member, so size takes the recorded value before the read fails. Buffer
    // extraction prints nothing on these failures, unlike folder extraction.
    uint64_t size = 0;
    CaptureStderr();
    EXPECT_EQ(apk.Extract("script/a.asb", &size), nullptr);
    EXPECT_EQ(size, 1ULL << 40);
    EXPECT_EQ(apk.Extract("script/b.gop", &size), nullptr);
    EXPECT_EQ(size, BIG.size() + 1);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(ApkMembers, ReplaceKeepsTheStorageKind)
{
    ApkFile apk;
    load(apk, member_tree().layout());

    // Compressed members stay compressed after a replacement: attributes stay 0x200, and new_data
    // holds the level-9 zlib stream, so compressed_size is that stream's length.
    const std::string data = "new compressed content, new compressed content";
    ASSERT_TRUE(apk.Replace("script/b.gop", (const uint8_t *)data.data(), data.size()));
    const FileEntry &gop = apk.GetFiles()[6];
    ASSERT_EQ(gop.path, "script/b.gop");
    EXPECT_EQ(gop.attributes, 0x200u);
    EXPECT_EQ(gop.size, data.size());
    std::string level9 = test::zlib_compress(data, 9);
    EXPECT_EQ(gop.compressed_size, level9.size());
    EXPECT_EQ(std::string((const char *)gop.new_data, gop.compressed_size), level9);

    // The stored member is replaced twice, once through the leading-slash form. The second
    // replacement wins, and a stored member keeps compressed_size at 0.
    ASSERT_TRUE(apk.Replace("/script/a.asb", (const uint8_t *)"first", 5));
    ASSERT_TRUE(apk.Replace("script/a.asb", (const uint8_t *)"second!", 7));
    const FileEntry &asb = apk.GetFiles()[5];
    EXPECT_EQ(asb.attributes, 0u);
    EXPECT_EQ(asb.size, 7u);
    EXPECT_EQ(asb.compressed_size, 0u);

    // A zero-length replacement in the sub-archive is accepted and extracts as an empty file.
    ASSERT_TRUE(apk.Replace("sub.apk:y.txt", (const uint8_t *)"", 0));

    uint64_t size;
    uint8_t *got = apk.Extract("script/b.gop", &size);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string((const char *)got, size), data);
    delete[] got;
    EXPECT_EQ(test::member_text(apk, "script/a.asb"), "second!");

    // Extraction to a folder uses the replacements too.
    Output o;
    // Folder extraction reads the replaced bytes too. The untouched path/x.lua still comes from
    // the original image.
    ASSERT_TRUE(extract(apk, &o)) << o.err;
    EXPECT_EQ(test::read_file(dir.file("out/script/a.asb")), "second!");
    EXPECT_EQ(test::read_file(dir.file("out/script/b.gop")), data);
    EXPECT_TRUE(test::exists(dir.file("out/sub.apk/y.txt")));
    EXPECT_EQ(test::read_file(dir.file("out/sub.apk/y.txt")), "");
    EXPECT_EQ(test::read_file(dir.file("out/path/x.lua")), "own x");
}

TEST_F(ApkMembers, ReplaceFailures)
{
    ApkFile apk;
    load(apk, member_tree().layout());
    CaptureStderr();
    // A folder entry and a missing name are both refused without any message on stderr.
    EXPECT_FALSE(apk.Replace("script", (const uint8_t *)"x", 1));
    EXPECT_FALSE(apk.Replace("nosuch", (const uint8_t *)"x", 1));
    EXPECT_EQ(GetCapturedStderr(), "");

    // The overload taking a file name reads the replacement from disk; if that file cannot be
    // opened, it fails and names the file on stderr.
    test::write_file(dir.file("repl.bin"), "from disk");
    EXPECT_TRUE(apk.Replace("script/a.asb", dir.file("repl.bin")));
    uint64_t size;
    uint8_t *got = apk.Extract("script/a.asb", &size);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string((const char *)got, size), "from disk");
    delete[] got;

    CaptureStderr();
    EXPECT_FALSE(apk.Replace("script/a.asb", dir.file("missing.bin")));
    EXPECT_NE(GetCapturedStderr().find("Cannot open file \"" + dir.file("missing.bin") + "\" for reading."), std::string::npos) << GetCapturedStderr();
}

TEST_F(ApkMembers, BackgroundCompressionsAllLandInTheSave)
{
    // Compressed members of the archive and of a sub-archive, each replaced
    // twice in a row (the second must win even while the first is still
    // being compressed), some read back at once, then saved and reloaded.
    test::ApkTree t;
    // Sizes of 3000 + i bytes, each of one repeated letter, give 24 distinct compressed members
    // before any replacement.
    for (int i = 0; i < 24; i++)
        t.add_file("m/" + std::to_string(i) + ".bin", std::string(3000 + i, 'a' + i % 26), true);
    for (int i = 0; i < 8; i++)
        t.add_sub_file("sub.apk", "s" + std::to_string(i) + ".lua", "old " + std::to_string(i), true);
    ApkFile apk;
    load(apk, test::build_apk(t.layout()));

    // The text depends on both the name and the round. Round 2 doubles every number of round 1, so
    // the two replacements of a member have different bytes and lengths.
    auto content = [](const std::string &name, int round) {
        std::string s;
        for (int k = 0; k < 2000; k++)
            s += name + ":" + std::to_string(round * k) + ";";
        return s;
    };
    std::vector<std::string> members;
    for (int i = 0; i < 24; i++)
        members.push_back("m/" + std::to_string(i) + ".bin");
    for (int i = 0; i < 8; i++)
        members.push_back("sub.apk:s" + std::to_string(i) + ".lua");
    // The member is replaced for round 1 and then at once for round 2, so the first compression
    // may still be pending when the second is queued.
    for (size_t i = 0; i < members.size(); i++)
    {
        for (int round = 1; round <= 2; round++)
        {
            std::string c = content(members[i], round);
            ASSERT_TRUE(apk.Replace(members[i], (const uint8_t *)c.data(), c.size())) << members[i];
        }
        // Every fifth member (i = 0, 5, 10, ... 30, seven in all) is read back straight after its
        // replacements, before any save; it must already show round 2.
        if (i % 5 == 0)
        {
            EXPECT_EQ(test::member_text(apk, members[i]), content(members[i], 2));
        }
    }

    CaptureStderr();
    // After the save, every member reads as round 2, and each own compressed member's
    // compressed_size equals the level-9 stream of that text. This shows that no round-1 result
    // overwrote a later one.
    bool saved = apk.SaveToFile(dir.file("out.apk"), true, false);
    std::string err = GetCapturedStderr();
    ASSERT_TRUE(saved) << err;
    for (const std::string &m : members)
    {
        EXPECT_EQ(test::member_text(apk, m), content(m, 2)) << m;
    }
    for (const FileEntry &e : apk.GetFiles())
    {
        if (!e.IsDirectory())
        {
            EXPECT_EQ(e.compressed_size, test::zlib_compress(content(e.path, 2), 9).size()) << e.path;
        }
    }
}

TEST_F(ApkMembers, PendingCompressionsEndWithALoadOrTheArchive)
{
    const std::string data(100000, 'q');
    {
        ApkFile apk;
        load(apk, member_tree().layout());
        // 100000-byte replacements are queued for compression just before the archive is loaded
        // again. The reload must drop them, and the block's end destroys the archive with a fresh
        // compression still pending. The test only needs both to finish without trouble.
        ASSERT_TRUE(apk.Replace("script/b.gop", (const uint8_t *)data.data(), data.size()));
        ASSERT_TRUE(apk.Replace("sub.apk:path/x.lua", (const uint8_t *)data.data(), data.size()));
        // Loading again drops the replacements.
        load(apk, member_tree().layout());
        EXPECT_EQ(test::member_text(apk, "script/b.gop"), BIG);
        ASSERT_TRUE(apk.Replace("script/b.gop", (const uint8_t *)data.data(), data.size()));
    }   // and an archive that goes away with one pending frees it
}

TEST_F(ApkMembers, FailedBackgroundCompressionStopsEverySave)
{
    ApkFile apk;
    load(apk, member_tree().layout());
    const std::string data = "new bytes for a compressed member";

    // The compression may run at any time up to the save.
    DeflateQueue::FailCompressionsForTests(true);
    // The forced failure is switched off before any ASSERT, so an early exit from the test cannot
    // leave it on for later tests.
    bool replaced = apk.Replace("script/b.gop", (const uint8_t *)data.data(), data.size());
    CaptureStderr();
    bool saved_anyway = apk.SaveToFile(dir.file("out.apk"), true, false);
    DeflateQueue::FailCompressionsForTests(false);
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(saved_anyway);
    // Two messages are expected: the compressor reports the failure, then the save reports why it
    // stopped, and no file is written.
    EXPECT_EQ(GetCapturedStderr(),
              "bool ApkFile::DoReplaceFile(FileEntry&, const uint8_t*, size_t): weird, zlib compress failed.\n"
              "virtual bool ApkFile::SaveToFile(const string&, bool, bool): A replaced member could not be "
              "compressed; the archive is not saved.\n");
    EXPECT_FALSE(test::exists(dir.file("out.apk")));

    // The member keeps its previous bytes, and the archive is not saved
    // later either, even after another replacement works.
    EXPECT_EQ(test::member_text(apk, "script/b.gop"), BIG);
    // The failure sticks to the archive: a later replacement that compresses fine still does not
    // let SaveToFile write anything.
    ASSERT_TRUE(apk.Replace("script/b.gop", (const uint8_t *)data.data(), data.size()));
    CaptureStderr();
    EXPECT_FALSE(apk.SaveToFile(dir.file("out.apk"), true, false));
    GetCapturedStderr();
    EXPECT_FALSE(test::exists(dir.file("out.apk")));

    // A new load starts afresh.
    load(apk, member_tree().layout());
    // Only a fresh load clears the failure; after that, the same replacement saves and reads back.
    ASSERT_TRUE(apk.Replace("script/b.gop", (const uint8_t *)data.data(), data.size()));
    CaptureStderr();
    bool saved = apk.SaveToFile(dir.file("out.apk"), true, false);
    std::string err = GetCapturedStderr();
    ASSERT_TRUE(saved) << err;
    EXPECT_EQ(test::member_text(apk, "script/b.gop"), data);
}

// Visitor for VisitFiles that appends each member path to the vector passed as list. With a count
// at stop_after, it returns false once that many paths are collected. For example, with a limit of
// 2 it returns true after the first path and false after the second.
static bool collect(const std::string &path, void *list, void *stop_after, void *)
{
    auto *v = (std::vector<std::string> *)list;
    v->push_back(path);
    return !stop_after || v->size() < *(size_t *)stop_after;
}

TEST_F(ApkMembers, VisitFilesFiltersByNameInAnyCase)
{
    ApkFile apk;
    load(apk, member_tree().layout());

    std::vector<std::string> seen;
    // The filter is a case-insensitive suffix: ".lua" picks up lua/a.LUA but not lua/a.lua.bak.
    // Sub-archive members are reported as the sub-archive name, a colon and a path with a leading
    // slash.
    EXPECT_TRUE(apk.VisitFiles(collect, ".lua", &seen, nullptr, nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"path/x.lua", "lua/a.LUA", "sub.apk:/path/x.lua"}));

    seen.clear();
    EXPECT_TRUE(apk.VisitFiles(collect, "", &seen, nullptr, nullptr));
    EXPECT_EQ(seen.size(), 7u);     // members only

    seen.clear();
    // A visitor returning false ends the walk at once, and VisitFiles then returns false.
    size_t stop = 2;
    EXPECT_FALSE(apk.VisitFiles(collect, "", &seen, &stop, nullptr));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ApkMembers, ComparingArchives)
{
    std::string image = test::build_apk(member_tree().layout());
    ApkFile a, b, empty;
    load(a, image, "a.apk");
    load(b, image, "b.apk");
    // Two loads of the same image compare equal even though they come from different files. An
    // empty archive never equals anything, not even itself.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == empty);
    EXPECT_FALSE(empty == empty);

    // Offsets do not matter; sizes, stored bytes and tags do.
    EXPECT_TRUE(a.CompareFile(a.GetFiles()[5], b.GetFiles()[5], nullptr, nullptr) == false);
    // Replacing a member with identical bytes keeps the archives equal; changing one byte's case
    // breaks equality.
    ASSERT_TRUE(b.Replace("sub.apk:y.txt", (const uint8_t *)"why", 3));
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(b.Replace("sub.apk:y.txt", (const uint8_t *)"whY", 3));
    EXPECT_FALSE(a == b);

    test::ApkLayout l = member_tree().layout();
    // Flipping the low bit of the header tag is enough to make otherwise identical archives
    // differ.
    l.header_tag ^= 1;
    ApkFile c;
    load(c, test::build_apk(l), "c.apk");
    EXPECT_FALSE(a == c);
}

TEST_F(ApkMembers, DebugDumps)
{
    ApkFile apk;
    load(apk, member_tree().layout());

    CaptureStderr();
    // DebugDumpPaths applies the same case-insensitive suffix filter as VisitFiles and prints one
    // path per line to stderr.
    apk.DebugDumpPaths(".lua");
    EXPECT_EQ(GetCapturedStderr(), "path/x.lua\nlua/a.LUA\nsub.apk:/path/x.lua\n");

    CaptureStderr();
    apk.DebugDumpOffsets();
    std::string dump = GetCapturedStderr();
    // Members only, in offset order: the order in which the writer laid them out.
    std::string expected;
    std::vector<FileEntry> sorted;
    // Each member gives a line of its path, ": " and its offset in lowercase hex, in table order.
    // The loop below then checks that table order is also offset order.
    for (const FileEntry &e : apk.GetFiles())
    {
        if (!e.IsDirectory())
        {
            char buf[64];
            snprintf(buf, sizeof(buf), ": %llx\n", (unsigned long long)e.offset);
            expected += e.path + buf;
        }
    }
    EXPECT_EQ(dump, expected);
    for (size_t i = 1; i < apk.GetFiles().size(); i++)
        EXPECT_LE(apk.GetFiles()[i - 1].offset, apk.GetFiles()[i].offset);
}

TEST_F(ApkMembers, ExtractWritesEveryEntry)
{
    ApkFile apk;
    load(apk, member_tree().layout());
    Output o;
    ASSERT_TRUE(extract(apk, &o)) << o.err;
    EXPECT_EQ(o.err, "");

    // The root's empty path created the output folder itself.
    EXPECT_EQ(o.out, lines_of({"", "script", "path", "lua", "empty", "script/a.asb", "script/b.gop", "path/x.lua",
                               "lua/a.LUA", "lua/a.lua.bak", "path/x.lua", "y.txt"}));
    EXPECT_EQ(test::read_file(dir.file("out/script/a.asb")), "asb bytes");
    EXPECT_EQ(test::read_file(dir.file("out/script/b.gop")), BIG);
    EXPECT_EQ(test::read_file(dir.file("out/path/x.lua")), "own x");
    EXPECT_EQ(test::read_file(dir.file("out/sub.apk/path/x.lua")), "sub x");
    EXPECT_EQ(test::read_file(dir.file("out/sub.apk/y.txt")), "why");
    // The member-less folder is still created as a directory.
    struct stat st;
    ASSERT_EQ(stat(dir.file("out/empty").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A second run overwrites what is there.
    test::write_file(dir.file("out/script/a.asb"), "stale and longer than the member");
    // The stale file is longer than the member, so the exact match shows that the file is
    // truncated, not just written over from the start.
    ASSERT_TRUE(extract(apk, &o));
    EXPECT_EQ(test::read_file(dir.file("out/script/a.asb")), "asb bytes");
}

TEST_F(ApkMembers, FilterSkipsDirectoriesButNotFolders)
{
    ApkFile apk;
    load(apk, member_tree().layout());
    Output o;
    // The filter ".ASB" matches script/a.asb regardless of case. Every entry still prints its
    // "Extracting" line, but only the matching member is written: neither the empty folder nor the
    // sub-archive's folder is created.
    ASSERT_TRUE(extract(apk, &o, ".ASB")) << o.err;
    EXPECT_EQ(o.out, lines_of({"", "script", "path", "lua", "empty", "script/a.asb", "script/b.gop", "path/x.lua",
                               "lua/a.LUA", "lua/a.lua.bak", "path/x.lua", "y.txt"}));
    EXPECT_EQ(test::read_file(dir.file("out/script/a.asb")), "asb bytes");
    EXPECT_FALSE(test::exists(dir.file("out/script/b.gop")));
    EXPECT_FALSE(test::exists(dir.file("out/empty")));
    EXPECT_FALSE(test::exists(dir.file("out/sub.apk")));
}

TEST_F(ApkMembers, ExtractWithoutAnArchiveFails)
{
    ApkFile apk;
    FileEntry e;
    Output o;
    CaptureStdout();
    // An ApkFile that never loaded an image refuses to extract even a default entry and prints
    // nothing to stdout.
    EXPECT_FALSE(apk.ExtractFile(e, dir.file("out"), "", ""));
    fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "");
}

// Damaged member records: each extraction stops at the member with the
// failure's message and writes nothing more.
TEST_F(ApkMembers, DamagedMembersFail)
{
    test::ApkLayout layout = member_tree().layout();
    test::ApkImageInfo i;
    const std::string intact = test::build_apk(layout, &i);
    // Entry 5 is script/a.asb (stored), 6 script/b.gop (compressed).
    const uint64_t asb = i.toc_records[5], gop = i.toc_records[6];

    // Each case damages its own copy of the intact image. Record offsets 16, 24 and 32 hold a
    // member's data offset, size and compressed size.
    struct Case
    {
        const char *what;
        std::function<void(std::string &)> damage;
        std::string err;
    };
    // The stored member's cases fail at the seek or the read. The compressed member's cases fail
    // while inflating, when the stream is shorter, longer or other than the recorded size allows,
    // or when the stream itself is corrupt. member_data[6] is where b.gop's stream starts, and
    // byte 5 lies inside it.
    const Case cases[] = {
        {"offset past the end", [&](std::string &m) { test::put64(m, asb + 16, 1ULL << 40); },
         EXTRACT + "Failed to seek (file script/a.asb).\n"},
        {"offset far past the end", [&](std::string &m) { test::put64(m, asb + 16, ~0ULL); },
         EXTRACT + "Failed to seek (file script/a.asb).\n"},
        {"size past the end", [&](std::string &m) { test::put64(m, asb + 24, m.size()); },
         EXTRACT + "Failed to read file script/a.asb.\n"},
        {"size that wraps the range", [&](std::string &m) { test::put64(m, asb + 24, ~0ULL - 10); },
         EXTRACT + "Failed to read file script/a.asb.\n"},
        {"compressed size past the end", [&](std::string &m) { test::put64(m, gop + 32, 1ULL << 33); },
         EXTRACT + "Failed to read file script/b.gop.\n"},
        {"inflates to fewer bytes than its size", [&](std::string &m) { test::put64(m, gop + 24, BIG.size() + 1); },
         EXTRACT + "Failed to write compressed file script/b.gop\n"},
        {"inflates to more bytes than its size", [&](std::string &m) { test::put64(m, gop + 24, BIG.size() - 1); },
         EXTRACT + "Failed to write compressed file script/b.gop\n"},
        {"a size no zlib stream of that length can give", [&](std::string &m) { test::put64(m, gop + 24, 1ULL << 31); },
         EXTRACT + "Failed to write compressed file script/b.gop\n"},
        {"a size of 4 GiB or more", [&](std::string &m) { test::put64(m, gop + 24, 1ULL << 32); },
         EXTRACT + "Failed to write compressed file script/b.gop\n"},
        {"corrupt zlib stream", [&](std::string &m) { m[i.member_data[6] + 5] ^= 0x55; },
         EXTRACT + "Failed to write compressed file script/b.gop\n"},
    };
    for (const Case &c : cases)
    {
        std::string image = intact;
        c.damage(image);
        ApkFile apk;
        load(apk, image);
        // A new temporary folder per case keeps files from an earlier case from satisfying the
        // checks below.
        test::TempDir out;
        CaptureStdout();
        CaptureStderr();
        EXPECT_FALSE(apk.Extract(out.file("o"), "")) << c.what;
        fflush(stdout);
        EXPECT_EQ(GetCapturedStderr(), c.err) << c.what;
        GetCapturedStdout();
        // The failing member is not left behind, and path/x.lua, which comes after both damaged
        // members, is never reached.
        EXPECT_FALSE(test::exists(out.file("o/script/b.gop"))) << c.what;
        EXPECT_FALSE(test::exists(out.file("o/path/x.lua"))) << c.what;
    }
}

// A layout of a root with one member, whose names are the test's.
static test::ApkLayout one_member(const std::string &root, const std::string &name, uint32_t attributes = 0)
{
    test::ApkLayout l;
    l.names = {root, name};
    l.entries.resize(2);
    // Entry 0 is the root: attribute 1 marks a directory whose one child is entry 1. Entry 1 takes
    // the given attributes, 0 for a stored member or 1 for a directory, and a 7-byte payload.
    l.entries[0].attributes = 1;
    l.entries[0].first_child = 1;
    l.entries[0].child_count = 1;
    l.entries[1].attributes = attributes;
    l.entries[1].name_idx = 1;
    l.entries[1].data = "payload";
    l.entries[1].size = 7;
    return l;
}

TEST_F(ApkMembers, PathsLeavingTheOutputFolderAreRefused)
{
    struct Case
    {
        const char *what;
        test::ApkLayout layout;
        std::string shown;      // the refused path as the message names it; empty: allowed
    };
    // Builds a root with a harmless fine.txt plus a sub-archive named sub holding one member at
    // path, so that only the sub-archive's names can be at fault.
    auto sub_member = [](const std::string &sub, const std::string &path) {
        test::ApkLayout l = one_member("", "fine.txt");
        l.names.push_back(sub);
        test::ApkLayoutSub s;
        s.name_idx = 2;
        s.names = {path};
        test::ApkLayoutSubMember m;
        m.data = "sub payload";
        m.size = m.data.size();
        s.members.push_back(m);
        l.subs.push_back(s);
        return l;
    };
    const std::string abs = dir.file("abs");
    // The message shows the joined path, root name first and sub-archive name before member path.
    // Backslashes appear as slashes, and a control byte is escaped as \x0A. The last two cases
    // must extract without error.
    const Case cases[] = {
        {"parent component", one_member("", ".."), ".."},
        {"parent component inside a name", one_member("", "../escaped.txt"), "../escaped.txt"},
        {"backslashes count as slashes", one_member("", "a\\..\\..\\escaped.txt"), "a/../../escaped.txt"},
        {"current-folder component", one_member("", "./x.txt"), "./x.txt"},
        {"leading slash from the root's name", one_member(abs, "x.txt"), abs + "/x.txt"},
        {"parent component from the root's name", one_member("..", "x.txt"), "../x.txt"},
        {"drive prefix", one_member("C:", "x.txt"), "C:/x.txt"},
        {"drive prefix in the name", one_member("", "c:x.txt"), "c:x.txt"},
        {"control byte", one_member("", "a\nb.txt"), "a\\x0Ab.txt"},
        {"directory with a parent component", one_member("", "..", 1), ".."},
        {"sub-archive named ..", sub_member("..", "x.txt"), "../x.txt"},
        {"sub-archive name with a leading slash", sub_member(abs, "x.txt"), abs + "/x.txt"},
        {"sub-archive member path with ..", sub_member("s.apk", "../../x.txt"), "s.apk/../../x.txt"},
        // Joined below the sub-archive's folder, a leading "/" is harmless.
        {"sub-archive member path with a leading slash", sub_member("s.apk", "/x.txt"), ""},
        {"dots inside a name", one_member("", "a..b.txt"), ""},
    };

    for (const Case &c : cases)
    {
        test::TempDir base;
        ApkFile apk;
        load(apk, test::build_apk(c.layout));
        // The output folder is nested one level down, so one ".." would land in nest and two in
        // base; the checks look in both places and at abs.
        std::string out = base.file("nest/out");
        ASSERT_EQ(mkdir(base.file("nest").c_str(), 0777), 0);
        CaptureStdout();
        CaptureStderr();
        bool ok = apk.Extract(out, "");
        fflush(stdout);
        std::string err = GetCapturedStderr();
        GetCapturedStdout();

        if (c.shown.empty())
        {
            EXPECT_TRUE(ok) << c.what << ": " << err;
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(err, EXTRACT + "Refused " + c.shown + ": its path would leave the output folder.\n") << c.what;
        // Nothing landed beside the output folder or above it.
        EXPECT_FALSE(test::exists(base.file("nest/escaped.txt"))) << c.what;
        EXPECT_FALSE(test::exists(base.file("escaped.txt"))) << c.what;
        EXPECT_FALSE(test::exists(base.file("nest/x.txt"))) << c.what;
        EXPECT_FALSE(test::exists(abs)) << c.what;
    }
}

// Both roads of the no-follow writes: the kernel's one-call resolution and
// the step-by-step walk of kernels without it.
class ApkMembersNoFollow : public ApkMembers, public testing::WithParamInterface<bool>
{
protected:
    // With the parameter true, the platform acts as if the kernel cannot resolve paths beneath a
    // folder in one call, forcing the step-by-step walk. TearDown restores the default for the
    // other tests.
    void SetUp() override { Platform::Testing::SetResolveBeneathUnsupported(GetParam()); }
    void TearDown() override { Platform::Testing::SetResolveBeneathUnsupported(false); }
};

// Names each instance after the road it forces: OneCall for false and StepByStep for true.
INSTANTIATE_TEST_SUITE_P(Roads, ApkMembersNoFollow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("StepByStep") : std::string("OneCall");
                         });

TEST_P(ApkMembersNoFollow, SymbolicLinksInTheOutputFolderAreNotFollowed)
{
    test::TempDir outside;
    test::write_file(outside.file("victim.txt"), "keep me");

    test::ApkTree t;
    t.add_file("linkdir/x.txt", "through a folder link");
    t.add_file("victim.txt", "overwritten through a file link");
    ApkFile apk;
    load(apk, t.layout());

    // Before extracting, the output folder gets a link to a folder outside it at linkdir and a
    // link to an outside file at victim.txt.
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0777), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("out/linkdir").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("victim.txt").c_str(), dir.file("out/victim.txt").c_str()), 0);

    // victim.txt comes first in the table: the link in its place is refused.
    Output o;
    // The first run stops at the file link, and the outside file keeps its bytes.
    EXPECT_FALSE(extract(apk, &o));
    EXPECT_NE(o.err.find("Cannot open for overwrite/create, the file \"" + dir.file("out/victim.txt")), std::string::npos)
        << o.err;
    EXPECT_EQ(test::read_file(outside.file("victim.txt")), "keep me");

    // Then the folder link on the way to linkdir/x.txt.
    ASSERT_EQ(unlink(dir.file("out/victim.txt").c_str()), 0);
    // With the file link gone, victim.txt is written as a regular file inside out, and the run
    // then stops at the folder link before anything lands outside.
    EXPECT_FALSE(extract(apk, &o));
    EXPECT_NE(o.err.find("Cannot open for overwrite/create, the file \"" + dir.file("out/linkdir/x.txt")),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(test::exists(outside.file("x.txt")));
    EXPECT_EQ(test::read_file(dir.file("out/victim.txt")), "overwritten through a file link");

    // Once the folder link is gone too, linkdir is created as a real folder and the whole
    // extraction succeeds.
    ASSERT_EQ(unlink(dir.file("out/linkdir").c_str()), 0);
    EXPECT_TRUE(extract(apk, &o)) << o.err;
    EXPECT_EQ(test::read_file(dir.file("out/linkdir/x.txt")), "through a folder link");
    EXPECT_EQ(test::read_file(outside.file("victim.txt")), "keep me");
}
