// The Lua string patcher: the replacement rules on a script's bytes, and the
// walk over the ".lua" members of a loaded archive.
#include <gtest/gtest.h>

#include <map>

#include "ApkFile.h"
#include "apk_member.h"
#include "apk_writer.h"
#include "lua_patcher.h"
#include "pack_index.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// One replacement case: the member text, the ini values in order, and the expected result.
struct PatchCase
{
    const char *name;
    std::string before;
    std::vector<std::string> values;
    std::string after;      // equal to before when nothing may change
};

// A one-byte string holding a NUL. A "\0" inside a literal would end the C string before it.
const std::string NUL(1, '\0');

// Only whole double-quoted literals equal to the old text are replaced. Values apply in order, so
// "a|b" then "b|c" turns "a" into "c". Only bytes before the first NUL are searched. Replacement
// text is not searched again by the same pair. Values that do not split into two items are
// skipped.
const PatchCase patch_cases[] = {
    {"chained pairs", "t = \"a\"", {"a|b", "b|c"}, "t = \"c\""},
    {"every quoted occurrence, a comment too",
     "x(\"Yes\") -- \"Yes\"\ny = \"Yes\"", {"Yes|Oui"}, "x(\"Oui\") -- \"Oui\"\ny = \"Oui\""},
    {"unquoted, single-quoted and longer literals stay",
     "Yes = 'Yes' .. \"Yes!\" .. \"yes\"", {"Yes|Oui"}, "Yes = 'Yes' .. \"Yes!\" .. \"yes\""},
    {"NULL is the empty text", "s = \"Start\"", {"Start|NULL"}, "s = \"\""},
    {"items are trimmed", "s = \"Go on\"", {"  Go on | Weiter  "}, "s = \"Weiter\""},
    {"inserted text is not searched again", "s = \"a\"", {"a|\"a\""}, "s = \"\"a\"\""},
    {"the tail after the first NUL is kept",
     "p(\"Yes\")" + NUL + "\"Yes\"" + NUL + "\xff", {"Yes|Oui"}, "p(\"Oui\")" + NUL + "\"Yes\"" + NUL + "\xff"},
    {"a match after the NUL only changes nothing", "p(\"No\")" + NUL + "\"Yes\"", {"Yes|Oui"},
     "p(\"No\")" + NUL + "\"Yes\""},
    {"a value without two items is skipped", "s = \"a\"", {"a", "a|b|c", "a|b"}, "s = \"b\""},
    {"no values", "s = \"a\"", {}, "s = \"a\""},
    {"Shift-JIS bytes are plain bytes", "s = \"\x82\xa0\"", {"\x82\xa0|\x83\x41"}, "s = \"\x83\x41\""},
};

TEST(LuaStrings, ReplacementRules)
{
    for (const PatchCase &c : patch_cases)
    {
        std::string member = c.before;
        // The return value must be true exactly when the bytes changed. "No values" and the
        // unmatched cases must return false.
        bool changed = patch_lua_strings(member, c.values);
        EXPECT_EQ(member, c.after) << c.name;
        EXPECT_EQ(changed, c.after != c.before) << c.name;
    }
}

// Items are trimmed, blank items are dropped, and "NULL" stands for empty text. A value is
// accepted only with two non-blank items left, so "old|" fails while "old||new" passes.
TEST(LuaStrings, SplitsIntoExactlyTwoItems)
{
    std::string o, n;
    EXPECT_TRUE(split_lua_value("old|new", o, n));
    EXPECT_EQ(o, "old");
    EXPECT_EQ(n, "new");
    EXPECT_TRUE(split_lua_value("old||new", o, n));     // the blank item is dropped
    EXPECT_EQ(n, "new");
    EXPECT_TRUE(split_lua_value("old|NULL", o, n));
    EXPECT_EQ(n, "");
    EXPECT_FALSE(split_lua_value("old|", o, n));
    EXPECT_FALSE(split_lua_value("old", o, n));
    EXPECT_FALSE(split_lua_value("a|b|c", o, n));
}

// Runs inside its own temporary folder, so files the walk writes stay there.
class LuaWalk : public test::InTempDir
{
protected:
    ApkFile apk;

    void load(const test::ApkLayout &layout)
    {
        test::write_file(dir.file("stage.apk"), test::build_apk(layout));
        // The loader's messages are kept back and shown only if loading fails.
        CaptureStderr();
        bool ok = apk.LoadFromFile(dir.file("stage.apk"), true);
        std::string err = GetCapturedStderr();
        ASSERT_TRUE(ok) << err;
    }

    std::string member(const std::string &path)
    {
        // Paths of the form "sub.apk:s/in.lua" reach a member of a sub-archive.
        return test::member_text(apk, path);
    }

