// Loading package archives: tables, paths, sub-archives, warnings and every
// failure of a damaged archive.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>

#include "ApkFile.h"
#include "UtilsCrypto.h"
#include "apk_writer.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

const std::string LOAD = "virtual bool ApkFile::LoadFromFile(const string&, bool): ";
const std::string FSHD = "bool ApkFile::ReadFshd(const FSLSEntry&, Fshd&, bool): ";
const std::string PATH = "bool ApkFile::BuildPath(size_t, const string&, std::vector<bool>&): ";
const std::string STRINGS = "bool ApkFile::ReadStrings(uint64_t, std::vector<std::basic_string<char> >&, bool): ";

class ApkLoad : public test::InTempDir
{
protected:

    bool load(ApkFile &apk, const std::string &image, std::string *err = nullptr, bool show_error = true)
    {
        test::write_file(dir.file("a.apk"), image);
        CaptureStderr();
        bool ok = apk.LoadFromFile(dir.file("a.apk"), show_error);
        std::string e = GetCapturedStderr();
        if (err)
            *err = e;
        return ok;
    }
};

test::ApkTree sample_tree()
{
    return test::sample_tree();
}

// The image of the layout cut short after its first sub-archive, with every
// sub-archive record pointing at that one: records that claim the same bytes
// over and over.
std::string subs_sharing_the_first(const test::ApkLayout &layout)
{
    test::ApkImageInfo info;
    std::string image = test::build_apk(layout, &info);
    image.resize(info.sub_start[0] + info.sub_length[0]);
    for (uint64_t rec : info.fsls_records)
        test::put64(image, rec + 8, info.sub_start[0]);
    return image;
}

size_t open_fds()
{
    size_t n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

} // namespace

TEST_F(ApkLoad, IntactArchiveFillsEveryTable)
{
    test::ApkLayout layout = sample_tree().layout();
    test::ApkImageInfo info;
    std::string image = test::build_apk(layout, &info);

    ApkFile apk;
    std::string err;
    ASSERT_TRUE(load(apk, image, &err)) << err;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(apk.HasStream());
    EXPECT_EQ(apk.GetHeaderTag(), layout.header_tag);
    EXPECT_EQ(std::string((const char *)apk.GetHeaderIdent(), 16), std::string((const char *)layout.header_ident, 16));
    EXPECT_EQ(apk.GetFslsOffset(), info.fsls_pos);
    EXPECT_EQ(apk.GetNames(), layout.names);

    // Breadth-first: root, empty, script, top.txt, script/a.asb, script/b.gop.
    const std::vector<FileEntry> &f = apk.GetFiles();
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0].attributes, 1u);
    EXPECT_EQ(f[0].path, "");
    EXPECT_EQ(f[0].first_child, 1u);
    EXPECT_EQ(f[0].child_count, 3u);

    std::vector<std::string> paths;
    for (const FileEntry &e : f)
        paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"", "script", "empty", "top.txt", "script/a.asb", "script/b.gop"}));

    EXPECT_EQ(f[3].name, "top.txt");
    EXPECT_EQ(f[3].pack_idx, 1u);
    EXPECT_EQ(f[3].attributes, 0u);
    EXPECT_EQ(f[3].offset, info.member_data[3]);
    EXPECT_EQ(f[3].size, 3u);
    EXPECT_EQ(f[3].compressed_size, 0u);
    EXPECT_EQ(f[5].attributes, 0x200u);
    EXPECT_EQ(f[5].size, 3000u);
    EXPECT_EQ(f[5].compressed_size, layout.entries[5].data.size());
    EXPECT_EQ(f[5].new_data, nullptr);

    const std::vector<Fshd> &s = apk.GetFshds();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, "sub.apk");
    EXPECT_EQ(s[0].pack_idx, 7u);
    EXPECT_EQ(s[0].names, (std::vector<std::string>{"path/x.lua", "y.txt"}));
    ASSERT_EQ(s[0].files.size(), 2u);
    EXPECT_EQ(s[0].files[0].path, "path/x.lua");
    EXPECT_EQ(s[0].files[0].name, "x.lua");
    EXPECT_EQ(s[0].files[0].attributes, 0x200u);
    EXPECT_EQ(s[0].files[0].offset, info.sub_data[0][0]);
    EXPECT_EQ(s[0].files[0].size, 8u);
    EXPECT_EQ(s[0].files[1].attributes, 0u);
    EXPECT_EQ(s[0].files[1].offset, info.sub_data[0][1]);
    EXPECT_EQ(s[0].files[1].pack_idx, 0u);
}

