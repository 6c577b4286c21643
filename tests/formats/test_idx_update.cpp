// Updating the pack index from a rewritten archive: one pack's header
// identity, entries and sub-archives take the archive's values; everything
// else stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "ApkFile.h"
#include "IdxFile.h"
#include "UtilsCrypto.h"
#include "apk_writer.h"
#include "idx_writer.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

const std::string UPDATE = "bool IdxFile::UpdateFrom(ApkFile*, uint32_t): ";

const uint8_t NEW_IDENT[16] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                               0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF};
const uint8_t OLD_IDENT[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                               0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};

// Values that no archive gives, so that an entry left alone shows.
const uint64_t STALE_OFFSET = 0xDEAD0000;
const uint64_t STALE_SIZE = 77;

// An index over a tree of two packs: every member stale, two pack headers
// with the old identity, and the sub-archives that subs names (pack, name).
test::IdxLayout index_of(const test::ApkTree &tree, const std::vector<std::pair<uint32_t, std::string>> &subs)
{
    test::IdxLayout idx = test::idx_layout(tree.layout());
    idx.packs.clear();
    idx.packs.push_back(test::pack_header(0x11111111, 0x400, OLD_IDENT));
    idx.packs.push_back(test::pack_header(0x22222222, 0x600, OLD_IDENT));
    for (size_t i = 0; i < idx.entries.size(); i++)
    {
        if (idx.entries[i].attributes != 1)
        {
            idx.entries[i].offset = STALE_OFFSET + i;
            idx.entries[i].size = STALE_SIZE;
            idx.entries[i].compressed_size = 0;
            idx.entries[i].attributes = 0;
        }
    }
    idx.fsls.clear();
    for (const auto &s : subs)
    {
        test::IdxLayoutFsls f;
        f.name_idx = (uint32_t)idx.names.size();
        idx.names.push_back(s.second);
        f.pack_idx = s.first;
        f.offset = STALE_OFFSET;
        f.size = STALE_SIZE;
        memset(f.md5, 0xEE, 16);
        idx.fsls.push_back(f);
    }
    return idx;
}

const FileEntry *find(const std::vector<FileEntry> &files, const std::string &path, uint32_t pack, size_t nth = 0)
{
    for (const FileEntry &e : files)
    {
        if (e.path == path && e.pack_idx == pack && nth-- == 0)
            return &e;
    }
    return nullptr;
}

class IdxUpdate : public test::InTempDir
{
protected:
    // Writes the archive and loads it; the archive's image is kept.
    void load_apk(ApkFile &apk, const test::ApkLayout &layout, test::ApkImageInfo *info = nullptr)
    {
        apk_image = test::build_apk(layout, info);
        test::write_file(dir.file("a.apk"), apk_image);
        CaptureStderr();
        bool ok = apk.LoadFromFile(dir.file("a.apk"), true);
        std::string err = GetCapturedStderr();
        ASSERT_TRUE(ok) << err;
    }

    void load_idx(IdxFile &idx, const test::IdxLayout &layout)
    {
        std::string image = test::build_idx(layout);
        CaptureStderr();
        bool ok = idx.Load((const uint8_t *)image.data(), image.size());
        std::string err = GetCapturedStderr();
        ASSERT_TRUE(ok) << err;
    }

    bool update(IdxFile &idx, ApkFile &apk, uint32_t pack, std::string *err)
    {
        CaptureStderr();
        bool ok = idx.UpdateFrom(&apk, pack);
        *err = GetCapturedStderr();
        return ok;
    }

    std::string apk_image;
};

} // namespace

