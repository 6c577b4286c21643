// Writing archives: the written layout, replaced members, per-entry
// positions, the size limits, and saves that fail part-way without losing
// the previous file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ApkFile.h"
#include "FileStream.h"
#include "apk_member.h"
#include "apk_writer.h"
#include "platform.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Every message SaveToFile prints begins with this signature prefix; the cases compare either the
// whole message or only its start against it.
const std::string SAVE = "virtual bool ApkFile::SaveToFile(const string&, bool, bool): ";

// The shared sample with a root name and a second sub-archive.
test::ApkTree sample_tree()
{
    // The shared sample gets a root name, which the Replace paths below start with ("root/..."),
    // and a second sub-archive, so index 1 of the sub-archive tables exists for the failed-load
    // cases.
    test::ApkTree t = test::sample_tree();
    t.set_root_name("root");
    t.add_sub_file("other.apk", "z.bin", std::string(40, 'z'));
    return t;
}

// The names of a folder's entries, without the run's log.
std::vector<std::string> listing(const std::string &folder)
{
    // Returns an empty list when the folder cannot be opened, since the loop only runs while d is
    // set. The list is sorted so comparisons do not depend on readdir's order. The dot entries and
    // log.txt are skipped, so a leftover temporary file is the only thing that can make a listing
    // longer.
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    while (d)
    {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        std::string n = e->d_name;
        if (n != "." && n != ".." && n != "log.txt")
            names.push_back(n);
    }
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class ApkSave : public test::InTempDir
{
protected:
    // Resets both failure counters, so a failure that was armed but never used cannot spill into
    // the next test.
    void TearDown() override
    {
        Platform::Testing::FailNextRenames(0);
        Platform::Testing::FailNextCloses(0);
    }

    // Writes the image to disk and loads it verbosely. Stderr is captured and shown only when the
    // load fails, which keeps passing runs quiet.
    void load(ApkFile &apk, const std::string &image, const std::string &name = "a.apk")
    {
        test::write_file(name, image);
        CaptureStderr();
        bool ok = apk.LoadFromFile(name, true);
        std::string err = GetCapturedStderr();
        ASSERT_TRUE(ok) << err;
    }

    // The third argument of SaveToFile is build_path; MissingFolderNeedsBuildPath shows that it
    // decides whether missing folders on the way to the target are created. Any captured message
    // is handed back through err when that pointer is set.
    bool save(ApkFile &apk, const std::string &path, std::string *err = nullptr, bool build_path = false)
    {
        CaptureStderr();
        bool ok = apk.SaveToFile(path, true, build_path);
        std::string e = GetCapturedStderr();
        if (err)
            *err = e;
        return ok;
    }

    // Reads a written archive with the test-side reader.
    test::ApkLayout read_back(const std::string &path)
    {
        // Uses EXPECT rather than ASSERT, so a file the test-side reader rejects is reported and
        // the caller still gets whatever layout was filled in.
        test::ApkLayout layout;
        std::string why;
        EXPECT_TRUE(test::read_apk(test::read_file(path), &layout, &why)) << path << ": " << why;
        return layout;
    }
};

} // namespace

// Each case must survive a full round trip: load, save, compare the bytes, then reload.
TEST_F(ApkSave, UnchangedSaveGivesTheSameBytes)
{
    // The fixtures' writer lays archives out as the program writes them, so
    // an archive without repeated names comes back byte for byte; also one
    // without members, one without sub-archives and one of a bare root.
    test::ApkTree only_subs;
    only_subs.add_sub_file("s", "a", "1");
    test::ApkTree no_subs;
    no_subs.add_file("a/b.txt", "b");
    // The true marks the member as compressed, as in the replacement test below. 700 repeated
    // bytes gives the compressor something to shrink.
    no_subs.add_file("c.txt", std::string(700, 'c'), true);
    test::ApkTree bare;
    const std::pair<const char *, test::ApkLayout> cases[] = {
        {"every kind of entry", sample_tree().layout()},
        {"no members", only_subs.layout()},
        {"no sub-archives", no_subs.layout()},
        {"a bare root", bare.layout()},
    };
    // Each case starts from a fresh ApkFile, so nothing carries over from the case before it.
    for (const auto &c : cases)
    {
        const std::string image = test::build_apk(c.second);
        ApkFile apk;
        load(apk, image);
        std::string err;
        ASSERT_TRUE(save(apk, "b.apk", &err)) << c.first << ": " << err;
        EXPECT_EQ(err, "") << c.first;
        // The two images are compared inside EXPECT_TRUE, so a mismatch does not print both binary
        // images.
        EXPECT_TRUE(test::read_file("b.apk") == image) << c.first;
        read_back("b.apk");

        // The archive now describes the new file.
        EXPECT_TRUE(apk.HasStream()) << c.first;
        ApkFile again;
        load(again, test::read_file("b.apk"), "c.apk");
        EXPECT_TRUE(apk == again) << c.first;
    }
}