TEST_F(ApkLoad, RootNameIsTheParentOfItsChildren)
{
    test::ApkTree t;
    t.set_root_name("root");
    t.add_file("script/a.txt", "x");
    ApkFile apk;
    ASSERT_TRUE(load(apk, test::build_apk(t.layout())));
    const std::vector<FileEntry> &f = apk.GetFiles();
    EXPECT_EQ(f[0].path, "");
    EXPECT_EQ(f[1].path, "root/script");
    EXPECT_EQ(f[2].path, "root/script/a.txt");
}

TEST_F(ApkLoad, ChildRanges)
{
    // Entries: 0 root, 1 dir, 2 member, 3 member.
    auto layout = [](uint32_t root_first, uint32_t root_count, uint32_t dir_first, uint32_t dir_count) {
        test::ApkLayout l;
        l.names = {"", "d", "m2", "m3"};
        l.entries.resize(4);
        for (uint32_t i = 0; i < 4; i++)
            l.entries[i].name_idx = i;
        l.entries[0].attributes = 1;
        l.entries[0].first_child = root_first;
        l.entries[0].child_count = root_count;
        l.entries[1].attributes = 1;
        l.entries[1].first_child = dir_first;
        l.entries[1].child_count = dir_count;
        return l;
    };

    struct Case
    {
        const char *what;
        test::ApkLayout l;
        bool ok;
        std::vector<std::string> paths;
        std::string err;
    };
    const Case cases[] = {
        {"range ending at the table's end", layout(1, 3, 0, 0), true, {"", "d", "m2", "m3"}, ""},
        {"directory without children", layout(1, 1, 2, 0), true, {"", "d", "", ""}, ""},
        // The root lists the members again after the directory has.
        {"a member listed twice takes the later path", layout(1, 3, 2, 2), true, {"", "d", "m2", "m3"}, ""},
        {"cycles back to the root and itself", layout(1, 1, 0, 4), true, {"", "d", "d/m2", "d/m3"}, ""},
        {"a count that wraps past 32 bits", layout(1, 1, 2, 0xFFFFFFFF), true, {"", "d", "", ""}, ""},
        {"range one beyond the table", layout(1, 4, 0, 0), false, {},
         PATH + "Index out of bounds (0x4/0x4).\n" + LOAD + "Failed to create paths.\n"},
        {"range beyond the table in a sub-directory", layout(1, 1, 3, 2), false, {},
         PATH + "Index out of bounds (0x4/0x4).\n" + LOAD + "Failed to create paths.\n"},
    };
    for (const Case &c : cases)
    {
        ApkFile apk;
        std::string err;
        EXPECT_EQ(load(apk, test::build_apk(c.l), &err), c.ok) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        if (!c.ok)
            continue;
        std::vector<std::string> paths;
        for (const FileEntry &e : apk.GetFiles())
            paths.push_back(e.path);
        EXPECT_EQ(paths, c.paths) << c.what;
    }
}

TEST_F(ApkLoad, WarningsLoadAnyway)
{
    test::ApkTree t = sample_tree();
    test::ApkLayout l = t.layout();
    l.entries[3].attributes = 0x100;
    l.subs[0].members[1].flags = 3;

    ApkFile apk;
    std::string err;
    ASSERT_TRUE(load(apk, test::build_apk(l), &err, false));
    EXPECT_EQ(err, LOAD + "warning, unrecognized attribute 0x100.\n" + FSHD + "warning, flags != 2.\n");
    EXPECT_EQ(apk.GetFiles()[3].attributes, 0x100u);
    EXPECT_EQ(apk.GetFiles()[3].size, 3u);
    EXPECT_EQ(apk.GetFiles()[3].path, "top.txt");
}

TEST_F(ApkLoad, SubArchiveWithoutMembers)
{
    test::ApkTree t;
    t.add_file("a", "1");
    t.add_sub("empty.apk");
    ApkFile apk;
    ASSERT_TRUE(load(apk, test::build_apk(t.layout())));
    ASSERT_EQ(apk.GetFshds().size(), 1u);
    EXPECT_TRUE(apk.GetFshds()[0].files.empty());
    EXPECT_TRUE(apk.GetFshds()[0].names.empty());
}