TEST_F(IdxUpdate, TakesOverOnePacksValuesOnly)
{
    test::ApkTree a;
    a.add_file("script/a.asb", "new asb bytes");
    a.add_file("script/b.gop", std::string(5000, 'g'), true);
    a.add_sub_file("sub0.apk", "m.txt", "member");
    test::ApkLayout al = a.layout();
    memcpy(al.header_ident, NEW_IDENT, 16);
    // The sub-archive names itself through a second copy of its name.
    al.names.push_back("sub0.apk");
    al.subs[0].name_idx = (uint32_t)al.names.size() - 1;
    ApkFile apk;
    test::ApkImageInfo ai;
    ASSERT_NO_FATAL_FAILURE(load_apk(apk, al, &ai));

    // The same path and the same sub-archive name in pack 1 too.
    test::ApkTree t;
    t.add_file("script/a.asb", "", false, 0);
    t.add_file("script/b.gop", "", false, 0);
    t.add_file("script/a.asb", "", false, 1);
    t.add_file("stage/x.lua", "", false, 1);
    test::IdxLayout il = index_of(t, {{0, "sub0.apk"}, {1, "sub0.apk"}});
    IdxFile idx;
    ASSERT_NO_FATAL_FAILURE(load_idx(idx, il));
    const std::vector<PACKHEDRHeader> old_packs = idx.GetPacks();
    const std::vector<FileEntry> old_files = idx.GetFiles();

    std::string err;
    ASSERT_TRUE(update(idx, apk, 0, &err));
    EXPECT_EQ(err, "");

    // The pack header takes the archive's identity and nothing else.
    std::string want = test::header_bytes(old_packs[0]);
    want.replace(32, 16, (const char *)NEW_IDENT, 16);
    EXPECT_EQ(test::header_bytes(idx.GetPacks()[0]), want);
    EXPECT_EQ(test::header_bytes(idx.GetPacks()[1]), test::header_bytes(old_packs[1]));

    const std::vector<FileEntry> &f = idx.GetFiles();
    for (const char *path : {"script/a.asb", "script/b.gop"})
    {
        const FileEntry *src = find(apk.GetFiles(), path, 0);
        const FileEntry *e = find(f, path, 0);
        ASSERT_TRUE(src && e) << path;
        EXPECT_EQ(e->attributes, src->attributes) << path;
        EXPECT_EQ(e->offset, src->offset) << path;
        EXPECT_EQ(e->size, src->size) << path;
        EXPECT_EQ(e->compressed_size, src->compressed_size) << path;
    }
    EXPECT_EQ(find(f, "script/b.gop", 0)->attributes, 0x200u);
    EXPECT_EQ(find(f, "script/a.asb", 0)->size, 13u);

    // Pack 1 keeps everything, also where the path is the same.
    for (size_t i = 0; i < f.size(); i++)
    {
        if (f[i].pack_idx == 1 || f[i].IsDirectory())
        {
            EXPECT_EQ(f[i].attributes, old_files[i].attributes) << f[i].path;
            EXPECT_EQ(f[i].offset, old_files[i].offset) << f[i].path;
            EXPECT_EQ(f[i].size, old_files[i].size) << f[i].path;
            EXPECT_EQ(f[i].first_child, old_files[i].first_child) << f[i].path;
            EXPECT_EQ(f[i].child_count, old_files[i].child_count) << f[i].path;
        }
    }

    const std::vector<Fsls> &s = idx.GetFsls();
    EXPECT_EQ(s[0].offset, ai.sub_start[0]);
    EXPECT_EQ(s[0].size, ai.sub_length[0]);
    EXPECT_EQ(std::string((const char *)s[0].md5, 16), apk_image.substr(ai.fsls_records[0] + 24, 16));
    EXPECT_EQ(s[1].offset, STALE_OFFSET);
    EXPECT_EQ(s[1].size, STALE_SIZE);
    EXPECT_EQ(std::string((const char *)s[1].md5, 16), std::string(16, '\xEE'));

    // The updated values survive a save and a load.
    std::string image = test::saved_idx(idx);
    IdxFile again;
    ASSERT_TRUE(again.Load((const uint8_t *)image.data(), image.size()));
    EXPECT_EQ(find(again.GetFiles(), "script/b.gop", 0)->offset, find(f, "script/b.gop", 0)->offset);
    EXPECT_EQ(again.GetFsls()[0].offset, ai.sub_start[0]);
    EXPECT_EQ(test::saved_idx(again), image);
}