TEST_F(ApkSave, NoMembersMeansNoDataStart)
{
    test::ApkTree t;
    t.add_dir("only/dirs");
    t.add_sub_file("s", "a", "1");
    ApkFile apk;
    load(apk, test::build_apk(t.layout()));
    ASSERT_TRUE(save(apk, "b.apk"));
    // Only directories and a sub-archive are present, so no member has bytes in the main data
    // area. The 32-bit header field at offset 40 must then be zero.
    EXPECT_EQ(test::get32(test::read_file("b.apk"), 40), 0u);
}

TEST_F(ApkSave, RepeatedNamesPointAtTheirLastCopy)
{
    // Two directories hold a member named x.txt each; the main list keeps
    // both copies, and every record names the last one.
    test::ApkTree t;
    t.add_file("a/x.txt", "first");
    t.add_file("b/x.txt", "second");
    test::ApkLayout layout = t.layout();
    // Collects every index of x.txt in the name table. Exactly two are expected, which shows the
    // fixtures' layout keeps one name per entry instead of merging duplicates.
    std::vector<size_t> copies;
    for (size_t i = 0; i < layout.names.size(); i++)
    {
        if (layout.names[i] == "x.txt")
            copies.push_back(i);
    }
    ASSERT_EQ(copies.size(), 2u);

    ApkFile apk;
    load(apk, test::build_apk(layout));
    ASSERT_TRUE(save(apk, "b.apk"));
    test::ApkLayout back = read_back("b.apk");
    EXPECT_EQ(back.names, layout.names);
    std::vector<std::string> data;
    for (const test::ApkLayoutEntry &e : back.entries)
    {
        if (back.names[e.name_idx] == "x.txt")
        {
            // Every record named x.txt must point at the later copy, copies.back(). Even so, the
            // data of the two records stays apart and keeps its order.
            EXPECT_EQ(e.name_idx, copies.back());
            data.push_back(e.data);
        }
    }
    EXPECT_EQ(data, (std::vector<std::string>{"first", "second"}));

    // A lookup by full path still finds the first directory's member, even though its record now
    // names the second copy.
    EXPECT_EQ(test::member_text(apk, "a/x.txt"), "first");
}

TEST_F(ApkSave, ReplacedMembersAreWrittenFromTheirNewBytes)
{
    test::ApkTree t = sample_tree();
    ApkFile apk;
    load(apk, test::build_apk(t.layout()));

    const std::string gop(5000, 'G');
    // Main-archive members are addressed with the root name as a prefix, and sub-archive members
    // with "name.apk:". The gop replacement is 5000 bytes and the y.txt replacement is zero bytes,
    // so both a large compressed write and an empty member are covered.
    ASSERT_TRUE(apk.Replace("root/script/a.asb", (const uint8_t *)"new asb", 7));
    ASSERT_TRUE(apk.Replace("root/script/b.gop", (const uint8_t *)gop.data(), gop.size()));
    ASSERT_TRUE(apk.Replace("sub.apk:path/x.lua", (const uint8_t *)"print(2)", 8));
    ASSERT_TRUE(apk.Replace("sub.apk:y.txt", (const uint8_t *)"", 0));
    std::string err;
    ASSERT_TRUE(save(apk, "b.apk", &err)) << err;

    // What the fixtures' writer makes of the same archive with the new
    // bytes, compressed at level 9 where the member is compressed.
    test::ApkTree expect;
    expect.set_root_name("root");
    expect.add_file("script/a.asb", "new asb");
    expect.add_file("script/b.gop", gop, true);
    expect.add_dir("empty");
    expect.add_file("top.txt", "top", false, 1);
    expect.add_sub_file("sub.apk", "path/x.lua", "print(2)", true);
    expect.add_sub_file("sub.apk", "y.txt", "");
    expect.add_sub("sub.apk", 7);
    expect.add_sub_file("other.apk", "z.bin", std::string(40, 'z'));
    EXPECT_TRUE(test::read_file("b.apk") == test::build_apk(expect.layout()));

    // Reloaded: the replacements are gone, the new bytes come from the file.
    for (const FileEntry &e : apk.GetFiles())
        EXPECT_EQ(e.new_data, nullptr);
    EXPECT_EQ(test::member_text(apk, "root/script/b.gop"), gop);
    EXPECT_EQ(test::member_text(apk, "sub.apk:/path/x.lua"), "print(2)");
}