// An archive whose TOC count is larger than its records: the records past
// the real ones read bytes whose name index fields are zero, until the file
// ends in the middle of a record.
static std::string toc_runs_off_the_end()
{
    std::string img(225, '\0');
    memcpy(&img[0], "ENDILTLE", 8);
    memcpy(&img[16], "PACKHEDR", 8);
    memcpy(&img[64], "PACKTOC ", 8);
    test::put32(img, 72, 64);           // PACKFSLS at 64 + 16 + 64 = 144
    test::put32(img, 84, 10);           // count
    test::put32(img, 96, 1);            // record 0: the root, no children
    memcpy(&img[144], "PACKFSLS", 8);
    test::put32(img, 152, 24);          // GENESTRT at 144 + 16 + 24 = 184
    memcpy(&img[184], "GENESTRT", 8);
    test::put32(img, 200, 1);           // one name
    test::put32(img, 208, 24);          // pool at 184 + 16 + 24 = 224, holding ""
    return img;
}

TEST_F(ApkLoad, DamagedArchivesFailWithTheirMessages)
{
    test::ApkLayout layout = sample_tree().layout();
    test::ApkImageInfo info;
    const std::string intact = test::build_apk(layout, &info);
    const uint64_t sub = info.sub_start[0];

    struct Case
    {
        const char *what;
        std::function<void(std::string &)> damage;
        std::string err;
    };
    const Case cases[] = {
        {"file shorter than ENDILTLE", [](std::string &i) { i.resize(10); }, ""},
        {"ENDILTLE signature", [](std::string &i) { i[3] = 'x'; }, LOAD + "Invalid ENDILTLE signature.\n"},
        {"PACKHEDR cut short", [](std::string &i) { i.resize(40); }, ""},
        {"PACKHEDR signature", [](std::string &i) { i[16] = 'x'; }, LOAD + "Invalid PACKHEDR signature.\n"},
        {"PACKTOC signature", [](std::string &i) { i[64] = 'x'; }, LOAD + "Invalid PACKTOC signature.\n"},
        {"PACKTOC size past the end", [](std::string &i) { test::put32(i, 72, 0x7FFFFFF0); },
         LOAD + "Early end of file.\n"},
        {"PACKFSLS signature", [&](std::string &i) { i[info.fsls_pos] = 'x'; }, LOAD + "Invalid PACKFSLS signature.\n"},
        {"main GENESTRT signature", [&](std::string &i) { i[info.strt_pos] = 'x'; },
         STRINGS + "Invalid GENESTRT signature.\n"},
        {"main name count past the end", [&](std::string &i) { test::put32(i, info.strt_pos + 16, 0xFFFFFFFF); },
         STRINGS + "Early end of file (3).\n"},
        {"main name offset past the end",
         [&](std::string &i) { test::put32(i, info.strt_pos + 32 + 4, 0x7FFFFFFF); },
         STRINGS + "Early end of file (4).\n"},
        {"main name running into the end of the file",
         [&](std::string &i) {
             uint64_t pool = info.strt_pos + 16 + test::get32(i, info.strt_pos + 24);
             i.back() = 'x';
             test::put32(i, info.strt_pos + 32 + 4, (uint32_t)(i.size() - pool - 1));
         },
         STRINGS + "Early end of file (5).\n"},
        {"TOC record past the end", [](std::string &i) { i = toc_runs_off_the_end(); },
         LOAD + "failed to read toc entry.\n"},
        {"TOC count far past the end", [](std::string &i) { test::put32(i, 84, 0xFFFFFFFF); },
         LOAD + "Name index out of bounds: 0x534c5346 > 0x7.\n"},
        {"TOC name index", [&](std::string &i) { test::put32(i, info.toc_records[2] + 4, 7); },
         LOAD + "Name index out of bounds: 0x7 > 0x7.\n"},
        {"empty entry table", [](std::string &i) { test::put32(i, 84, 0); }, LOAD + "Failed to create paths.\n"},
        {"entry 0 not a directory", [](std::string &i) { test::put32(i, 96, 0); }, LOAD + "Failed to create paths.\n"},
        {"FSLS record past the end", [&](std::string &i) { i.resize(info.fsls_records[0] + 20); },
         STRINGS + "Early end of file (2).\n"},
        {"FSLS count far past the end", [&](std::string &i) { test::put32(i, info.fsls_pos + 16, 0xFFFFFFFF); },
         FSHD + "premature end of file.\n"},
        {"FSLS name index", [&](std::string &i) { test::put32(i, info.fsls_records[0], 7); },
         FSHD + "fsls name idx 0x7 out of bounds.\n"},
        {"sub-archive past the end", [&](std::string &i) { test::put64(i, info.fsls_records[0] + 8, 1ULL << 40); },
         FSHD + "premature end of file.\n"},
        {"sub-archive ENDILTLE cut short", [&](std::string &i) { i.resize(sub + 8); }, ""},
        {"sub-archive ENDILTLE signature", [&](std::string &i) { i[sub] = 'x'; }, FSHD + "Invalid ENDILTLE signature.\n"},
        {"PACKFSHD signature", [&](std::string &i) { i[sub + 16] = 'x'; }, FSHD + "Invalid PACKFSHD signature.\n"},
        {"sub-archive GENESTRT signature", [&](std::string &i) { i[info.sub_strt_pos[0]] = 'x'; },
         STRINGS + "Invalid GENESTRT signature.\n"},
        {"sub-archive member name index", [&](std::string &i) { test::put32(i, info.sub_records[0][1], 2); },
         FSHD + "name idx 2 out of bounds.\n"},
        {"sub-archive member count far past the end", [&](std::string &i) { test::put32(i, sub + 40, 0xFFFFFFFF); },
         FSHD + "name idx 454e4547 out of bounds.\n"},
    };

    for (const Case &c : cases)
    {
        std::string image = intact;
        c.damage(image);
        ApkFile apk;
        std::string err;
        EXPECT_FALSE(load(apk, image, &err)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;

        // Without show_error the same load prints nothing of its own.
        ApkFile quiet;
        EXPECT_FALSE(load(quiet, image, &err, false)) << c.what;
        EXPECT_EQ(err, "") << c.what;
    }
}

TEST_F(ApkLoad, SubArchiveRecordRunsOffTheEnd)
{
    test::ApkTree t;
    t.add_file("a", "1");
    t.add_sub("s");
    test::ApkImageInfo info;
    std::string image = test::build_apk(t.layout(), &info);
    const uint64_t s = info.sub_start[0];

    // Three records claimed; the sub-archive's GENESTRT lies among them so
    // that the name index fields of the second and third read zero, and the
    // file ends inside the third. The pool starts inside the GENESTRT header
    // itself, at its count field: the one name is "\x01".
    image.resize(s);
    std::string sub(140, '\0');
    memcpy(&sub[0], "ENDILTLE", 8);
    memcpy(&sub[16], "PACKFSHD", 8);
    test::put32(sub, 24, 104 - 32);     // GENESTRT at s + 104
    test::put32(sub, 40, 3);
    test::put32(sub, 68, 2);            // record 0: name 0, flags 2
    memcpy(&sub[104], "GENESTRT", 8);
    test::put32(sub, 120, 1);           // one name; strings_offset 0
    image += sub;

    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, image, &err));
    EXPECT_EQ(err, FSHD + "warning, flags != 2.\n" + FSHD + "Premature end of file (2).\n");
}

