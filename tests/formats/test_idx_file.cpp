// The pack index: loading its tables, saving them back byte for byte, the
// failures of a damaged index, and the whole-file forms.
#include <gtest/gtest.h>

#include <cstring>

#include "IdxFile.h"
#include "apk_writer.h"
#include "idx_writer.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Each expected stderr line starts with the full signature of the method that reports it, and the
// tests compare messages exactly, so these prefixes must match those strings character for
// character.
const std::string LOAD = "virtual bool IdxFile::Load(const uint8_t*, size_t): ";
const std::string PATH = "bool IdxFile::BuildPath(size_t, const string&, std::vector<bool>&): ";
const std::string STRINGS = "bool IdxFile::ReadStrings(Stream*, uint64_t, std::vector<std::basic_string<char> >&): ";

const uint8_t IDENT1[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                            0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// An index over two packs: members of both, a directory without children,
// a sub-archive in each pack, and member values that differ everywhere.
test::IdxLayout sample_idx()
{
    // The last argument of add_file and add_sub picks the pack, so pack 0 and pack 1 each get a
    // member and a sub-archive, as the checks on entry 6 and sub-archive 1 later confirm.
    test::ApkTree t;
    t.add_file("script/a.asb", "asb", false, 0);
    t.add_file("script/b.gop", std::string(300, 'g'), true, 0);
    t.add_file("stage/x.lua", "lua", false, 1);
    t.add_dir("empty");
    t.add_sub("sub0.apk", 0);
    t.add_sub("sub1.apk", 1);
    test::IdxLayout idx = test::idx_layout(t.layout());
    // Pushing this header gives the layout the two packs that the load test expects.
    idx.packs.push_back(test::pack_header(0x55667788, 0x800, IDENT1));
    for (size_t i = 0; i < idx.entries.size(); i++)
    {
        // Directories (attribute 1) keep their child fields. Every other entry gets an offset
        // above 32 bits, 0x100000000 + 0x200 * i, so entry 4 gets 0x100000800, and the round trip
        // then covers the high half of each offset.
        if (idx.entries[i].attributes != 1)
            idx.entries[i].offset = 0x100000000ULL + 0x200 * i;
    }
    for (size_t i = 0; i < idx.fsls.size(); i++)
    {
        // Every sub-archive record gets its own offset, size and digest. Record 1, for example,
        // gets offset 0x10000, size 0x1231 and md5 bytes 0x50 to 0x5F.
        idx.fsls[i].offset = 0x8000 * (i + 1);
        idx.fsls[i].size = 0x1230 + i;
        for (int b = 0; b < 16; b++)
            idx.fsls[i].md5[b] = (uint8_t)(0x40 + 16 * i + b);
    }
    return idx;
}

// Load reports problems on stderr. Capturing it on success too keeps warnings out of the test
// output, and callers that only want the result pass no err.
bool load(IdxFile &idx, const std::string &image, std::string *err = nullptr)
{
    CaptureStderr();
    bool ok = idx.Load((const uint8_t *)image.data(), image.size());
    std::string e = GetCapturedStderr();
    if (err)
        *err = e;
    return ok;
}

} // namespace