TEST_F(ApkSave, MembersWithTheSamePathKeepTheirOwnData)
{
    // Two entries of one folder with one name: each keeps its own bytes.
    test::ApkLayout layout;
    // Two name-table slots hold the same text, and the root lists both entries as its children.
    // The entries have one path but different name indices.
    layout.names = {"", "twin", "twin"};
    test::ApkLayoutEntry root;
    root.attributes = 1;
    root.first_child = 1;
    root.child_count = 2;
    test::ApkLayoutEntry first;
    first.name_idx = 1;
    first.data = "first twin";
    first.size = first.data.size();
    // Copied from first, so the twins differ only in name index, data and size.
    test::ApkLayoutEntry second = first;
    second.name_idx = 2;
    second.data = "second";
    second.size = second.data.size();
    layout.entries = {root, first, second};

    ApkFile apk;
    load(apk, test::build_apk(layout));
    ASSERT_TRUE(save(apk, "b.apk"));
    test::ApkLayout back = read_back("b.apk");
    ASSERT_EQ(back.entries.size(), 3u);
    EXPECT_EQ(back.entries[1].data, "first twin");
    EXPECT_EQ(back.entries[2].data, "second");
}

TEST_F(ApkSave, SavingOntoTheLoadedFile)
{
    ApkFile apk;
    load(apk, test::build_apk(sample_tree().layout()));
    ASSERT_TRUE(apk.Replace("root/top.txt", (const uint8_t *)"changed", 7));
    std::string err;
    // The target is the file the archive was loaded from. Its old bytes are still the source while
    // the new file is being written, and the listing then shows that no temporary file is left
    // over.
    ASSERT_TRUE(save(apk, "a.apk", &err)) << err;
    test::ApkLayout back = read_back("a.apk");
    bool found = false;
    for (const test::ApkLayoutEntry &e : back.entries)
        found = found || e.data == "changed";
    EXPECT_TRUE(found);
    EXPECT_EQ(listing("."), (std::vector<std::string>{"a.apk"}));

    // Saved again from the reloaded file.
    ASSERT_TRUE(save(apk, "a.apk", &err)) << err;
    read_back("a.apk");
}

TEST_F(ApkSave, MissingFolderNeedsBuildPath)
{
    ApkFile apk;
    load(apk, test::build_apk(sample_tree().layout()));
    std::string err;
    // Without build_path, the temporary file next to the target cannot be opened; rfind(..., 0) ==
    // 0 checks the message's prefix. The failed attempt must not create the out folder.
    EXPECT_FALSE(save(apk, "out/data/b.apk", &err, false));
    EXPECT_EQ(err.rfind("Cannot open for overwrite/create, the file \"out/data/b.apk.tmp", 0), 0u) << err;
    EXPECT_FALSE(test::exists("out"));

    // With build_path both missing folders are created. Afterwards the target is the only thing in
    // the innermost folder.
    ASSERT_TRUE(save(apk, "out/data/b.apk", &err, true)) << err;
    read_back("out/data/b.apk");
    EXPECT_EQ(listing("out/data"), std::vector<std::string>{"b.apk"});
}