TEST_F(ApkLoad, MissingFileReportsTheStreamMessage)
{
    ApkFile apk;
    CaptureStderr();
    EXPECT_FALSE(apk.LoadFromFile(dir.file("none.apk"), true));
    EXPECT_EQ(GetCapturedStderr(), "virtual bool FileStream::LoadFromFile(const string&, bool): Cannot open file \"" +
                                       dir.file("none.apk") + "\"\n");
}

TEST_F(ApkLoad, OutOfBoundsChildIsReportedEvenWhenQuiet)
{
    test::ApkLayout l;
    l.names = {""};
    l.entries.resize(1);
    l.entries[0].attributes = 1;
    l.entries[0].first_child = 1;
    l.entries[0].child_count = 1;
    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, test::build_apk(l), &err, false));
    EXPECT_EQ(err, PATH + "Index out of bounds (0x1/0x1).\n");
}

TEST_F(ApkLoad, ReloadingClosesTheFirstFile)
{
    std::string image = test::build_apk(sample_tree().layout());
    ApkFile apk;
    ASSERT_TRUE(load(apk, image));
    size_t fds = open_fds();
    ASSERT_TRUE(load(apk, image));
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(apk.GetFiles().size(), 6u);
}

// A chain of directories one million deep, each the only child of the one
// before it.
static test::ApkLayout deep_chain(const std::string &name)
{
    const uint32_t depth = 1000000;
    test::ApkLayout l;
    l.names = {name};
    l.entries.resize(depth);
    for (uint32_t i = 0; i < depth; i++)
    {
        l.entries[i].attributes = 1;
        l.entries[i].first_child = i + 1;
        l.entries[i].child_count = i + 1 < depth ? 1 : 0;
    }
    return l;
}