    // Runs the walk as the patch builder does; returns its result.
    bool walk(const std::vector<std::string> &values, uint64_t &count, std::string &err)
    {
        // The helper zeroes the count itself, so callers' starting values are overwritten.
        count = 0;
        CaptureStderr();
        // The patcher is given the archive, the values and the counter through VisitFiles.
        // const_cast is needed because the values go in as a non-const pointer.
        bool ok = apk.VisitFiles(lua_patcher, ".lua", &apk, const_cast<std::vector<std::string> *>(&values),
                                 &count);
        err = GetCapturedStderr();
        return ok;
    }
};

TEST_F(LuaWalk, PatchesEveryLuaMemberAndCountsEachOnce)
{
    test::ApkTree t;
    t.add_file("lua/two.lua", "a(\"Yes\") b(\"Yes\") c(\"No\")");
    t.add_file("lua/upper.LUA", "u(\"No\")", true);
    t.add_file("lua/none.lua", "n(\"Maybe\")");
    t.add_file("lua/tail.lua", "t(\"Yes\")" + NUL + "rest\"Yes\"");
    t.add_file("text/note.txt", "\"Yes\"");
    t.add_file("lua/old.lua.bak", "\"Yes\"");
    t.add_sub_file("sub.apk", "s/in.lua", "s(\"Yes\")", true);
    load(t.layout());

    uint64_t count = 0;
    std::string err;
    ASSERT_TRUE(walk({"Yes|Oui", "No|Non"}, count, err));
    EXPECT_EQ(err, "");
    // Four members changed: two.lua, upper.LUA, tail.lua and the sub-archive's s/in.lua. none.lua
    // matched nothing, and the .txt and .lua.bak members are not scripts. Upper-case ".LUA" counts
    // here, unlike option 3's case-sensitive ".asb" and ".gop" walks.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(member("lua/two.lua"), "a(\"Oui\") b(\"Oui\") c(\"Non\")");
    EXPECT_EQ(member("lua/upper.LUA"), "u(\"Non\")");
    EXPECT_EQ(member("lua/none.lua"), "n(\"Maybe\")");
    EXPECT_EQ(member("lua/tail.lua"), "t(\"Oui\")" + NUL + "rest\"Yes\"");
    EXPECT_EQ(member("text/note.txt"), "\"Yes\"");
    EXPECT_EQ(member("lua/old.lua.bak"), "\"Yes\"");
    EXPECT_EQ(member("sub.apk:s/in.lua"), "s(\"Oui\")");

    // Only changed members hold replacement bytes; a compressed member stays compressed.
    for (const FileEntry &e : apk.GetFiles())
    {
        if (e.path == "lua/none.lua" || e.path == "text/note.txt" || e.path == "lua/old.lua.bak")
        {
            EXPECT_EQ(e.new_data, nullptr) << e.path;
        }
        if (e.path == "lua/upper.LUA")
        {
            EXPECT_NE(e.new_data, nullptr);
            EXPECT_TRUE(e.IsCompressed());
        }
    }
}

TEST_F(LuaWalk, NoMatchCountsNothing)
{
    test::ApkTree t;
    t.add_file("a.lua", "x = \"Yes\"");
    load(t.layout());
    uint64_t count = 7;
    std::string err;
    // A member with no matching literal is not counted.
    ASSERT_TRUE(walk({"Other|Thing"}, count, err));
    EXPECT_EQ(count, 0u);
    // Index 0 is the root entry, so index 1 is a.lua.
    EXPECT_EQ(apk.GetFiles()[1].new_data, nullptr);
}

TEST_F(LuaWalk, UnreadableMemberStopsTheWalk)
{
    // The first script's data lies past the end of the file; the second is
    // never reached.
    test::ApkTree t;
    t.add_file("a.lua", "x = \"Yes\"");
    t.add_file("b.lua", "y = \"Yes\"");
    test::ApkImageInfo info;
    std::string image = test::build_apk(t.layout(), &info);
    // Entry 1 is a.lua: point its data far past the end of the file.
    test::put64(image, info.toc_records[1] + 16, image.size() + 4096);
    test::write_file(dir.file("stage.apk"), image);
    CaptureStderr();
    // The streamed message is evaluated only on failure. On success the next line ends the
    // capture.
    ASSERT_TRUE(apk.LoadFromFile(dir.file("stage.apk"), true)) << GetCapturedStderr();
    GetCapturedStderr();

    uint64_t count = 0;
    std::string err;
    EXPECT_FALSE(walk({"Yes|Oui"}, count, err));
    // The walk prints only this and returns false. b.lua is never reached, and nothing is counted.
    EXPECT_EQ(err, "Extract fail.\n");
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(member("b.lua"), "y = \"Yes\"");
}