TEST_F(ApkSave, FailedSavesLeaveTheTargetAndTheArchive)
{
    const std::string old_target = "previous archive bytes";
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string err;
    };
    // Each case arms one injected failure at a different stage of the save. The message expected
    // after a failed close is the same open-failure text used for a missing folder.
    const Case cases[] = {
        {"the rename fails", [] { Platform::Testing::FailNextRenames(1); },
         SAVE + "failed to rename temporary file.\n"},
        {"closing the new file fails", [] { Platform::Testing::FailNextCloses(1); },
         "Cannot open for overwrite/create, the file \"t/b.apk.tmp"},
    };
    for (const Case &c : cases)
    {
        // Rewritten on every pass, because the retry at the end of the previous pass replaced it.
        test::write_file("t/b.apk", old_target);
        ApkFile apk;
        load(apk, test::build_apk(sample_tree().layout()));
        ASSERT_TRUE(apk.Replace("root/top.txt", (const uint8_t *)"replaced", 8));

        // Arms the failure just before the save, so the load and Replace above are not affected by
        // it.
        c.arrange();
        std::string err;
        EXPECT_FALSE(save(apk, "t/b.apk", &err)) << c.what;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.what << ": " << err;
        // The old target must keep its bytes, and no temporary file may remain beside it.
        EXPECT_EQ(test::read_file("t/b.apk"), old_target) << c.what;
        EXPECT_EQ(listing("t"), std::vector<std::string>{"b.apk"}) << c.what;

        // Still loaded with its replacement: the save can be tried again.
        EXPECT_EQ(test::member_text(apk, "root/top.txt"), "replaced") << c.what;
        // The injected failure was armed for a single call, so this retry goes through with the
        // replacement still in memory.
        ASSERT_TRUE(save(apk, "t/b.apk", &err)) << c.what << ": " << err;
        read_back("t/b.apk");
    }
}

TEST_F(ApkSave, TargetFolderThatIsAFileFails)
{
    test::write_file("plain", "not a folder");
    ApkFile apk;
    load(apk, test::build_apk(sample_tree().layout()));
    std::string err;
    // build_path cannot turn an existing plain file into a folder. The save fails at the temporary
    // file, and the file is left as it was.
    EXPECT_FALSE(save(apk, "plain/b.apk", &err, true));
    EXPECT_EQ(err.rfind("Cannot open for overwrite/create, the file \"plain/b.apk.tmp", 0), 0u) << err;
    EXPECT_EQ(test::read_file("plain"), "not a folder");
    EXPECT_TRUE(apk.HasStream());
}

TEST_F(ApkSave, UnwritableFolderLeavesTheTarget)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    test::write_file("ro/b.apk", "old");
    ApkFile apk;
    load(apk, test::build_apk(sample_tree().layout()));
    // The folder is made read-only, so the temporary file cannot be created there, while the old
    // target remains readable.
    ASSERT_EQ(chmod("ro", 0555), 0);
    std::string err;
    EXPECT_FALSE(save(apk, "ro/b.apk", &err));
    // Permissions are restored right after the save and before any check, so the test never leaves
    // a read-only folder behind.
    chmod("ro", 0755);
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    EXPECT_EQ(test::read_file("ro/b.apk"), "old");
    EXPECT_TRUE(apk.HasStream());
}

TEST_F(ApkSave, UnreadableMemberFailsWithoutTouchingTheTarget)
{
    test::ApkTree t;
    t.add_file("a.txt", "aaaa");
    test::ApkImageInfo info;
    std::string image = test::build_apk(t.layout(), &info);
    // Record 1 belongs to a.txt, because record 0 is the root. Offset 24 within the record holds
    // the size, as the sizes test below also uses. The load still succeeds with the wrong size;
    // the save is what fails.
    test::put64(image, info.toc_records[1] + 24, 100000);    // size far past the end
    ApkFile apk;
    load(apk, image);
    test::write_file("b.apk", "old");
    std::string err;
    EXPECT_FALSE(save(apk, "b.apk", &err));
    EXPECT_EQ(err, SAVE + "Cannot read the stored bytes of a.txt from the loaded archive.\n");
    EXPECT_EQ(test::read_file("b.apk"), "old");
    // The failure comes before the target is touched. Only the source and the old target are
    // listed, so no temporary file was left.
    EXPECT_EQ(listing("."), (std::vector<std::string>{"a.apk", "b.apk"}));
}