TEST_F(ApkLoad, MillionDeepChainLoadsWithoutRecursion)
{
    ApkFile apk;
    std::string err;
    ASSERT_TRUE(load(apk, test::build_apk(deep_chain("")), &err)) << err;
    EXPECT_EQ(apk.GetFiles().size(), 1000000u);
    EXPECT_EQ(apk.GetFiles().back().path, "");
}

TEST_F(ApkLoad, MillionDeepChainOfNamesFailsOnPathLength)
{
    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, test::build_apk(deep_chain("a")), &err));
    // The root's name "a" leads every path, so entry 2048 is the first whose
    // path "a/a/.../a" passes 4096 bytes.
    EXPECT_EQ(err, PATH + "Path of entry 0x800 is too long.\n" + LOAD + "Failed to create paths.\n");
}

// The fixtures' writer lays archives out in the written order, so other
// tests can take its images as what a save produces.
TEST_F(ApkLoad, FixtureWriterFollowsTheWrittenLayout)
{
    test::ApkLayout layout = sample_tree().layout();
    layout.subs.push_back(layout.subs[0]);
    test::ApkImageInfo info;
    std::string image = test::build_apk(layout, &info);

    EXPECT_EQ(test::get32(image, 16 + 24), info.member_data[3]);     // data_start: the first member
    for (size_t i = 0; i < layout.entries.size(); i++)
    {
        if (layout.entries[i].attributes != 1)
        {
            EXPECT_EQ(info.member_data[i] % 512, 0u);
        }
    }
    for (size_t s = 0; s < layout.subs.size(); s++)
    {
        EXPECT_EQ(info.sub_start[s] % 2048, 0u);
        EXPECT_EQ(info.sub_length[s] % 16, 0u);
        uint8_t md5[16];
        Utils::Md5(image.data() + info.sub_start[s], (uint32_t)info.sub_length[s], md5);
        EXPECT_EQ(image.substr(info.fsls_records[s] + 24, 16), std::string((const char *)md5, 16));
        EXPECT_EQ(test::get64(image, info.fsls_records[s] + 8), info.sub_start[s]);
        EXPECT_EQ(test::get64(image, info.fsls_records[s] + 16), info.sub_length[s]);
        // data_area: the first member's data from the PACKFSHD chunk.
        EXPECT_EQ(test::get64(image, info.sub_start[s] + 48), info.sub_data[s][0] - info.sub_start[s] - 16);
    }
    EXPECT_EQ(image.size(), info.sub_start.back() + info.sub_length.back());
    EXPECT_EQ(info.fsls_pos % 16, 0u);
    EXPECT_EQ(info.strt_pos % 16, 0u);
}

// Sub-archive records that all point at one sub-archive make the load read
// its tables again and again. The tables of an intact archive lie side by
// side, so together they fit in the file; once they claim more, the load
// fails instead of growing with records times the file's size.
TEST_F(ApkLoad, SubArchivesCannotClaimTheSameBytesOverAndOver)
{
    auto shared = [](const test::ApkLayoutSub &sub) {
        test::ApkLayout l;
        l.names = {"", "s"};
        l.entries.resize(1);
        l.entries[0].attributes = 1;
        l.subs.assign(100, test::ApkLayoutSub());
        for (test::ApkLayoutSub &s : l.subs)
            s.name_idx = 1;
        l.subs[0] = sub;
        return subs_sharing_the_first(l);
    };

    test::ApkLayoutSub long_names;
    long_names.name_idx = 1;
    long_names.names.assign(40, std::string(2000, 'n'));
    test::ApkLayoutSub many_records;
    many_records.name_idx = 1;
    many_records.names = {"m"};
    many_records.members.resize(2000);

    struct Case
    {
        const char *what;
        std::string image;
        std::string err;
    };
    const Case cases[] = {
        // The second reading of the 80 KB list runs out of room at its fourth string.
        {"name tables", shared(long_names), STRINGS + "Strings larger than the file (string 0x3).\n"},
        {"member records", shared(many_records), FSHD + "Premature end of file (2).\n"},
    };
    for (const Case &c : cases)
    {
        // One sub-archive alone loads.
        std::string one = c.image;
        test::put32(one, 64 + 16 + test::get32(one, 72) + 16, 1);   // PACKFSLS count
        ApkFile apk;
        std::string err;
        EXPECT_TRUE(load(apk, one, &err)) << c.what << ": " << err;

        EXPECT_FALSE(load(apk, c.image, &err)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
}

TEST_F(ApkLoad, NameLongerThanAnyPathFails)
{
    test::ApkTree t;
    t.add_file("ok.txt", "1");
    t.add_file(std::string(5000, 'p'), "2");
    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, test::build_apk(t.layout()), &err));
    EXPECT_EQ(err.rfind(STRINGS + "String 0x", 0), 0u) << err;
    EXPECT_NE(err.find(" is too long.\n"), std::string::npos) << err;
}