// The replacement bytes of a stored member, read from the entry itself.
std::string replaced_text(const FileEntry &e)
{
    // For a stored member the entry's size gives the length of its new_data.
    return e.new_data ? std::string(reinterpret_cast<const char *>(e.new_data), (size_t)e.size) : "<not replaced>";
}

TEST_F(LuaWalk, MembersWhosePathsHoldAColonArePatchedLikeAnyOther)
{
    // A ":" in a path of the archive's own table, or in a sub-archive's
    // name, is no separator here: the walk's member is patched as found.
    test::ApkTree t;
    t.add_file("a:b.lua", "x = \"Yes\"");
    t.add_file("lua/c:d.lua", "y = \"Yes\"");
    t.add_file("plain.lua", "z = \"Yes\"");
    t.add_sub_file("s:t.apk", "in.lua", "s = \"Yes\"");
    t.add_sub_file("sub.apk", "e:f.lua", "u = \"Yes\"");
    load(t.layout());

    uint64_t count = 0;
    std::string err;
    ASSERT_TRUE(walk({"Yes|Oui"}, count, err)) << err;
    EXPECT_EQ(err, "");
    // All five members count, including one inside a sub-archive whose name has a colon.
    EXPECT_EQ(count, 5u);

    std::map<std::string, std::string> seen;
    for (const FileEntry &e : apk.GetFiles())
        if (!e.IsDirectory())
            seen[e.path] = replaced_text(e);
    for (const Fshd &f : apk.GetFshds())
        for (const FileEntry &e : f.files)
            seen[f.name + ":/" + e.path] = replaced_text(e);
    const std::map<std::string, std::string> want = {
        {"a:b.lua", "x = \"Oui\""},
        {"lua/c:d.lua", "y = \"Oui\""},
        {"plain.lua", "z = \"Oui\""},
        {"s:t.apk:/in.lua", "s = \"Oui\""},
        {"sub.apk:/e:f.lua", "u = \"Oui\""},
    };
    EXPECT_EQ(seen, want);
}

// Option 1 with a Lua section, run end to end, over a stage archive that
// holds a member with ":" in its path.
TEST(LuaTranslation, MemberWithAColonInItsPathIsPatched)
{
    test::TempDir dir;
    test::make_required_files(dir.path());
    test::ApkTree data;
    data.add_file("text/readme.txt", "readme");
    test::ApkTree stage;
    // Both scripts carry the same start text, so each one counts once toward "2 lua files
    // patched."
    stage.add_file("lua/a:b.lua", "a = \"Start\"", false, 1);
    stage.add_file("lua/plain.lua", "p = \"Start\"", false, 1);
    const test::ApkLayout data_layout = data.layout(), stage_layout = stage.layout();
    test::ApkImageInfo data_info, stage_info;
    test::write_file(dir.file("game_data/data.apk"), test::build_apk(data_layout, &data_info));
    test::write_file(dir.file("game_data/stage.apk"), test::build_apk(stage_layout, &stage_info));
    // The index is built from both layouts and from the offsets build_apk recorded in each info,
    // so both archives must be built first.
    test::write_file(dir.file("game_data/pack.idx"),
                     test::build_pack_index({{&data_layout, &data_info}, {&stage_layout, &stage_info}}));
    // A [Lua] section with one value changing "Start" to "Go".
    test::write_file(dir.file("translations/fr/translation.ini"), "[Lua]\nk = Start|Go\n");

    // Option 1, then a second answer of 1, then a blank line. Unlike the other runs, this one
    // exits with status 0.
    test::RunResult r = test::run_program(dir.path(), "1\n1\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Patching lua strings...\n2 lua files patched.\nSaving stage.apk...\n"
                         "Translation successfully done.\n"),
              std::string::npos)
        << r.out;

    // Read back with the test-side reader, which takes no member path.
    test::ApkLayout written;
    std::string why;
    // The patched stage.apk is read from the output tree, not from game_data.
    ASSERT_TRUE(test::read_apk(test::read_file(dir.file("output/TLXB60473/data/stage.apk")), &written, &why))
        << why;
    std::map<std::string, std::string> lua;
    for (const test::ApkLayoutEntry &e : written.entries)
        if (e.attributes != 1)
            lua[written.names[e.name_idx]] = e.data;
    EXPECT_EQ(lua, (std::map<std::string, std::string>{{"a:b.lua", "a = \"Go\""}, {"plain.lua", "p = \"Go\""}}));
}

} // namespace