TEST_F(ApkSave, MemberCutOffAfterTheLoadIsReportedAsUnreadable)
{
    // The loaded file loses its end after the load: the member whose bytes
    // lay there cannot be read back while the new archive is written.
    test::ApkTree t;
    t.add_file("a.txt", "aaaa");
    // Large enough that no buffered read of the load still holds them.
    t.add_file("dir/b.txt", std::string(200000, 'b'));
    t.add_sub_file("sub.apk", "in/c.txt", std::string(200000, 'c'));
    const test::ApkLayout layout = t.layout();
    test::ApkImageInfo info;
    const std::string image = test::build_apk(layout, &info);
    // Index 0 is the root, so b staying 0 means b.txt was not found.
    size_t b = 0;
    for (size_t i = 0; i < layout.entries.size(); i++)
        if (layout.names[layout.entries[i].name_idx] == "b.txt")
            b = i;
    ASSERT_NE(b, 0u);
    struct Case
    {
        const char *what;
        uint64_t cut_at;
        std::string member;
    };
    // One cut falls 100 bytes into b.txt's data in the main area. The other falls one byte into
    // the first member's data of the first sub-archive. The error has to name the member that
    // spans each cut, with the sub-archive prefix where it applies.
    const Case cases[] = {
        {"a member of the archive's own table", info.member_data[b] + 100, "dir/b.txt"},
        {"a member of a sub-archive", info.sub_data[0][0] + 1, "sub.apk:/in/c.txt"},
    };
    for (const Case &c : cases)
    {
        ApkFile apk;
        load(apk, image);
        // Truncating after the load leaves the object's records unchanged while removing the bytes
        // they point at.
        ASSERT_EQ(truncate("a.apk", (off_t)c.cut_at), 0) << c.what;
        test::write_file("b.apk", "old");
        std::string err;
        EXPECT_FALSE(save(apk, "b.apk", &err)) << c.what;
        EXPECT_EQ(err, SAVE + "Cannot read the stored bytes of " + c.member + " from the loaded archive.\n")
            << c.what;
        EXPECT_EQ(test::read_file("b.apk"), "old") << c.what;
        EXPECT_EQ(listing("."), (std::vector<std::string>{"a.apk", "b.apk"})) << c.what;
    }
}

TEST_F(ApkSave, SizesPastThirtyTwoBitsAreRefused)
{
    // Only the records claim these sizes; the save refuses before it reads
    // or writes anything.
    test::ApkTree t;
    t.add_file("big.bin", "x");
    t.add_file("half1.bin", "y");
    t.add_file("half2.bin", "z");
    t.add_sub_file("sub.apk", "huge.bin", "w");
    test::ApkImageInfo info;
    const std::string image = test::build_apk(t.layout(), &info);
    struct Case
    {
        const char *what;
        std::function<void(std::string &)> damage;
        std::string err;
    };
    // 1 << 32 is 0x100000000, one more than the largest 32-bit value. 0xC0000000 + 0x50000000 =
    // 0x110000000: each size fits on its own, but where the second member would end does not. Only
    // the message's start is checked there, because the exact total depends on the layout. In
    // sub-archive records the size sits at offset 16, and 1 << 33 is 0x200000000. 0xFFFFFFF0 fits
    // in 32 bits, but with the rest of its sub-archive it goes past the limit.
    const Case cases[] = {
        {"a member of 4 GiB", [&](std::string &i) { test::put64(i, info.toc_records[1] + 24, 1ULL << 32); },
         SAVE + "Member big.bin is 0x100000000 bytes, more than a 32-bit field can hold.\n"},
        {"members that end past 4 GiB",
         [&](std::string &i) {
             test::put64(i, info.toc_records[2] + 24, 0xC0000000ULL);
             test::put64(i, info.toc_records[3] + 24, 0x50000000ULL);
         },
         SAVE + "The archive would be 0x"},
        {"a sub-archive member of 4 GiB",
         [&](std::string &i) { test::put64(i, info.sub_records[0][0] + 16, 1ULL << 33); },
         SAVE + "Member sub.apk:/huge.bin is 0x200000000 bytes, more than a 32-bit field can hold.\n"},
        {"a sub-archive past 4 GiB",
         [&](std::string &i) { test::put64(i, info.sub_records[0][0] + 16, 0xFFFFFFF0ULL); },
         SAVE + "Sub-archive sub.apk would be 0x"},
    };
    for (const Case &c : cases)
    {
        // Each case damages its own copy, so the cases do not affect one another.
        std::string damaged = image;
        c.damage(damaged);
        ApkFile apk;
        // The load accepts these sizes, because the records alone claim them and no bytes are
        // read.
        load(apk, damaged);
        test::write_file("b.apk", "old");
        std::string err;
        EXPECT_FALSE(save(apk, "b.apk", &err)) << c.what;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.what << ": " << err;
        EXPECT_EQ(test::read_file("b.apk"), "old") << c.what;
        EXPECT_EQ(listing("."), (std::vector<std::string>{"a.apk", "b.apk"})) << c.what;
    }
}