TEST(IdxFile, LoadFillsEveryTableAndSaveGivesTheSameBytes)
{
    test::IdxLayout layout = sample_idx();
    // build_idx turns the layout into the binary index, and that same image is what the saved
    // index must equal at the end.
    std::string image = test::build_idx(layout);

    IdxFile idx;
    std::string err;
    ASSERT_TRUE(load(idx, image, &err)) << err;
    // A load with nothing to report writes nothing to stderr.
    EXPECT_EQ(err, "");

    ASSERT_EQ(idx.GetPacks().size(), 2u);
    EXPECT_EQ(test::header_bytes(idx.GetPacks()[0]), layout.packs[0]);
    EXPECT_EQ(test::header_bytes(idx.GetPacks()[1]), layout.packs[1]);
    EXPECT_EQ(idx.GetNames(), layout.names);

    // Breadth-first: root, script, stage, empty, then the members.
    const std::vector<FileEntry> &f = idx.GetFiles();
    ASSERT_EQ(f.size(), layout.entries.size());
    std::vector<std::string> paths;
    for (const FileEntry &e : f)
        paths.push_back(e.path);
    // The root's path is empty, and every other path joins the names of the directories above it
    // with "/".
    EXPECT_EQ(paths, (std::vector<std::string>{"", "script", "stage", "empty", "script/a.asb", "script/b.gop",
                                               "stage/x.lua"}));
    for (size_t i = 0; i < f.size(); i++)
    {
        const test::IdxLayoutEntry &want = layout.entries[i];
        EXPECT_EQ(f[i].attributes, want.attributes) << i;
        EXPECT_EQ(f[i].name, layout.names[want.name_idx]) << i;
        EXPECT_EQ(f[i].pack_idx, want.pack_idx) << i;
        // A record holds child fields for a directory and offset and size fields for anything
        // else, so only the fields of the record's own kind are compared.
        if (want.attributes == 1)
        {
            EXPECT_EQ(f[i].first_child, want.first_child) << i;
            EXPECT_EQ(f[i].child_count, want.child_count) << i;
        }
        else
        {
            EXPECT_EQ(f[i].offset, want.offset) << i;
            EXPECT_EQ(f[i].size, want.size) << i;
            EXPECT_EQ(f[i].compressed_size, want.compressed_size) << i;
        }
    }
    // Entry 6 is stage/x.lua, which was added to pack 1. Entry 5, script/b.gop, carries attribute
    // 0x200 rather than a directory's 1.
    EXPECT_EQ(f[6].pack_idx, 1u);
    EXPECT_EQ(f[5].attributes, 0x200u);

    const std::vector<Fsls> &s = idx.GetFsls();
    ASSERT_EQ(s.size(), 2u);
    for (size_t i = 0; i < s.size(); i++)
    {
        EXPECT_EQ(s[i].name, layout.names[layout.fsls[i].name_idx]);
        EXPECT_EQ(s[i].pack_idx, layout.fsls[i].pack_idx);
        EXPECT_EQ(s[i].offset, layout.fsls[i].offset);
        EXPECT_EQ(s[i].size, layout.fsls[i].size);
        EXPECT_EQ(memcmp(s[i].md5, layout.fsls[i].md5, 16), 0);
    }
    EXPECT_EQ(s[1].name, "sub1.apk");
    EXPECT_EQ(s[1].pack_idx, 1u);

    // Byte equality shows that saving writes every table back unchanged, including the offsets
    // above 32 bits.
    EXPECT_EQ(test::saved_idx(idx), image);
}

TEST(IdxFile, IndexWithoutSubArchivesAndWithOnlyARoot)
{
    // This is the smallest index: one pack, one name, and a childless root directory with no
    // sub-archive records. The root's path is still empty even though its name is "root".
    test::IdxLayout layout;
    layout.packs.push_back(test::pack_header(1, 0, IDENT1));
    layout.names = {"root"};
    layout.entries.resize(1);
    layout.entries[0].attributes = 1;
    std::string image = test::build_idx(layout);

    IdxFile idx;
    ASSERT_TRUE(load(idx, image));
    EXPECT_EQ(idx.GetFsls().size(), 0u);
    EXPECT_EQ(idx.GetFiles()[0].path, "");
    EXPECT_EQ(test::saved_idx(idx), image);
}

TEST(IdxFile, RepeatedNamesPointAtTheirLastCopy)
{
    // "script/a.asb" and "x.lua" share the name "a"; the sub-archive's name
    // repeats a member's name too.
    test::IdxLayout layout = sample_idx();
    layout.names[4] = "a";                   // script/a.asb
    layout.names[6] = "a";                   // stage/x.lua
    layout.names[layout.fsls[0].name_idx] = "a";
    std::string image = test::build_idx(layout);

    IdxFile idx;
    ASSERT_TRUE(load(idx, image));
    EXPECT_EQ(idx.GetFiles()[4].path, "script/a");
    EXPECT_EQ(idx.GetFiles()[6].path, "stage/a");

    std::string saved = test::saved_idx(idx);
    // The saved image keeps its size because the repeated names only change index fields.
    ASSERT_EQ(saved.size(), image.size());
    test::IdxImageInfo info;
    test::build_idx(layout, &info);
    uint32_t last = layout.fsls[0].name_idx;     // the last "a" of the list
    // The name index sits 4 bytes into each toc record and at the start of each fsls record. After
    // saving, all three records that named "a" use the index of its last copy.
    EXPECT_EQ(test::get32(saved, info.toc_records[4] + 4), last);
    EXPECT_EQ(test::get32(saved, info.toc_records[6] + 4), last);
    EXPECT_EQ(test::get32(saved, info.fsls_records[0]), last);

    // Every copy stays in the pool; the offset table refers them all to the
    // last one. Apart from these fields the image is unchanged.
    uint64_t offsets = info.strt_pos + 32;
    uint32_t last_offset = test::get32(image, offsets + 4 * last);
    EXPECT_EQ(test::get32(saved, offsets + 4 * 4), last_offset);
    EXPECT_EQ(test::get32(saved, offsets + 4 * 6), last_offset);
    // The expected image is the original with exactly these four fields replaced, so a change
    // anywhere else fails the comparison.
    std::string expect = image;
    test::put32(expect, info.toc_records[4] + 4, last);
    test::put32(expect, info.toc_records[6] + 4, last);
    test::put32(expect, offsets + 4 * 4, last_offset);
    test::put32(expect, offsets + 4 * 6, last_offset);
    EXPECT_EQ(saved, expect);

    IdxFile again;
    // Reloading the saved image gives back the full name list and saves to the same bytes, so one
    // load and save is enough for the result to stop changing.
    ASSERT_TRUE(load(again, saved));
    EXPECT_EQ(again.GetNames(), layout.names);
    EXPECT_EQ(again.GetFiles()[6].path, "stage/a");
    EXPECT_EQ(test::saved_idx(again), saved);
}