TEST_F(IdxUpdate, FailsWithoutAMessageForAPackOutOfRangeOrAnArchiveNotLoaded)
{
    test::ApkTree a;
    a.add_file("script/a.asb", "asb");
    ApkFile apk;
    ASSERT_NO_FATAL_FAILURE(load_apk(apk, a.layout()));

    test::ApkTree t;
    t.add_file("script/a.asb", "");
    IdxFile idx;
    ASSERT_NO_FATAL_FAILURE(load_idx(idx, index_of(t, {{0, "sub0.apk"}})));
    const std::string before = test::saved_idx(idx);

    std::string err;
    EXPECT_FALSE(update(idx, apk, 2, &err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(test::saved_idx(idx), before);

    ApkFile empty;
    EXPECT_FALSE(update(idx, empty, 0, &err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(test::saved_idx(idx), before);
}

TEST_F(IdxUpdate, EntriesMatchOnlyEntriesOfTheSameKind)
{
    // The archive holds a directory "script" and a member "dironly"; the
    // index has them the other way round, and one member that no
    // directory reaches, so its path is the root's empty path.
    test::ApkTree a;
    a.add_file("script/a.asb", "asb");
    a.add_file("dironly", "member");
    ApkFile apk;
    ASSERT_NO_FATAL_FAILURE(load_apk(apk, a.layout()));

    test::ApkTree t;
    t.add_file("script", "");
    t.add_file("dironly/inner.txt", "");
    t.add_file("only/in/index.txt", "");
    test::IdxLayout il = index_of(t, {});
    test::IdxLayoutEntry unreached;
    unreached.name_idx = 0;
    unreached.offset = STALE_OFFSET;
    unreached.size = STALE_SIZE;
    il.entries.push_back(unreached);
    IdxFile idx;
    ASSERT_NO_FATAL_FAILURE(load_idx(idx, il));
    const std::vector<FileEntry> old_files = idx.GetFiles();

    // No member of the index finds a counterpart, and the user is told.
    std::string err;
    ASSERT_TRUE(update(idx, apk, 0, &err));
    EXPECT_EQ(err, UPDATE + "warning, 4 of 4 members of pack 0 in the index found no counterpart in the archive; "
                            "the first is \"script\".\n");

    const std::vector<FileEntry> &f = idx.GetFiles();
    ASSERT_EQ(f.size(), old_files.size());
    for (size_t i = 0; i < f.size(); i++)
    {
        EXPECT_EQ(f[i].attributes, old_files[i].attributes) << i << " " << f[i].path;
        EXPECT_EQ(f[i].offset, old_files[i].offset) << i << " " << f[i].path;
        EXPECT_EQ(f[i].size, old_files[i].size) << i << " " << f[i].path;
        EXPECT_EQ(f[i].first_child, old_files[i].first_child) << i << " " << f[i].path;
        EXPECT_EQ(f[i].child_count, old_files[i].child_count) << i << " " << f[i].path;
    }
    EXPECT_EQ(f.back().path, "");
    EXPECT_FALSE(f.back().IsDirectory());
}

TEST_F(IdxUpdate, RepeatedPathsAndNamesPairUpInOrder)
{
    test::ApkTree a;
    a.add_file("dup.txt", "one");
    a.add_file("dup.txt", "second");
    a.add_sub_file("s.apk", "m.txt", "first sub");
    test::ApkLayout al = a.layout();
    test::ApkLayoutSub again = al.subs[0];
    again.members[0].data = std::string(3000, 's');
    again.members[0].size = 3000;
    al.subs.push_back(again);
    ApkFile apk;
    test::ApkImageInfo ai;
    ASSERT_NO_FATAL_FAILURE(load_apk(apk, al, &ai));

    // Three index members of pack 0 with that path (one more than the
    // archive has) and one of pack 1 between them; likewise three
    // sub-archives of that name.
    test::ApkTree t;
    t.add_file("dup.txt", "", false, 0);
    t.add_file("dup.txt", "", false, 1);
    t.add_file("dup.txt", "", false, 0);
    t.add_file("dup.txt", "", false, 0);
    IdxFile idx;
    ASSERT_NO_FATAL_FAILURE(load_idx(idx, index_of(t, {{0, "s.apk"}, {1, "s.apk"}, {0, "s.apk"}, {0, "s.apk"}})));

    // The third index member of that path has no counterpart.
    std::string err;
    ASSERT_TRUE(update(idx, apk, 0, &err));
    EXPECT_EQ(err, UPDATE + "warning, 1 of 3 members of pack 0 in the index found no counterpart in the archive; "
                            "the first is \"dup.txt\".\n");

    const std::vector<FileEntry> &f = idx.GetFiles();
    const FileEntry *src0 = find(apk.GetFiles(), "dup.txt", 0, 0);
    const FileEntry *src1 = find(apk.GetFiles(), "dup.txt", 0, 1);
    ASSERT_TRUE(src0 && src1);
    EXPECT_EQ(find(f, "dup.txt", 0, 0)->offset, src0->offset);
    EXPECT_EQ(find(f, "dup.txt", 0, 0)->size, 3u);
    EXPECT_EQ(find(f, "dup.txt", 0, 1)->offset, src1->offset);
    EXPECT_EQ(find(f, "dup.txt", 0, 1)->size, 6u);
    EXPECT_EQ(find(f, "dup.txt", 0, 2)->offset, STALE_OFFSET + 4);
    EXPECT_EQ(find(f, "dup.txt", 1, 0)->size, STALE_SIZE);

    const std::vector<Fsls> &s = idx.GetFsls();
    EXPECT_EQ(s[0].offset, ai.sub_start[0]);
    EXPECT_EQ(s[0].size, ai.sub_length[0]);
    EXPECT_EQ(s[1].offset, STALE_OFFSET);
    EXPECT_EQ(s[2].offset, ai.sub_start[1]);
    EXPECT_EQ(s[2].size, ai.sub_length[1]);
    EXPECT_EQ(std::string((const char *)s[2].md5, 16), apk_image.substr(ai.fsls_records[1] + 24, 16));
    EXPECT_EQ(s[3].offset, STALE_OFFSET);
}

TEST_F(IdxUpdate, MembersWithoutACounterpartAreReported)
{
    // The index of every case: a member of pack 1 comes first in table
    // order, then the members of pack 0 breadth-first (c.txt, keep/a.txt,
    // keep/gone.txt, sub/deeper/none.txt) and an empty directory.
    test::ApkTree t;
    t.add_file("other.txt", "", false, 1);
    t.add_file("keep/a.txt", "");
    t.add_file("c.txt", "");
    t.add_file("keep/gone.txt", "");
    t.add_file("sub/deeper/none.txt", "");
    t.add_dir("emptydir");
    const test::IdxLayout il = index_of(t, {});

    struct Case
    {
        const char *what;
        std::string root;                   // the archive's root name
        std::vector<std::string> members;   // the archive's members
        std::string err;
    } cases[] = {
        {"every member has its counterpart", "", {"keep/a.txt", "c.txt", "keep/gone.txt", "sub/deeper/none.txt"}, ""},
        {"two members are missing", "", {"keep/a.txt", "c.txt", "more.txt"},
         UPDATE + "warning, 2 of 4 members of pack 0 in the index found no counterpart in the archive; the first "
                  "is \"keep/gone.txt\".\n"},
        {"the archive's root is named otherwise", "data",
         {"keep/a.txt", "c.txt", "keep/gone.txt", "sub/deeper/none.txt"},
         UPDATE + "warning, 4 of 4 members of pack 0 in the index found no counterpart in the archive; the first "
                  "is \"c.txt\".\n"},
    };
    for (const Case &c : cases)
    {
        test::ApkTree a;
        a.set_root_name(c.root);
        for (const std::string &m : c.members)
            a.add_file(m, "bytes of " + m);
        ApkFile apk;
        ASSERT_NO_FATAL_FAILURE(load_apk(apk, a.layout()));
        IdxFile idx;
        ASSERT_NO_FATAL_FAILURE(load_idx(idx, il));

        std::string err;
        EXPECT_TRUE(update(idx, apk, 0, &err)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        // The members that matched are updated all the same.
        const FileEntry *e = find(idx.GetFiles(), "keep/a.txt", 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->size, c.root.empty() ? 19u : STALE_SIZE) << c.what;
    }
}

// The sub-archive table is read from the archive file when the index is
// updated, so a file damaged after the archive was loaded shows its faults.
TEST_F(IdxUpdate, FaultsOfTheArchivesSubArchiveTable)
{
    test::ApkTree a;
    a.add_file("script/a.asb", "asb");
    a.add_file("big.bin", std::string(256 * 1024, 'b'));
    a.add_sub_file("s0.apk", "m.txt", "zero");
    a.add_sub_file("s1.apk", "m.txt", "one");
    const test::ApkLayout al = a.layout();

    test::ApkTree t;
    t.add_file("script/a.asb", "");

    struct Case
    {
        const char *what;
        uint64_t field;         // offset in the archive's PACKFSLS region, from its start
        uint32_t value;
        std::vector<std::pair<uint32_t, std::string>> subs;
        bool ok;
        std::string err;
        bool s0_updated;
    };
    const uint32_t bad = 99;
    const Case cases[] = {
        {"PACKFSLS signature", 0, 0x41414141, {{0, "s1.apk"}}, false, UPDATE + "Invalid PACKFSLS signature.\n", false},
        {"a count past the end of the file", 16, 0x10000000, {{0, "s1.apk"}}, false,
         UPDATE + "failed to read fsls entries.\n", false},
        {"the scan passes a bad name index", 32, bad, {{0, "s1.apk"}}, false, UPDATE + "name_idx out of bounds.\n",
         false},
        {"the scan stops before a bad name index", 72, bad, {{0, "s0.apk"}}, true, "", true},
        {"no sub-archive of the pack to scan for", 32, bad, {{1, "s1.apk"}}, true, "", false},
        {"a name that no record before the bad one has", 72, bad, {{0, "s0.apk"}, {0, "none.apk"}}, false,
         UPDATE + "name_idx out of bounds.\n", true},
    };
    for (const Case &c : cases)
    {
        ApkFile apk;
        test::ApkImageInfo ai;
        ASSERT_NO_FATAL_FAILURE(load_apk(apk, al, &ai));
        FILE *fp = fopen(dir.file("a.apk").c_str(), "r+b");
        ASSERT_TRUE(fp);
        uint8_t v[4] = {(uint8_t)c.value, (uint8_t)(c.value >> 8), (uint8_t)(c.value >> 16), (uint8_t)(c.value >> 24)};
        ASSERT_EQ(fseek(fp, (long)(ai.fsls_pos + c.field), SEEK_SET), 0);
        ASSERT_EQ(fwrite(v, 1, 4, fp), 4u);
        ASSERT_EQ(fclose(fp), 0);
        // Reading a member far from the table first, so that the archive's
        // stream holds none of the table's old bytes in its buffer.
        uint64_t size = 0;
        delete[] apk.Extract("s1.apk:m.txt", &size);
        ASSERT_EQ(size, 3u);

        IdxFile idx;
        ASSERT_NO_FATAL_FAILURE(load_idx(idx, index_of(t, c.subs)));
        std::string err;
        EXPECT_EQ(update(idx, apk, 0, &err), c.ok) << c.what;
        EXPECT_EQ(err, c.err) << c.what;

        // What came before the sub-archives stays updated.
        EXPECT_EQ(std::string((const char *)idx.GetPacks()[0].header_ident, 16),
                  std::string((const char *)al.header_ident, 16))
            << c.what;
        EXPECT_EQ(find(idx.GetFiles(), "script/a.asb", 0)->offset, ai.member_data[3]) << c.what;
        EXPECT_EQ(idx.GetFsls()[0].offset, c.s0_updated ? ai.sub_start[0] : STALE_OFFSET) << c.what;
    }
}

TEST_F(IdxUpdate, AfterASaveTheIndexDescribesTheRewrittenArchive)
{
    std::map<std::string, std::string> content = {
        {"script/a.asb", "old asb"},
        {"script/b.gop", std::string(4000, 'g')},
        {"top.txt", "top"},
    };
    test::ApkTree a;
    a.add_file("script/a.asb", content["script/a.asb"]);
    a.add_file("script/b.gop", content["script/b.gop"], true);
    a.add_file("top.txt", content["top.txt"]);
    a.add_sub_file("sub0.apk", "path/x.lua", "print(1)", true);
    a.add_sub_file("sub0.apk", "y.txt", "why");
    a.add_sub_file("sub1.apk", "z.txt", "zed");
    ApkFile apk;
    ASSERT_NO_FATAL_FAILURE(load_apk(apk, a.layout()));

    // The index knows the same paths in pack 1 too.
    test::ApkTree t;
    for (const auto &c : content)
        t.add_file(c.first, "", false, 0);
    t.add_file("top.txt", "", false, 1);
    IdxFile idx;
    ASSERT_NO_FATAL_FAILURE(load_idx(idx, index_of(t, {{0, "sub0.apk"}, {1, "sub0.apk"}, {0, "sub1.apk"}})));
    const std::vector<FileEntry> old_files = idx.GetFiles();

    // Members grow and shrink, so every later position moves.
    content["script/a.asb"] = std::string(20000, 'A');
    content["script/b.gop"] = "short gop";
    ASSERT_TRUE(apk.Replace("script/a.asb", (const uint8_t *)content["script/a.asb"].data(),
                            content["script/a.asb"].size()));
    ASSERT_TRUE(apk.Replace("script/b.gop", (const uint8_t *)content["script/b.gop"].data(),
                            content["script/b.gop"].size()));
    const std::string y(5000, 'y');
    ASSERT_TRUE(apk.Replace("sub0.apk:y.txt", (const uint8_t *)y.data(), y.size()));
    CaptureStderr();
    bool saved = apk.SaveToFile(dir.file("out/data/data.apk"), true, true);
    std::string err = GetCapturedStderr();
    ASSERT_TRUE(saved) << err;

    ASSERT_TRUE(update(idx, apk, 0, &err));
    EXPECT_EQ(err, "");

    // Every member of pack 0 that the index names lies where it says in the
    // new file, in the stored form that its attributes say.
    const std::string file = test::read_file(dir.file("out/data/data.apk"));
    const std::vector<FileEntry> &f = idx.GetFiles();
    size_t checked = 0;
    for (size_t i = 0; i < f.size(); i++)
    {
        const FileEntry &e = f[i];
        if (e.IsDirectory())
            continue;
        if (e.pack_idx != 0)
        {
            EXPECT_EQ(e.offset, old_files[i].offset) << e.path;
            EXPECT_EQ(e.size, old_files[i].size) << e.path;
            continue;
        }
        ASSERT_LE(e.offset + e.StoredSize(), file.size()) << e.path;
        std::string stored = file.substr(e.offset, e.StoredSize());
        std::string plain = stored;
        if (e.IsCompressed())
        {
            plain.assign(e.size, '\0');
            uint32_t out_size = (uint32_t)e.size;
            ASSERT_TRUE(Utils::UncompressZlib(&plain[0], &out_size, stored.data(), (uint32_t)stored.size()))
                << e.path;
            ASSERT_EQ(out_size, e.size) << e.path;
        }
        EXPECT_EQ(plain, content[e.path]) << e.path;
        checked++;
    }
    EXPECT_EQ(checked, content.size());
    EXPECT_TRUE(find(f, "script/b.gop", 0)->IsCompressed());

    // The sub-archives of pack 0 name their bytes in the new file by
    // position, length and digest; the one of pack 1 keeps its values.
    const std::vector<Fsls> &s = idx.GetFsls();
    for (size_t i : {0, 2})
    {
        ASSERT_LE(s[i].offset + s[i].size, file.size()) << s[i].name;
        uint8_t digest[16];
        Utils::Md5(file.data() + s[i].offset, (uint32_t)s[i].size, digest);
        EXPECT_EQ(std::string((const char *)s[i].md5, 16), std::string((const char *)digest, 16)) << s[i].name;
        EXPECT_EQ(file.substr(s[i].offset, 8), "ENDILTLE") << s[i].name;
    }
    EXPECT_NE(s[0].offset, s[2].offset);
    EXPECT_EQ(s[1].offset, STALE_OFFSET);

    // The archive as reloaded and the index agree on every member.
    for (const FileEntry &src : apk.GetFiles())
    {
        if (src.IsDirectory())
            continue;
        const FileEntry *e = find(f, src.path, 0);
        ASSERT_TRUE(e) << src.path;
        EXPECT_EQ(e->offset, src.offset) << src.path;
        EXPECT_EQ(e->size, src.size) << src.path;
        EXPECT_EQ(e->compressed_size, src.compressed_size) << src.path;
    }
}