TEST_F(ApkSave, WithoutAnArchiveNothingIsWritten)
{
    ApkFile apk;
    // A default-constructed archive has nothing to save, and no file may appear.
    EXPECT_FALSE(save(apk, "b.apk"));
    EXPECT_FALSE(test::exists("b.apk"));
}

TEST_F(ApkSave, NothingIsWrittenAfterAFailedLoad)
{
    // A good archive is loaded first, then a load fails at one of its
    // stages; the save must refuse before it writes anything.
    test::ApkImageInfo info;
    const std::string intact = test::build_apk(sample_tree().layout(), &info);
    const std::string NOT_LOADED = SAVE + "The archive is not loaded; nothing is saved.\n";
    struct Case
    {
        const char *what;
        bool load_first;
        // When damage is null and load_first is set, the second load is pointed at missing.apk,
        // which was never written.
        std::function<void(std::string &)> damage;      // null: a file that does not exist
    };
    const Case cases[] = {
        {"never loaded", false, nullptr},
        {"the file cannot be opened", true, nullptr},
        {"file shorter than ENDILTLE", true, [](std::string &i) { i.resize(10); }},
        {"PACKHEDR signature", true, [](std::string &i) { i[16] = 'x'; }},
        {"PACKTOC size past the end", true, [](std::string &i) { test::put32(i, 72, 0x7FFFFFF0); }},
        {"main GENESTRT signature", true, [&](std::string &i) { i[info.strt_pos] = 'x'; }},
        {"TOC name index", true, [&](std::string &i) { test::put32(i, info.toc_records[2] + 4, 99); }},
        {"entry 0 not a directory", true, [](std::string &i) { test::put32(i, 96, 0); }},
        {"FSLS name index", true, [&](std::string &i) { test::put32(i, info.fsls_records[0], 99); }},
        {"PACKFSHD signature", true, [&](std::string &i) { i[info.sub_start[0] + 16] = 'x'; }},
        {"second sub-archive cut short", true, [&](std::string &i) { i.resize(info.sub_start[1] + 8); }},
    };
    for (const Case &c : cases)
    {
        ApkFile apk;
        if (c.load_first)
        {
            // A good archive is loaded first, so the refusal below must come from the failed
            // reload and not from never having loaded.
            load(apk, intact);
            if (c.damage)
            {
                std::string damaged = intact;
                c.damage(damaged);
                test::write_file("bad.apk", damaged);
            }
            CaptureStderr();
            bool loaded = apk.LoadFromFile(c.damage ? "bad.apk" : "missing.apk", true);
            GetCapturedStderr();
            ASSERT_FALSE(loaded) << c.what;
        }

        test::write_file("b.apk", "old");
        // Taken after b.apk is written, so the comparison below catches any temporary or new file
        // the save might leave.
        const std::vector<std::string> before = listing(".");
        std::string err;
        EXPECT_FALSE(save(apk, "b.apk", &err)) << c.what;
        EXPECT_EQ(err, NOT_LOADED) << c.what;
        EXPECT_EQ(test::read_file("b.apk"), "old") << c.what;
        EXPECT_EQ(listing("."), before) << c.what;

        // Quiet saves refuse as well, without a word.
        EXPECT_FALSE(apk.SaveToFile("b.apk", false, false)) << c.what;
        EXPECT_EQ(test::read_file("b.apk"), "old") << c.what;
        EXPECT_EQ(listing("."), before) << c.what;
    }
}