TEST(IdxFile, UnrecognisedAttributeLoadsWithAWarning)
{
    test::IdxLayout layout = sample_idx();
    // 0x100 is neither a directory's 1 nor the 0x200 seen at entry 5. Load only warns about it,
    // keeps the attribute, and still reads the entry's offset.
    layout.entries[4].attributes = 0x100;
    IdxFile idx;
    std::string err;
    ASSERT_TRUE(load(idx, test::build_idx(layout), &err));
    EXPECT_EQ(err, LOAD + "warning, unrecognized attribute 0x100.\n");
    EXPECT_EQ(idx.GetFiles()[4].attributes, 0x100u);
    EXPECT_EQ(idx.GetFiles()[4].offset, layout.entries[4].offset);
}

TEST(IdxFile, DamagedIndexFailsWithItsMessage)
{
    test::IdxLayout layout = sample_idx();
    test::IdxImageInfo info;
    const std::string image = test::build_idx(layout, &info);
    // These are the first 16 bytes of the image, the ENDILTLE header on its own.
    const std::string endil = image.substr(0, 16);
    const uint64_t offsets = info.strt_pos + 32;
    // String data begins at strt_pos + 16 plus the 32-bit value stored at strt_pos + 24.
    const uint64_t pool = info.strt_pos + 16 + test::get32(image, info.strt_pos + 24);

    // Every name read from the copy of "sub1.apk": more than the pool holds.
    std::string reread = image;
    // Every offset is pointed at the bytes of name 8. Each name then rereads that string, and
    // their summed lengths pass the pool size, which is reported at string 0x8.
    for (size_t i = 0; i < layout.names.size(); i++)
        test::put32(reread, offsets + 4 * i, test::get32(image, offsets + 4 * 8));

    // patched changes one 32-bit field of a copy of the image. with_layout instead rebuilds from a
    // changed sample layout, so every count and position stays consistent with the change.
    auto patched = [&](uint64_t pos, uint32_t value) {
        std::string s = image;
        test::put32(s, pos, value);
        return s;
    };
    auto with_layout = [&](void (*change)(test::IdxLayout &)) {
        test::IdxLayout l = sample_idx();
        change(l);
        return test::build_idx(l);
    };

    struct Case
    {
        const char *what;
        std::string image;
        std::string err;
    };
    // Some truncated images fail without a message, so an empty expected message is checked as
    // well.
    const Case cases[] = {
        {"empty image", "", ""},
        {"short ENDILTLE", "ENDILTL", ""},
        {"ENDILTLE signature", "ENDILTLX" + image.substr(8), LOAD + "Invalid ENDILTLE signature.\n"},
        {"only ENDILTLE", endil, LOAD + "premature end of file.\n"},
        {"pack headers and then the end", image.substr(0, 16 + 96), LOAD + "premature end of file.\n"},
        {"a short second pack header", image.substr(0, 16 + 48 + 20), ""},
        {"ENDILTLE directly followed by PACKTOC", endil + image.substr(info.toc_pos),
         LOAD + "this idx has no packs, cannot handle.\n"},
        {"short PACKTOC header", image.substr(0, info.toc_pos + 20), ""},
        {"PACKTOC signature", patched(info.toc_pos + 4, 0x41414141), LOAD + "Invalid PACKTOC signature.\n"},
        {"PACKTOC size past the end", patched(info.toc_pos + 8, (uint32_t)image.size()),
         LOAD + "Early end of file.\n"},
        {"PACKFSLS signature", patched(info.fsls_pos, 0x41414141), LOAD + "Invalid PACKFSLS signature.\n"},
        {"GENESTRT signature", patched(info.strt_pos, 0x41414141), STRINGS + "Invalid GENESTRT signature.\n"},
        {"string table past the end", patched(info.fsls_pos + 8, (uint32_t)image.size()),
         STRINGS + "Early end of file.\n"},
        {"string count past the end", patched(info.strt_pos + 16, 0x40000000), STRINGS + "Early end of file (2).\n"},
        {"string offset past the end", patched(offsets + 4, 0x10000), STRINGS + "Early end of file (3).\n"},
        {"string running into the end", image.substr(0, pool + 4), STRINGS + "Early end of file (4).\n"},
        {"strings larger than the pool", reread, STRINGS + "Strings larger than the file (string 0x8).\n"},
        {"name index out of range", patched(info.toc_records[2] + 4, 0x77),
         LOAD + "Name index out of bounds: 0x77 > 0x9.\n"},
        {"entry 0 not a directory", patched(info.toc_records[0], 0), LOAD + "Failed to create paths.\n"},
        {"child range beyond the table", patched(info.toc_records[1] + 20, 4),
         PATH + "Index out of bounds (0x7/0x7).\n" + LOAD + "Failed to create paths.\n"},
        {"no entries", with_layout([](test::IdxLayout &l) { l.entries.clear(); }),
         LOAD + "Failed to create paths.\n"},
        {"a path longer than any file system takes", with_layout([](test::IdxLayout &l) {
             // Entry 1 is a directory and entry 2 a member, both named the same 3000-byte string.
             // Entry 1's path of 3000 bytes passes, while entry 2's path of 6001 bytes is
             // rejected.
             l.names = {"", std::string(3000, 'd')};
             l.entries.assign(3, test::IdxLayoutEntry());
             for (uint32_t i = 0; i < 2; i++)
             {
                 l.entries[i].attributes = 1;
                 l.entries[i].name_idx = i ? 1 : 0;
                 l.entries[i].first_child = i + 1;
                 l.entries[i].child_count = 1;
             }
             l.entries[2].name_idx = 1;
             // With no sub-archive records, nothing refers to a name index beyond the two names.
             l.fsls.clear();
         }),
         PATH + "Path of entry 0x2 is too long.\n" + LOAD + "Failed to create paths.\n"},
        {"fsls name index out of range", patched(info.fsls_records[1], 9),
         LOAD + "fsls name idx 0x9 out of bounds.\n"},
    };
    // Each case gets a fresh IdxFile, so nothing left from an earlier failure affects the next
    // one.
    for (const Case &c : cases)
    {
        IdxFile idx;
        std::string err;
        EXPECT_FALSE(load(idx, c.image, &err)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }

    IdxFile idx;
    // A null buffer of length zero fails too. Its stderr is not captured here.
    EXPECT_FALSE(idx.Load(nullptr, 0));
}

TEST(IdxFile, CountsLargerThanTheImageFailAtTheFirstMissingRecord)
{
    // One root, one sub-archive record and four empty names: laid out so
    // that the records read past the end of either table all have name
    // indices in range, and the read runs into the end of the image.
    test::IdxLayout layout;
    // The image built from this layout loads cleanly first, so the later failures come only from
    // the patched counts.
    layout.packs.push_back(test::pack_header(1, 0, IDENT1));
    layout.names = {"", "", "", ""};
    layout.entries.resize(1);
    layout.entries[0].attributes = 1;
    layout.fsls.resize(1);
    test::IdxImageInfo info;
    const std::string image = test::build_idx(layout, &info);
    {
        IdxFile idx;
        ASSERT_TRUE(load(idx, image));
    }

    std::string toc = image;
    // Each patch raises a record count to 0xFFFFFFFF. Load then keeps reading records until the
    // image runs out and reports the first record it cannot read.
    test::put32(toc, info.toc_pos + 20, 0xFFFFFFFF);
    std::string fsls = image;
    test::put32(fsls, info.fsls_pos + 16, 0xFFFFFFFF);

    IdxFile idx;
    std::string err;
    EXPECT_FALSE(load(idx, toc, &err));
    EXPECT_EQ(err, LOAD + "failed to read toc entry.\n");
    EXPECT_FALSE(load(idx, fsls, &err));
    EXPECT_EQ(err, LOAD + "failed to read fsls entry.\n");
}

TEST(IdxFile, LoadReplacesWhatTheIndexHeldAndResetEmptiesIt)
{
    IdxFile idx;
    ASSERT_TRUE(load(idx, test::build_idx(sample_idx())));

    test::IdxLayout small;
    small.packs.push_back(test::pack_header(9, 0, IDENT1));
    small.names = {"r"};
    small.entries.resize(1);
    small.entries[0].attributes = 1;
    // Loading into a filled index replaces every table, so nothing remains from the seven-entry
    // sample.
    ASSERT_TRUE(load(idx, test::build_idx(small)));
    EXPECT_EQ(idx.GetPacks().size(), 1u);
    EXPECT_EQ(idx.GetFiles().size(), 1u);
    EXPECT_EQ(idx.GetFsls().size(), 0u);
    EXPECT_EQ(idx.GetNames(), small.names);

    // Reset empties all four tables without a new load.
    idx.Reset();
    EXPECT_TRUE(idx.GetPacks().empty());
    EXPECT_TRUE(idx.GetNames().empty());
    EXPECT_TRUE(idx.GetFiles().empty());
    EXPECT_TRUE(idx.GetFsls().empty());
}

// The fixture supplies a temporary directory, dir, for the file tests.
class IdxFileOnDisk : public test::InTempDir
{
};

TEST_F(IdxFileOnDisk, WholeFileLoadAndSave)
{
    std::string image = test::build_idx(sample_idx());
    test::write_file(dir.file("pack.idx"), image);

    IdxFile idx;
    ASSERT_TRUE(idx.LoadFromFile(dir.file("pack.idx"), true));
    // The save goes into out/data, which nothing created beforehand, and it must succeed and
    // reproduce the image exactly.
    ASSERT_TRUE(idx.SaveToFile(dir.file("out/data/pack.idx"), true, true));
    EXPECT_EQ(test::read_file(dir.file("out/data/pack.idx")), image);

    CaptureStderr();
    // Only the presence of some stderr message is checked, not its text.
    EXPECT_FALSE(idx.LoadFromFile(dir.file("missing.idx"), true));
    EXPECT_NE(GetCapturedStderr(), "");
}

TEST(IdxFile, CopiedNamesAndPathsCannotOutgrowTheImage)
{
    // Records that all name one long string: each copy of it counts against
    // an allowance of four times the image plus 16 MiB.
    const uint64_t L = 4000;
    // The root has members children, each named by index 1, the L-byte string. There are also subs
    // sub-archive records with that same name.
    auto image_of = [&](uint32_t members, uint32_t subs) {
        test::IdxLayout l;
        l.packs.push_back(test::pack_header(1, 0, IDENT1));
        l.names = {"", std::string(L, 'n')};
        l.entries.resize(1 + members);
        l.entries[0].attributes = 1;
        l.entries[0].first_child = 1;
        l.entries[0].child_count = members;
        for (uint32_t i = 1; i <= members; i++)
            l.entries[i].name_idx = 1;
        l.fsls.resize(subs);
        for (test::IdxLayoutFsls &f : l.fsls)
            f.name_idx = 1;
        return test::build_idx(l);
    };
    // The allowance is four times the image size plus 16 MiB.
    auto allowance = [](const std::string &image) { return 4 * (uint64_t)image.size() + (16ULL << 20); };

    IdxFile idx;
    std::string err;
    char want[160];

    // The names alone pass the allowance.
    std::string names = image_of(8000, 0);
    EXPECT_FALSE(load(idx, names, &err));
    // The root's empty name costs nothing, so after entry k the member names have copied k * L
    // bytes. The first entry past the allowance is therefore allowance / L + 1. That comes to at
    // least 4195 of the 8000, from the 16 MiB alone.
    snprintf(want, sizeof(want), "Entry names take more memory than the file allows (entry 0x%x).\n",
             (unsigned)(allowance(names) / L + 1));
    EXPECT_EQ(err, LOAD + want);

    // The names fit; with their paths they do not.
    std::string paths = image_of(3000, 0);
    EXPECT_FALSE(load(idx, paths, &err));
    snprintf(want, sizeof(want), "Paths take more memory than the file allows (entry 0x%zx).\n",
             (size_t)((allowance(paths) - 3000 * L) / L + 1));
    EXPECT_EQ(err, PATH + want + LOAD + "Failed to create paths.\n");

    std::string subs = image_of(0, 8000);
    EXPECT_FALSE(load(idx, subs, &err));
    snprintf(want, sizeof(want), "Sub-archive names take more memory than the file allows (entry 0x%x).\n",
             (unsigned)(allowance(subs) / L));
    EXPECT_EQ(err, LOAD + want);

    // Within the allowance the same shape loads.
    EXPECT_TRUE(load(idx, image_of(1000, 1000), &err)) << err;
}