// Table records that all name one long string: each copy and each built
// path counts against what the file's size allows, so a small file cannot
// make the load fill the memory.
namespace
{

const std::string LONG_NAME(4000, 'n');
const uint32_t SHARED_COUNT = 20000;

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

test::ApkLayoutEntry directory(uint32_t name_idx, uint32_t first_child = 0, uint32_t child_count = 0)
{
    test::ApkLayoutEntry e;
    e.attributes = 1;
    e.name_idx = name_idx;
    e.first_child = first_child;
    e.child_count = child_count;
    return e;
}

} // namespace

TEST_F(ApkLoad, SharedNamesCannotFillTheMemory)
{
    // The root, then directories that all carry the long name.
    test::ApkLayout layout;
    layout.names = {"", LONG_NAME};
    layout.entries.push_back(directory(0, 1, SHARED_COUNT));
    layout.entries.resize(1 + SHARED_COUNT, directory(1));

    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, test::build_apk(layout), &err));
    EXPECT_TRUE(starts_with(err, LOAD + "Entry names take more memory than the file allows (entry 0x")) << err;
}

TEST_F(ApkLoad, SharedPathPrefixesCannotFillTheMemory)
{
    // One directory with the long name holds many short-named children:
    // the names are small, their paths are not.
    test::ApkLayout layout;
    layout.names = {"", LONG_NAME, "c"};
    layout.entries.push_back(directory(0, 1, 1));
    layout.entries.push_back(directory(1, 2, SHARED_COUNT));
    layout.entries.resize(2 + SHARED_COUNT, directory(2));

    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, test::build_apk(layout), &err));
    EXPECT_TRUE(starts_with(err, PATH + "Paths take more memory than the file allows (entry 0x")) << err;
    EXPECT_NE(err.find(LOAD + "Failed to create paths.\n"), std::string::npos) << err;
}

TEST_F(ApkLoad, SharedSubArchiveMemberNamesCannotFillTheMemory)
{
    test::ApkTree t;
    t.add_file("a.txt", "a");
    t.add_sub("sub.apk");
    test::ApkLayout layout = t.layout();
    layout.subs[0].names = {LONG_NAME};
    test::ApkLayoutSubMember m;
    m.name_idx = 0;
    layout.subs[0].members.assign(SHARED_COUNT, m);

    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, test::build_apk(layout), &err));
    EXPECT_TRUE(starts_with(err, FSHD + "Member names take more memory than the file allows (member 0x")) << err;
}

TEST_F(ApkLoad, SharedSubArchiveNamesCannotFillTheMemory)
{
    // Sub-archive records that all name one long string and all point at
    // one empty sub-archive: each copy of the name counts against the same
    // allowance as the entry names, four times the file plus 16 MiB.
    auto image_of = [](uint32_t records) {
        test::ApkLayout l;
        l.names = {"", LONG_NAME};
        l.entries.push_back(directory(0));
        l.subs.assign(records, test::ApkLayoutSub());
        for (test::ApkLayoutSub &s : l.subs)
            s.name_idx = 1;
        return subs_sharing_the_first(l);
    };
    const std::string image = image_of(8000);
    const uint64_t allowance = 4 * (uint64_t)image.size() + (16ULL << 20);

    ApkFile apk;
    std::string err;
    EXPECT_FALSE(load(apk, image, &err));
    char want[160];
    snprintf(want, sizeof(want), "Sub-archive names take more memory than the file allows (entry 0x%x).\n",
             (unsigned)(allowance / LONG_NAME.size()));
    EXPECT_EQ(err, LOAD + want);

    // Within the allowance the same shape loads.
    EXPECT_TRUE(load(apk, image_of(1000), &err)) << err;
    EXPECT_EQ(apk.GetFshds().size(), 1000u);
}