TEST_F(ApkSave, NoSubArchiveIsWrittenAfterAFailedLoad)
{
    ApkFile apk;
    load(apk, test::build_apk(sample_tree().layout()));
    // The sub-archive descriptor is copied while the load is good. After the failed reload it
    // still describes a sub-archive, but WriteFshd must refuse it.
    const Fshd sub = apk.GetFshds()[0];
    std::string damaged = test::build_apk(sample_tree().layout());
    damaged[16] = 'x';
    test::write_file("bad.apk", damaged);
    CaptureStderr();
    ASSERT_FALSE(apk.LoadFromFile("bad.apk", true));
    GetCapturedStderr();

    // CreateTemp's second argument is the number of random letters added to the prefix, as the
    // naming test below checks.
    FileStream out("w+b");
    std::string name;
    ASSERT_TRUE(out.CreateTemp("sub.", 5, &name));
    CaptureStderr();
    EXPECT_FALSE(apk.WriteFshd(&out, sub));
    EXPECT_EQ(GetCapturedStderr(),
              "bool ApkFile::WriteFshd(FileStream*, const Fshd&): The archive is not loaded; nothing is saved.\n");
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST_F(ApkSave, SubArchiveWrittenOnItsOwnWithItsDigest)
{
    test::ApkTree t = sample_tree();
    test::ApkImageInfo info;
    const std::string image = test::build_apk(t.layout(), &info);
    ApkFile apk;
    load(apk, image);

    FileStream out("w+b");
    std::string name;
    ASSERT_TRUE(out.CreateTemp("sub.", 5, &name));
    // At a multiple of 2048, as in an archive.
    std::string lead(2048, '\0');
    ASSERT_TRUE(out.Write(lead.data(), lead.size()));
    uint8_t md5[16];
    // Writes the first sub-archive after the 2048-byte lead and fills md5 with its digest.
    ASSERT_TRUE(apk.WriteFshd(&out, apk.GetFshds()[0], md5));
    // The stream position shows that exactly the sub-archive's recorded length was written.
    EXPECT_EQ(out.Tell(), 2048 + info.sub_length[0]);
    ASSERT_TRUE(out.Close());
    std::string written = test::read_file(name).substr(2048);
    EXPECT_TRUE(written == image.substr(info.sub_start[0], info.sub_length[0]));
    // The digest must equal the 16 bytes stored at offset 24 of the sub-archive's FSLS record in
    // the source image.
    EXPECT_EQ(std::string((const char *)md5, 16), image.substr(info.fsls_records[0] + 24, 16));
}

TEST_F(ApkSave, TemporaryNamesAreFreshAndClaimedExclusively)
{
    FileStream a("w+b"), b("w+b");
    std::string na, nb;
    ASSERT_TRUE(a.CreateTemp("data.apk.tmp", 5, &na));
    ASSERT_TRUE(b.CreateTemp("data.apk.tmp", 5, &nb));
    EXPECT_NE(na, nb);
    for (const std::string &n : {na, nb})
    {
        // 12 prefix characters plus 5 random letters gives 17. Each suffix character must be an
        // ASCII letter.
        ASSERT_EQ(n.size(), 17u) << n;
        EXPECT_EQ(n.substr(0, 12), "data.apk.tmp");
        for (char c : n.substr(12))
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << n;
        EXPECT_TRUE(test::exists(n));
    }
    // A link in the way is never followed: the name is simply taken.
    ASSERT_EQ(symlink("elsewhere", "link"), 0);
    FileStream c("w+b");
    std::string nc;
    // The call fails instead of following the link, so the file the link points at is never
    // created.
    EXPECT_FALSE(c.CreateTemp("link", 0, &nc));
    EXPECT_FALSE(test::exists("elsewhere"));
}
