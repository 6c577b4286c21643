// Menu option 1 run end to end: a translation folder turned into a patch in
// output/, with stand-in outside programs and test-built game files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ApkFile.h"
#include "AsbFile.h"
#include "GopFile.h"
#include "IdxFile.h"
#include "Utils.h"
#include "apk_member.h"
#include "apk_writer.h"
#include "asb_builder.h"
#include "asb_images.h"
#include "gop_writer.h"
#include "idx_writer.h"
#include "pack_index.h"
#include "test_util.h"

using test::EXIT_PROMPT;
using test::MAIN_MENU;
using test::crlf;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Built with a count because a string literal stops at its first zero byte. It lets the expected
// texts below hold an embedded NUL, as in the KEY_CONFIG field and the tail of TAIL_LUA.
const std::string NUL(1, '\0');

// ---- The executable ---------------------------------------------------------

const uint64_t VERSION_AT = 0x10070;
// Copied into the fixture image at VERSION_AT, over the pattern; nothing else in this file reads
// these bytes.
const uint8_t VERSION[8] = {0x48, 0x42, 0x8B, 0xE5, 0x6A, 0x03, 0x00, 0x0A};
// CompletePatch checks the whole field as the value, one NUL, and 'F' filling the rest: "Touches"
// (7) + NUL (1) + 13 'F' = 21 bytes. IniRules and InjectorFails check only the value and its NUL.
const uint64_t KEY_CONFIG_AT = 0x6E9DA4;        // a text of 21 bytes
// CompletePatch expects this single byte to become 2 for "LANGUAGE_CODE = 2", with every other
// byte of the image left as the pattern.
const uint64_t LANGUAGE_CODE_AT = 0x315268;     // a 1-byte integer

// The plain image that the stand-in decoder writes: the version bytes in
// their place, a pattern everywhere else, so that stray writes show.
const std::string &fixture_image()
{
    // Built once per process by the static initializer, so every test sees the same bytes. The
    // size covers KEY_CONFIG_AT + 21 and LANGUAGE_CODE_AT with room to spare.
    static const std::string image = [] {
        // The zero fill is fully overwritten by the loop; only the size matters here.
        std::string s(0x6E9EDE + 0x1000, '\0');
        for (size_t i = 0; i < s.size(); i++)
            s[i] = (char)(i * 131 + (i >> 16));
        // Done after the loop, so the version bytes replace the pattern rather than being
        // overwritten by it.
        memcpy(&s[VERSION_AT], VERSION, sizeof(VERSION));
        return s;
    }();
    // Returned by reference; a test that needs a changed copy, as CompletePatch does, copies it
    // into a local string first.
    return image;
}

// The game's signed executable: the stand-in programs never look inside.
const std::string GAME_EBOOT = std::string("SCE\0\3\0\0\0signed container", 24);

// The decoder writes the image beside the executable; the injector records
// its arguments and writes the image into the executable it is given.
const std::string DECODER = "[ -f \"$1\" ] || exit 1\n"
                            "printf '%s\\n' \"$@\" > external_programs/decoder_args.txt\n"
                            "cp external_programs/image.elf \"$1.elf\"\n";
// Writes each argument on its own line, so CompletePatch can check that it got the output
// executable first and the decoded image second. `cat` then overwrites the first file with the
// second.
const std::string INJECTOR = "printf '%s\\n' \"$@\" > external_programs/injector_args.txt\n"
                             "cat \"$2\" > \"$1\"\n";
// A nonzero exit status. DecoderFails and InjectorFails substitute this for one outside program to
// make that step fail.
const std::string FAILING = "exit 3\n";

// ---- The archives -----------------------------------------------------------

test::AsbBuilder script(const std::string &text)
{
    // Two calls with the same text give the same bytes. Tests rely on this when they compare a
    // member with a fresh script(...).Build(), as in script("Bonjour") after "Hello" was replaced
    // in the disassembly.
    test::AsbBuilder b;
    b.name = "main";
    // AddString returns the string's index, which show() takes to display it.
    uint32_t t = b.AddString(text);
    b.AddFunction("main", 0, 0, test::AsbCode().show(t).ret().bytes);
    return b;
}

// Turns builder output into a std::string, so it compares directly with read_file and member
// results.
std::string bytes_of(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

// A parameter table with one text value.
std::string table(const std::string &label)
{
    // The same label always yields the same bytes. That is what lets CompletePatch compare the
    // compiled member with table("Etiquette").
    return test::build_gop(test::gop_label_table(label));
}

// Larger than the other members and stored compressed. CompletePatch checks that it comes back
// byte for byte and still compressed after data.apk is rewritten around it.
const std::string BIG(40000, 'b');

// The members of data.apk. The true arguments mark the compressed ones, and the "voice.apk"
// sub-archive is reached in ini entries as "voice.apk:v/one.bin".
test::ApkTree data_tree()
{
    test::ApkTree t;
    t.add_file("script/main.asb", bytes_of(script("Hello").Build()));
    t.add_file("script/other.asb", bytes_of(script("Other").Build()), true);
    t.add_file("param/table.gop", table("Label"), true);
    t.add_file("text/readme.txt", "game readme");
    t.add_file("text/big.bin", BIG, true);
    t.add_sub_file("voice.apk", "v/one.bin", "voice one", true);
    t.add_sub_file("voice.apk", "two.txt", "voice two");
    return t;
}

// Only a double-quoted string equal to the whole old text is replaced. "Start" and "Yes" change,
// while the single-quoted 'Yes', the bare Yes in the comment and "Yes!" stay; CompletePatch checks
// exactly that result.
const std::string TITLE_LUA = "title = \"Start\"\nask = \"Yes\" -- not Yes or 'Yes'\nno = \"Yes!\"\n";
// CompletePatch expects "Yes" before the first NUL to change and the quoted "Yes" after it to
// stay. The trailing bytes 0x01 0xFF must also survive.
const std::string TAIL_LUA = "t = \"Yes\"" + NUL + "\"Yes\" after the NUL" + NUL + "\x01\xff";

// The members of stage.apk, which the [Lua] pass walks. Patching covers .lua in either letter case
// and the sub-archive's s/in.lua, but not notes.txt. With "Start" and "Yes" mapped, 4 files change
// (title, MENU, tail, s/in.lua), since none.lua has no match. With "Start" alone, 2 change (title
// and s/in.lua).
test::ApkTree stage_tree()
{
    test::ApkTree t;
    t.add_file("lua/title.lua", TITLE_LUA, true, 1);
    t.add_file("lua/MENU.LUA", "m = \"Yes\"", false, 1);
    t.add_file("lua/tail.lua", TAIL_LUA, false, 1);
    t.add_file("lua/none.lua", "n = \"Nothing\"", true, 1);
    t.add_file("lua/notes.txt", "\"Yes\"", false, 1);
    t.add_file("etc/readme.txt", "stage readme", false, 1);
    t.add_sub_file("stage01.apk", "s/in.lua", "s = \"Start\"", true);
    t.add_sub("stage01.apk", 1);
    return t;
}

// ---- Reading what a run wrote -----------------------------------------------

struct LoadedApk
{
    // Holds the archive that member() and entry() read; the pointers entry() returns stay valid
    // only while this object lives.
    ApkFile apk;
    bool ok = false;

    // Stderr is captured and dropped so that load messages do not mix with the test's own output.
    // Callers assert ok before trusting the members.
    explicit LoadedApk(const std::string &path)
    {
        CaptureStderr();
        ok = apk.LoadFromFile(path, true);
        GetCapturedStderr();
    }

    // Accepts "sub.apk:inner/path" to reach a member of a sub-archive, as the ini entries name
    // them.
    std::string member(const std::string &path) const
    {
        return test::member_text(apk, path);
    }

    // Returns the first non-directory entry whose path matches exactly, with letter case
    // significant, or nullptr.
    const FileEntry *entry(const std::string &path) const
    {
        for (const FileEntry &e : apk.GetFiles())
            if (e.path == path && !e.IsDirectory())
                return &e;
        return nullptr;
    }
};

// Every file below a folder, as relative paths.
std::vector<std::string> files_below(const std::string &dir)
{
    // The lambda has no captures so it can be passed as a plain callback. It gets the output
    // vector and the prefix length through the void pointer instead.
    std::vector<std::string> out;
    struct Walk
    {
        std::vector<std::string> *out;
        // dir.size() + 1 also drops the separator, so ".../output/TLXB60473/eboot.bin" becomes
        // "TLXB60473/eboot.bin". The expected vectors in the tests are written in the order this
        // walk yields.
        size_t cut;
    } w{&out, dir.size() + 1};
    Utils::VisitDirectory(
        dir, true, false, true,
        [](const std::string &path, bool, void *p) {
            Walk *w = static_cast<Walk *>(p);
            w->out->push_back(path.substr(w->cut));
            // Returning true lets the walk go on to the next entry.
            return true;
        },
        &w, false);
    return out;
}

// The size test comes first, so compare never gets a start position past the end of s.
bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// With only the "fr" translation present it is listed as option 1, which is why run() answers "1"
// by default.
const std::string MENU_AND_LIST = std::string(MAIN_MENU) + "Choose translation:\n1) fr\n";
const std::string SUCCESS = "Translation successfully done.\n";
const std::string FAILED = "Translation failed.\n";

class Translate : public testing::Test
{
protected:
    // A fresh folder per test; every path below is made relative to it with dir.file().
    test::TempDir dir;
    // Kept after SetUp because build_pack_index needs them and LuaMemberThatCannotBeRead rebuilds
    // stage.apk from them.
    test::ApkLayout data_layout, stage_layout;
    // Filled by build_apk with the places of the members in each archive; the index is built from
    // these, so it agrees with the archives as written.
    test::ApkImageInfo data_info, stage_info;
    // In the order of the names arrays below: [0] eboot.bin, [1] data.apk, [2] stage.apk, [3]
    // pack.idx. IndexDoesNotLoad and ArchiveDoesNotLoad pick their files by these positions.
    std::string game_files[4];

    void SetUp() override
    {
        test::make_required_files(dir.path());
        program("vita-unmake-fself.exe", DECODER);
        program("vita-elf-inject.exe", INJECTOR);
        // The file that DECODER copies beside the executable it is given.
        test::write_file(dir.file("external_programs/image.elf"), fixture_image());

        data_layout = data_tree().layout();
        stage_layout = stage_tree().layout();
        test::write_file(dir.file("game_data/data.apk"), test::build_apk(data_layout, &data_info));
        test::write_file(dir.file("game_data/stage.apk"), test::build_apk(stage_layout, &stage_info));
        test::write_file(dir.file("game_data/pack.idx"),
                         test::build_pack_index({{&data_layout, &data_info}, {&stage_layout, &stage_info}}));
        test::write_file(dir.file("game_data/eboot.bin"), GAME_EBOOT);
        // Records the game files after they are written. A test that rewrites one of them calls
        // snapshot() again, or TearDown would report the test's own change.
        snapshot();
    }

    void TearDown() override
    {
        // No run, successful or not, changes the game's own files.
        const char *names[4] = {"eboot.bin", "data.apk", "stage.apk", "pack.idx"};
        // EXPECT rather than ASSERT so that every changed file is reported, not just the first.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(test::read_file(dir.file(std::string("game_data/") + names[i])), game_files[i]) << names[i];
    }

    void snapshot()
    {
        const char *names[4] = {"eboot.bin", "data.apk", "stage.apk", "pack.idx"};
        for (int i = 0; i < 4; i++)
            game_files[i] = test::read_file(dir.file(std::string("game_data/") + names[i]));
    }

    // Installs a shell script under the name the program runs, replacing the one SetUp wrote.
    void program(const std::string &name, const std::string &text)
    {
        test::write_script(dir.file("external_programs/" + name), text);
    }

    // A file of the translation "fr" (or another).
    void put(const std::string &relative, const std::string &bytes, const std::string &translation = "fr")
    {
        // Writes below translations/<translation>/, "fr" unless a test names another.
        test::write_file(dir.file("translations/" + translation + "/" + relative), bytes);
    }
    void ini(const std::string &text, const std::string &translation = "fr")
    {
        put("translation.ini", text, translation);
    }

    // Answers the main menu with 1, then the translation choice, then an empty line. The expected
    // output of each test ends with EXIT_PROMPT.
    test::RunResult run(const std::string &choice = "1")
    {
        return test::run_program(dir.path(), "1\n" + choice + "\n\n");
    }

    std::string out(const std::string &relative) const
    {
        return test::read_file(dir.file("output/" + relative));
    }
    // Returns an empty list when output/ holds no files, which expect_left({}) relies on.
    std::vector<std::string> output_files() const
    {
        return files_below(dir.file("output"));
    }

    // The disassembly of a test-built script, for a translator to edit.
    static std::string asbasm(const test::AsbBuilder &b)
    {
        return test::disassembly(b.Build());
    }

    // The XML form of a table, for a translator to edit.
    void put_table_xml(const std::string &relative, const std::string &image)
    {
        write_table_xml(dir.file("translations/fr/" + relative), image);
    }
    // The ASSERTs here only leave this helper. Callers that must stop on a failure wrap the call
    // in ASSERT_NO_FATAL_FAILURE, as the link test does.
    static void write_table_xml(const std::string &path, const std::string &image)
    {
        GopFile gop;
        ASSERT_TRUE(gop.Load((const uint8_t *)image.data(), image.size()));
        ASSERT_TRUE(gop.DecompileToFile(path, true, true));
    }

    // The written index agrees with the written archives of the packs that
    // were rewritten, and keeps the game's values for the others.
    void expect_index_consistent(bool data_written, bool stage_written)
    {
        // Both loads are under one stderr capture so that load messages stay out of the output.
        IdxFile written, game;
        CaptureStderr();
        ASSERT_TRUE(written.LoadFromFile(dir.file("output/TLXB60473/data/pack.idx"), true));
        ASSERT_TRUE(game.LoadFromFile(dir.file("game_data/pack.idx"), true));
        GetCapturedStderr();
        // The entries are compared by position below, so both indexes must hold the same number in
        // the same order.
        ASSERT_EQ(written.GetFiles().size(), game.GetFiles().size());

        const bool written_pack[2] = {data_written, stage_written};
        const char *apk_paths[2] = {"output/TLXB60473/data/data.apk", "output/TLXB60473/data/stage.apk"};
        for (uint32_t pack = 0; pack < 2; pack++)
        {
            // A pack that was not rewritten keeps the game's offsets, sizes and header ident.
            if (!written_pack[pack])
            {
                for (size_t i = 0; i < game.GetFiles().size(); i++)
                {
                    const FileEntry &g = game.GetFiles()[i], &w = written.GetFiles()[i];
                    if (g.pack_idx != pack)
                        continue;
                    EXPECT_EQ(w.offset, g.offset) << g.path;
                    EXPECT_EQ(w.size, g.size) << g.path;
                    EXPECT_EQ(w.compressed_size, g.compressed_size) << g.path;
                }
                EXPECT_EQ(memcmp(written.GetPacks()[pack].header_ident, game.GetPacks()[pack].header_ident, 16), 0);
                continue;
            }
            // A rewritten pack must match the archive that was written, member by member.
            LoadedApk apk(dir.file(apk_paths[pack]));
            ASSERT_TRUE(apk.ok) << apk_paths[pack];
            // The index's copy of the pack's 16-byte header ident must equal the one in the
            // written archive.
            EXPECT_EQ(memcmp(written.GetPacks()[pack].header_ident, apk.apk.GetHeaderIdent(), 16), 0);
            size_t members = 0;
            for (const FileEntry &w : written.GetFiles())
            {
                // Directories are skipped because they hold no data place to compare.
                if (w.pack_idx != pack || w.IsDirectory())
                    continue;
                const FileEntry *a = apk.entry(w.path);
                ASSERT_NE(a, nullptr) << w.path;
                EXPECT_EQ(w.offset, a->offset) << w.path;
                EXPECT_EQ(w.size, a->size) << w.path;
                EXPECT_EQ(w.compressed_size, a->compressed_size) << w.path;
                EXPECT_EQ(w.attributes, a->attributes) << w.path;
                members++;
            }
            // Guards against passing with no members compared, for instance when every pack number
            // is wrong.
            EXPECT_GT(members, 0u);
            // Every sub-archive's place and digest match the written file.
            std::string image = test::read_file(dir.file(apk_paths[pack]));
            for (const Fsls &f : written.GetFsls())
            {
                if (f.pack_idx != pack)
                    continue;
                // Checked before hashing, so Md5 and substr never read past the end of the file.
                ASSERT_LE(f.offset + f.size, image.size()) << f.name;
                uint8_t digest[16];
                // Each sub-archive record's offset, size and digest must describe bytes that
                // really start a sub-archive in the written file.
                Utils::Md5(image.data() + f.offset, (uint32_t)f.size, digest);
                EXPECT_EQ(memcmp(digest, f.md5, 16), 0) << f.name;
                // Eight bytes at that offset: the signature an archive starts with, the same one
                // the load errors below name.
                EXPECT_EQ(image.substr(f.offset, 8), "ENDILTLE") << f.name;
            }
        }
    }
};

// ---- The successful road ----------------------------------------------------

TEST_F(Translate, CompletePatch)
{
    // Edits the disassembly as a translator would, by replacing the displayed text in place.
    std::string text = asbasm(script("Hello"));
    size_t at = text.find("Hello");
    ASSERT_NE(at, std::string::npos);
    // 5 is the length of "Hello".
    text.replace(at, 5, "Bonjour");
    put("scripts/main.asbasm", text);
    put_table_xml("tables/table.gop.xml", table("Etiquette"));
    put("texts/readme.txt", "lisez-moi");
    put("texts/one.bin", "voix un");
    put("stage/readme.txt", "lisez-moi aussi");
    // Uses every section. The run handles them in the order eboot, then data.apk, then stage.apk
    // with the Lua strings last, as the expected progress shows.
    ini("[Eboot]\n"
        "KEY_CONFIG = Touches\n"
        "LANGUAGE_CODE = 2\n"
        "[Data]\n"
        "1 = scripts/main.asbasm, script/main.asb\n"
        "2 = texts/readme.txt, text/readme.txt\n"
        "3 = texts/one.bin, voice.apk:v/one.bin\n"
        "4 = tables/table.gop.xml, param/table.gop\n"
        "[Stage]\n"
        "1 = stage/readme.txt, /etc/readme.txt\n"
        "[Lua]\n"
        "start = Start|Commencer\n"
        "yes = Yes|Oui\n");

    test::RunResult r = run();
    const std::string progress = "Loading eboot...\n"
                                 "Saving eboot...\n"
                                 "Loading data.apk...\n"
                                 "Compiling \"scripts/main.asbasm\"...\n"
                                 "Replacing \"script/main.asb\"...\n"
                                 "Reading \"texts/readme.txt\"...\n"
                                 "Replacing \"text/readme.txt\"...\n"
                                 "Reading \"texts/one.bin\"...\n"
                                 "Replacing \"voice.apk:v/one.bin\"...\n"
                                 "Compiling \"tables/table.gop.xml\"...\n"
                                 "Replacing \"param/table.gop\"...\n"
                                 "Saving data.apk...\n"
                                 "Loading stage.apk...\n"
                                 "Reading \"stage/readme.txt\"...\n"
                                 "Replacing \"/etc/readme.txt\"...\n"
                                 "Patching lua strings...\n"
                                 "4 lua files patched.\n"
                                 "Saving stage.apk...\n";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, MENU_AND_LIST + progress + SUCCESS + EXIT_PROMPT);
    EXPECT_EQ(r.status, 0);
    // The log holds the same progress lines, with CRLF line ends.
    EXPECT_EQ(test::read_file(dir.file("log.txt")), crlf(progress));

    // Sorted as files_below returns them; no decoded image or other temporary file may remain in
    // output/.
    std::vector<std::string> expected_files = {"TLXB60473/data/data.apk", "TLXB60473/data/pack.idx",
                                               "TLXB60473/data/stage.apk", "TLXB60473/eboot.bin"};
    EXPECT_EQ(output_files(), expected_files);

    // The executable: the image with the two variables written, nothing else.
    std::string eboot = out("TLXB60473/eboot.bin");
    std::string image = fixture_image();
    // "Touches" (7 bytes) + NUL + 13 'F' fills the 21-byte field exactly.
    image.replace(KEY_CONFIG_AT, 21, "Touches" + NUL + std::string(13, 'F'));
    image[LANGUAGE_CODE_AT] = 2;
    // EXPECT_TRUE rather than EXPECT_EQ, so that a mismatch does not print two images of several
    // megabytes.
    EXPECT_TRUE(eboot == image);
    // The decoder gets the game's executable; the injector gets the output copy and the image the
    // decoder wrote beside the game executable.
    EXPECT_EQ(test::read_file(dir.file("external_programs/decoder_args.txt")), "game_data/eboot.bin\n");
    EXPECT_EQ(test::read_file(dir.file("external_programs/injector_args.txt")),
              "output/TLXB60473/eboot.bin\ngame_data/eboot.bin.elf\n");
    // The decoded image beside the game executable is gone after a successful run.
    EXPECT_FALSE(test::exists(dir.file("game_data/eboot.bin.elf")));

    // data.apk: replaced members hold the new bytes and keep their kind; the
    // rest is as it was.
    LoadedApk data(dir.file("output/TLXB60473/data/data.apk"));
    ASSERT_TRUE(data.ok);
    LoadedApk game_data(dir.file("game_data/data.apk"));
    EXPECT_EQ(data.member("script/main.asb"), bytes_of(script("Bonjour").Build()));
    EXPECT_EQ(data.member("text/readme.txt"), "lisez-moi");
    EXPECT_EQ(data.member("voice.apk:v/one.bin"), "voix un");
    EXPECT_EQ(data.member("param/table.gop"), table("Etiquette"));
    // A replaced member keeps the kind it had: the table stays compressed and the readme stays
    // stored.
    EXPECT_TRUE(data.entry("param/table.gop")->IsCompressed());
    EXPECT_TRUE(data.entry("text/readme.txt")->attributes == APK_ATTR_STORED);
    // Members with no entry are carried over with the same bytes.
    EXPECT_EQ(data.member("script/other.asb"), game_data.member("script/other.asb"));
    EXPECT_EQ(data.member("text/big.bin"), BIG);
    EXPECT_EQ(data.member("voice.apk:two.txt"), "voice two");
    EXPECT_TRUE(data.entry("text/big.bin")->IsCompressed());

    // stage.apk: the Lua strings in every ".lua" member, sub-archives
    // included, each script counted once.
    LoadedApk stage(dir.file("output/TLXB60473/data/stage.apk"));
    ASSERT_TRUE(stage.ok);
    EXPECT_EQ(stage.member("etc/readme.txt"), "lisez-moi aussi");
    EXPECT_EQ(stage.member("lua/title.lua"),
              "title = \"Commencer\"\nask = \"Oui\" -- not Yes or 'Yes'\nno = \"Yes!\"\n");
    EXPECT_TRUE(stage.entry("lua/title.lua")->IsCompressed());
    EXPECT_EQ(stage.member("lua/MENU.LUA"), "m = \"Oui\"");
    EXPECT_EQ(stage.member("lua/tail.lua"), "t = \"Oui\"" + NUL + "\"Yes\" after the NUL" + NUL + "\x01\xff");
    // No string in none.lua matches, so it is unchanged; notes.txt is skipped for its suffix even
    // though it holds "Yes".
    EXPECT_EQ(stage.member("lua/none.lua"), "n = \"Nothing\"");
    EXPECT_EQ(stage.member("lua/notes.txt"), "\"Yes\"");
    EXPECT_EQ(stage.member("stage01.apk:s/in.lua"), "s = \"Commencer\"");

    expect_index_consistent(true, true);
}

TEST_F(Translate, EmptyIniWritesOnlyTheIndex)
{
    // Both an empty file and a file with only section headers and a comment count as "nothing to
    // do".
    for (const std::string &text : {std::string(), std::string("[Eboot]\n[Data]\n[Stage]\n[Lua]\n; nothing\n")})
    {
        ini(text);
        test::RunResult r = run();
        EXPECT_EQ(r.out, MENU_AND_LIST + SUCCESS + EXIT_PROMPT);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Only the index is written, and it equals the game's index after a load and a save.
        EXPECT_EQ(output_files(), std::vector<std::string>{"TLXB60473/data/pack.idx"});
        // The index as loaded and saved again.
        IdxFile game;
        CaptureStderr();
        ASSERT_TRUE(game.LoadFromFile(dir.file("game_data/pack.idx"), true));
        GetCapturedStderr();
        EXPECT_TRUE(out("TLXB60473/data/pack.idx") == test::saved_idx(game));
        // The decoder leaves its argument file only when it runs, so its absence shows that the
        // executable was not touched.
        EXPECT_FALSE(test::exists(dir.file("external_programs/decoder_args.txt")));
    }
}

// "NULL" as the new text stands for the empty string: "Start" becomes "" in both title.lua and the
// sub-archive, which makes 2 files patched.
TEST_F(Translate, LuaOnlyWritesTheStageArchive)
{
    ini("[Lua]\nmsg = Start|NULL\n");
    test::RunResult r = run();
    const std::string progress = "Loading stage.apk...\n"
                                 "Patching lua strings...\n"
                                 "2 lua files patched.\n"
                                 "Saving stage.apk...\n";
    EXPECT_EQ(r.out, MENU_AND_LIST + progress + SUCCESS + EXIT_PROMPT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output_files(), (std::vector<std::string>{"TLXB60473/data/pack.idx", "TLXB60473/data/stage.apk"}));
    LoadedApk stage(dir.file("output/TLXB60473/data/stage.apk"));
    EXPECT_EQ(stage.member("lua/title.lua"), "title = \"\"\nask = \"Yes\" -- not Yes or 'Yes'\nno = \"Yes!\"\n");
    EXPECT_EQ(stage.member("stage01.apk:s/in.lua"), "s = \"\"");
    // data.apk is not written, so its pack keeps the game's index values.
    expect_index_consistent(false, true);
}

// The archive is saved even when 0 files are patched, and its scripts keep their bytes.
TEST_F(Translate, NoMatchingLuaStringStillWritesTheArchive)
{
    ini("[Lua]\nmsg = Absent|Nothing\n");
    test::RunResult r = run();
    EXPECT_NE(r.out.find("0 lua files patched.\nSaving stage.apk...\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    LoadedApk stage(dir.file("output/TLXB60473/data/stage.apk"));
    LoadedApk game(dir.file("game_data/stage.apk"));
    EXPECT_EQ(stage.member("lua/title.lua"), game.member("lua/title.lua"));
    expect_index_consistent(false, true);
}

TEST_F(Translate, IndexWhosePathsDifferFromTheArchiveIsReported)
{
    // The game's index names the root of the data archive otherwise, so
    // that none of that pack's members finds its counterpart: the patch is
    // still made, and the user is told.
    test::ApkTree renamed = data_tree();
    // Prefixes every path of the data pack's index entries with "data/", so "script/main.asb"
    // becomes "data/script/main.asb" and matches nothing in the archive.
    renamed.set_root_name("data");
    const test::ApkLayout renamed_layout = renamed.layout();
    test::write_file(dir.file("game_data/pack.idx"),
                     test::build_pack_index({{&renamed_layout, &data_info}, {&stage_layout, &stage_info}}));
    snapshot();
    put("a.txt", "a");
    ini("[Data]\n1 = a.txt, text/readme.txt\n");

    test::RunResult r = run();
    const std::string progress = "Loading data.apk...\n"
                                 "Reading \"a.txt\"...\n"
                                 "Replacing \"text/readme.txt\"...\n"
                                 "Saving data.apk...\n";
    // A warning, not an error: the run still succeeds, and the same text follows the progress in
    // log.txt.
    const std::string warning = "bool IdxFile::UpdateFrom(ApkFile*, uint32_t): warning, 5 of 5 members of pack 0 "
                                "in the index found no counterpart in the archive; the first is "
                                "\"data/script/main.asb\".\n";
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(r.out, MENU_AND_LIST + progress + SUCCESS + EXIT_PROMPT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir.file("log.txt")), crlf(progress + warning));
    EXPECT_EQ(output_files(), (std::vector<std::string>{"TLXB60473/data/data.apk", "TLXB60473/data/pack.idx"}));
}

// In the Lua entry the ini holds Line\\nBreak. The expected member holds Line\nBreak, a single
// backslash followed by n.
TEST_F(Translate, IniRules)
{
    // Section names in any letter case and repeated headers; a later entry
    // for the same member or variable wins; a blank item is dropped;
    // suffixes match in any letter case; an escaped line feed in Lua is
    // the two characters backslash and n.
    put("a.ASBASM", [] {
        // The suffix ".ASBASM" in upper case still selects assembly.
        std::string t = asbasm(script("Hello"));
        t.replace(t.find("Hello"), 5, "Hallo");
        return t;
    }());
    put("first.txt", "first");
    put("second.txt", "second");
    // "second.txt,,text/readme.txt" has an empty middle item. Once it is dropped, two items remain
    // and entry 2 replaces what entry 1 put in text/readme.txt.
    ini("[data]\n"
        "1 = first.txt,text/readme.txt\n"
        "[Eboot]\n"
        "KEY_CONFIG = One\n"
        "KEY_CONFIG = Two\n"
        "[DATA]\n"
        "2 = second.txt,,text/readme.txt\n"
        "3 = a.ASBASM,script/main.asb\n"
        "[lua]\n"
        "k = Start|Line\\\\nBreak\n");
    test::RunResult r = run();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    LoadedApk data(dir.file("output/TLXB60473/data/data.apk"));
    EXPECT_EQ(data.member("text/readme.txt"), "second");
    EXPECT_EQ(data.member("script/main.asb"), bytes_of(script("Hallo").Build()));
    LoadedApk stage(dir.file("output/TLXB60473/data/stage.apk"));
    EXPECT_EQ(stage.member("stage01.apk:s/in.lua"), "s = \"Line\\nBreak\"");
    // Four bytes are enough to show that "Two", the later value, was written with its NUL.
    EXPECT_EQ(out("TLXB60473/eboot.bin").substr(KEY_CONFIG_AT, 4), "Two" + NUL);
}

// ---- Choosing a translation ------------------------------------------------

class Choice : public Translate
{
protected:
    // Only folders holding translation.ini are listed: "c" has none and file.ini is not a folder.
    // LIST therefore shows a and b alone.
    void SetUp() override
    {
        Translate::SetUp();
        ini("", "a");                                       // succeeds
        ini("[Eboot]\nNO_SUCH_VARIABLE = x\n", "b");        // fails
        // A folder without translation.ini, which must not be listed.
        test::write_file(dir.file("translations/c/readme.txt"), "no translation.ini here");
        test::write_file(dir.file("translations/file.ini"), "not a folder");
    }
};

// The list as the program prints it, with a and b numbered from 1.
const std::string LIST = "Choose translation:\n1) a\n2) b\n";
const std::string INVALID = "Invalid option. Try again.\n";
// What the second translation prints: it fails at its first variable.
const std::string B_FAILED = "Loading eboot...\n" + FAILED;

// Leading zeros and blanks, a tab or a trailing carriage return still pick an entry. Picking "a"
// gives status 0 and picking "b" gives 255.
TEST_F(Choice, AnswersThatPick)
{
    struct Case
    {
        std::string answer;
        int status;
    } cases[] = {{"1", 0}, {"01", 0}, {" 2 ", 255}, {"2\r", 255}, {"\t001", 0}};
    for (const Case &c : cases)
    {
        test::RunResult r = run(c.answer);
        EXPECT_EQ(r.status, c.status) << c.answer;
        EXPECT_EQ(r.out, MAIN_MENU + LIST + (c.status == 0 ? SUCCESS : B_FAILED) + EXIT_PROMPT) << c.answer;
    }
}

TEST_F(Choice, InvalidAnswersAskAgain)
{
    // Seven refused answers: "0", "00", "+1", "1a", empty, "3" (past the list), "-1". The final
    // "2" picks b.
    test::RunResult r = run("0\n00\n+1\n1a\n\n3\n-1\n2");
    std::string expected = MAIN_MENU + LIST;
    for (int i = 0; i < 7; i++)
        expected += INVALID + LIST;
    EXPECT_EQ(r.out, expected + B_FAILED + EXIT_PROMPT);
    EXPECT_EQ(r.err, "Error: variable \"NO_SUCH_VARIABLE\" in [Eboot] doesn't exist, translation aborted.\n");
    EXPECT_EQ(r.status, 255);
}

// Input ends before an answer is given, which fails like a translation and creates no output
// folder. "1\n7\n" has one refused answer first; its size above 2 tells the two inputs apart.
TEST_F(Choice, EndOfInputIsAFailedTranslation)
{
    for (const std::string &input : {std::string("1\n"), std::string("1\n7\n")})
    {
        test::RunResult r = test::run_program(dir.path(), input);
        std::string expected = MAIN_MENU + LIST;
        if (input.size() > 2)
            expected += INVALID + LIST;
        EXPECT_EQ(r.out, expected + FAILED + EXIT_PROMPT);
        EXPECT_EQ(r.status, 255);
        EXPECT_FALSE(test::exists(dir.file("output")));
    }
}

TEST_F(Choice, ALongLineIsReadInPieces)
{
    // The answer is read 255 bytes at a time: the first piece is all
    // blanks (invalid), the rest " 1" picks the first translation.
    test::RunResult r = run(std::string(255, ' ') + " 1");
    // The first piece is refused; the second picks "a".
    EXPECT_EQ(r.out, MAIN_MENU + LIST + INVALID + LIST + SUCCESS + EXIT_PROMPT);
    EXPECT_EQ(r.status, 0);
}

// Runs without the fixture, so no translations folder exists at first.
TEST(TranslateMenu, NoTranslations)
{
    test::TempDir dir;
    test::make_required_files(dir.path());
    test::RunResult r = test::run_program(dir.path(), "1\n");
    EXPECT_EQ(r.err, "\"translations\" directory doesn't exist!\n");
    EXPECT_EQ(r.out, std::string(MAIN_MENU) + EXIT_PROMPT);
    EXPECT_EQ(r.status, 255);

    test::write_file(dir.file("translations/empty/readme.txt"), "x");
    r = test::run_program(dir.path(), "1\n");
    // Unlike the other messages, this one has no line end.
    EXPECT_EQ(r.err, "There are no translations in \"translations\" directory!");
    EXPECT_EQ(r.out, std::string(MAIN_MENU) + EXIT_PROMPT);
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(test::exists(dir.file("output")));
}

// ---- Failures -----------------------------------------------------------------

const std::string ZK_LOAD = "virtual bool ZKEboot::LoadFromFile(const string&, bool): ";
// Prefix of the messages the executable's save writes to stderr; ZK_LOAD is the matching prefix
// for loads.
const std::string ZK_SAVE = "virtual bool ZKEboot::SaveToFile(const string&, bool, bool): ";
const std::string ABORTED = "Translation aborted.\n";

class Failure : public Translate
{
protected:
    // Runs the translation, which must fail; returns what it printed on
    // standard error.
    std::string fail()
    {
        // Every failure exits with 255 and ends its output with the failure line and the exit
        // prompt; last_out keeps that output for further checks.
        test::RunResult r = run();
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(ends_with(r.out, FAILED + EXIT_PROMPT)) << r.out;
        last_out = r.out;
        return r.err;
    }
    std::string last_out;

    // Also requires output/ to exist, even when empty, because it is set up before any step runs.
    void expect_left(const std::vector<std::string> &files)
    {
        EXPECT_TRUE(test::exists(dir.file("output")));
        EXPECT_EQ(output_files(), files);
    }
};

// Variable names are matched with letter case, and one bad variable refuses the whole section
// before anything is saved, even after a valid one. No file is written and no decoded image is
// left.
TEST_F(Failure, EbootVariableUnknownOrTooLarge)
{
    struct Case
    {
        std::string entries;
        std::string err;
    } cases[] = {
        {"key_config = x\n", "Error: variable \"key_config\" in [Eboot] doesn't exist, translation aborted.\n"},
        {"KEY_CONFIG = ok\nLANGUAGE = 1\n",
         "Error: variable \"LANGUAGE\" in [Eboot] doesn't exist, translation aborted.\n"},
        {"LEVEL_N = 123456789012\n",
         "Value for variable \"LEVEL_N\" in [Eboot] is too large.\nTranslation aborted.\n"},
    };
    for (const Case &c : cases)
    {
        ini("[Eboot]\n" + c.entries + "[Data]\n1 = x.txt, text/readme.txt\n");
        EXPECT_EQ(fail(), c.err) << c.entries;
        EXPECT_EQ(last_out, MENU_AND_LIST + "Loading eboot...\n" + FAILED + EXIT_PROMPT);
        expect_left({});
        EXPECT_FALSE(test::exists(dir.file("game_data/eboot.bin.elf")));
    }
}

// The load error is followed by the line naming the executable.
TEST_F(Failure, DecoderFails)
{
    program("vita-unmake-fself.exe", FAILING);
    ini("[Eboot]\nKEY_CONFIG = x\n");
    EXPECT_EQ(fail(), ZK_LOAD + "cannot run program \"external_programs/vita-unmake-fself.exe\" or it failed.\n" +
                          "Failed to load \"game_data/eboot.bin\".\n");
    expect_left({});
}

TEST_F(Failure, ExecutableMissing)
{
    // snapshot() then records the missing file, so TearDown compares against that state.
    remove(dir.file("game_data/eboot.bin").c_str());
    snapshot();
    ini("[Eboot]\nKEY_CONFIG = x\n");
    std::string err = fail();
    EXPECT_NE(err.find("Failed to load \"game_data/eboot.bin\".\n"), std::string::npos) << err;
    expect_left({});
}

// The executable is copied into output/ before injection, so the copy stays with the game's bytes.
// The decoded image beside the game executable is kept with the new value.
TEST_F(Failure, InjectorFails)
{
    program("vita-elf-inject.exe", FAILING);
    ini("[Eboot]\nKEY_CONFIG = x\n");
    EXPECT_EQ(fail(), ZK_SAVE + "cannot run program \"external_programs/vita-elf-inject.exe\" or it failed.\n" +
                          "Failed to save eboot.\n");
    // The copy of the executable stays, and so does the changed image.
    expect_left({"TLXB60473/eboot.bin"});
    EXPECT_EQ(out("TLXB60473/eboot.bin"), GAME_EBOOT);
    std::string image = test::read_file(dir.file("game_data/eboot.bin.elf"));
    EXPECT_EQ(image.substr(KEY_CONFIG_AT, 2), "x" + NUL);
}

// Changing the first byte breaks the signature. The eboot was already saved, which shows that the
// index is loaded after the executable step.
TEST_F(Failure, IndexDoesNotLoad)
{
    std::string idx = game_files[3];
    idx[0] = 'X';
    test::write_file(dir.file("game_data/pack.idx"), idx);
    snapshot();
    ini("[Eboot]\nKEY_CONFIG = x\n[Data]\n1 = a.txt, text/readme.txt\n");
    put("a.txt", "a");
    EXPECT_EQ(fail(), "virtual bool IdxFile::Load(const uint8_t*, size_t): Invalid ENDILTLE signature.\n"
                      "Failed to load \"game_data/pack.idx\".\n");
    expect_left({"TLXB60473/eboot.bin"});
}

// data.apk is saved before stage.apk is loaded, so it stays in output/. No index is written.
TEST_F(Failure, ArchiveDoesNotLoad)
{
    std::string apk = game_files[2];
    apk[0] = 'X';
    test::write_file(dir.file("game_data/stage.apk"), apk);
    snapshot();
    put("a.txt", "a");
    ini("[Data]\n1 = a.txt, text/readme.txt\n[Lua]\nk = a|b\n");
    EXPECT_EQ(fail(), "virtual bool ApkFile::LoadFromFile(const string&, bool): Invalid ENDILTLE signature.\n"
                      "Failed to load apk \"game_data/stage.apk\".\n");
    // The archive written before stays.
    expect_left({"TLXB60473/data/data.apk"});
}

TEST_F(Failure, ValuesThatAreNotTwoItems)
{
    // One item, three items, "NULL" alone, and two blank items that leave none after blanks are
    // dropped.
    for (std::string value : {"a.bin", "a.bin,b,c", "NULL", ", ,"})
    {
        ini("[Data]\nentry = " + value + "\n");
        EXPECT_EQ(fail(), "Invalid value \"" + value + "\".\n" +
                              "Check that there are two paths separated by a single comma and not less or more.\n" +
                              ABORTED)
            << value;
        expect_left({});
    }
}

// "missing.asbasm" fails like a bad one: an unreadable text is reported as a failed compilation.
TEST_F(Failure, FilesThatCannotBeConverted)
{
    put("bad.asbasm", "this is no assembly text\n");
    put("bad.gop.xml", "<not closed");
    struct Case
    {
        std::string file;
        std::string progress;
        std::string err_end;
    } cases[] = {
        {"bad.asbasm", "Compiling \"bad.asbasm\"...\n", "Compilation failed. Translation aborted.\n"},
        {"missing.asbasm", "Compiling \"missing.asbasm\"...\n", "Compilation failed. Translation aborted.\n"},
        {"bad.gop.xml", "Compiling \"bad.gop.xml\"...\n", "Compilation failed. Translation aborted.\n"},
        {"missing.txt", "Reading \"missing.txt\"...\n",
         "Cannot open file \"translations/fr/missing.txt\" for reading.\nError given by the system: "},
    };
    for (const Case &c : cases)
    {
        ini("[Data]\n1 = " + c.file + ", text/readme.txt\n");
        std::string err = fail();
        EXPECT_NE(err.find(c.err_end), std::string::npos) << c.file << ": " << err;
        EXPECT_EQ(last_out, MENU_AND_LIST + "Loading data.apk...\n" + c.progress + FAILED + EXIT_PROMPT) << c.file;
        expect_left({});
    }
    // The system's reason varies, so only the closing line is checked here.
    ini("[Data]\n1 = missing.txt, text/readme.txt\n");
    std::string err = fail();
    EXPECT_TRUE(ends_with(err, "\nFailed. Translation aborted.\n")) << err;
}

TEST_F(Failure, MemberNotInTheArchive)
{
    put("a.txt", "a");
    // A member differing only in letter case, a folder, an unknown sub-archive, and an unknown
    // member of a known sub-archive. [Data] runs before [Stage], so stage.apk is never loaded.
    for (std::string member : {"text/README.txt", "text", "nosub.apk:v/one.bin", "voice.apk:v/none.bin"})
    {
        ini("[Stage]\n1 = a.txt, etc/readme.txt\n[Data]\n1 = a.txt, " + member + "\n");
        EXPECT_EQ(fail(), "Replace failed. Translation aborted.\n") << member;
        EXPECT_EQ(last_out, MENU_AND_LIST + "Loading data.apk...\nReading \"a.txt\"...\nReplacing \"" + member +
                                "\"...\n" + FAILED + EXIT_PROMPT);
        expect_left({});
    }
}

// An empty new text is refused, unlike "NULL". Three items are refused. An escaped line feed in
// the new text is refused because it would break the file.
TEST_F(Failure, LuaValues)
{
    put("a.txt", "a");
    struct Case
    {
        std::string lua;
        std::string err;
    } cases[] = {
        {"ok = a|b\nbad = old|\n", "Invalid value in [Lua] section (in \"bad\"). Make sure there are only two "
                                   "items, separated by |.\n"},
        {"bad = a|b|c\n", "Invalid value in [Lua] section (in \"bad\"). Make sure there are only two items, "
                          "separated by |.\n"},
        {"nl = a|b\\nc\n",
         "ERROR: a new line \\n found in lua string (\"nl\"). Please use \\\\n instead or the file will break.\n"},
    };
    for (const Case &c : cases)
    {
        // The Stage members are replaced first, then the Lua values checked.
        ini("[Data]\n1 = a.txt, text/readme.txt\n[Stage]\n1 = a.txt, etc/readme.txt\n[Lua]\n" + c.lua);
        EXPECT_EQ(fail(), c.err + ABORTED) << c.lua;
        EXPECT_NE(last_out.find("Saving data.apk...\nLoading stage.apk...\nReading \"a.txt\"...\n"
                                "Replacing \"etc/readme.txt\"...\n" + FAILED),
                  std::string::npos)
            << last_out;
        expect_left({"TLXB60473/data/data.apk"});
    }
    // A line feed in the old text is not refused.
    ini("[Lua]\nk = a\\nb|c\n");
    test::RunResult r = run();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Failure, LuaMemberThatCannotBeRead)
{
    // Rebuilt from the kept layout so that stage_info gives the place of each record in the table
    // of contents.
    std::string stage = test::build_apk(stage_layout, &stage_info);
    // Point lua/title.lua's data far past the end of the file.
    size_t title = 0;
    // Keeps the last entry named "title.lua". Entry 0 is never that file, so 0 means it was not
    // found.
    for (size_t i = 0; i < stage_layout.entries.size(); i++)
        if (stage_layout.names[stage_layout.entries[i].name_idx] == "title.lua")
            title = i;
    ASSERT_NE(title, 0u);
    // The existing comment above says where the data is pointed; the archive still loads, and the
    // failure comes only when the member is extracted for patching.
    test::put64(stage, stage_info.toc_records[title] + 16, stage.size() + 4096);
    test::write_file(dir.file("game_data/stage.apk"), stage);
    snapshot();
    ini("[Lua]\nk = Start|Go\n");
    EXPECT_EQ(fail(), "Extract fail.\nLua patch failed.\nTranslation aborted.\n");
    expect_left({});
}

TEST_F(Failure, ArchiveOrIndexThatCannotBeSaved)
{
    // The injector also puts a file where the folder of the archives and
    // the index belongs, so that their saves fail.
    program("vita-elf-inject.exe", INJECTOR + ": > output/TLXB60473/data\n");
    put("a.txt", "a");
    ini("[Eboot]\nKEY_CONFIG = x\n[Data]\n1 = a.txt, text/readme.txt\n");
    std::string err = fail();
    EXPECT_TRUE(ends_with(err, "Failed to save data.apk.\n")) << err;
    EXPECT_TRUE(ends_with(last_out, "Saving data.apk...\n" + FAILED + EXIT_PROMPT)) << last_out;
    expect_left({"TLXB60473/data", "TLXB60473/eboot.bin"});

    // Without [Data] no archive is saved, so the index save is the first to hit the file.
    ini("[Eboot]\nKEY_CONFIG = x\n");
    err = fail();
    EXPECT_TRUE(ends_with(err, "Failed to save \"TLXB60473/data/pack.idx\".\n")) << err;
    expect_left({"TLXB60473/data", "TLXB60473/eboot.bin"});
}

TEST_F(Failure, IniThatCannotBeRead)
{
    ini("[Data]\n");
    // Removing every permission makes the ini unreadable, except for root, which the next line
    // skips.
    chmod(dir.file("translations/fr/translation.ini").c_str(), 0);
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    std::string err = fail();
    EXPECT_TRUE(ends_with(err, "Ini load failed.\n")) << err;
    expect_left({});
}

// ---- What a run never does ------------------------------------------------

TEST_F(Failure, OutputFolderThatCannotBeEmptied)
{
    // A file where the output folder belongs cannot be replaced by a folder.
    test::write_file(dir.file("output"), "a file of the user");
    // Both the eboot and data sections are present, to show that neither step starts when output/
    // cannot be emptied.
    put("a.txt", "a");
    ini("[Eboot]\nKEY_CONFIG = x\n[Data]\n1 = a.txt, text/readme.txt\n");
    EXPECT_EQ(fail(), "Cannot empty the output folder \"output\".\n");
    EXPECT_EQ(last_out, MENU_AND_LIST + FAILED + EXIT_PROMPT);
    EXPECT_EQ(test::read_file(dir.file("output")), "a file of the user");
    // The decoder was never run: emptying output/ comes before the executable step.
    EXPECT_FALSE(test::exists(dir.file("external_programs/decoder_args.txt")));
}

TEST_F(Failure, FileItemsOutsideTheTranslation)
{
    test::write_file(dir.file("translations/secret.txt"), "outside");
    put("a.txt", "a");
    // A parent folder, an absolute path, a drive prefix, a climb out of a sub-folder, and a parent
    // given with a backslash.
    for (std::string file : {"../secret.txt", "/etc/hostname", "C:secret.txt", "sub/../../secret.txt",
                                    "..\\secret.txt"})
    {
        // The first Stage entry is valid and handled. The error names the second entry, "escape",
        // and data.apk is already saved.
        ini("[Data]\n1 = a.txt, text/readme.txt\n[Stage]\nfirst = a.txt, etc/readme.txt\nescape = " + file +
            ", etc/readme.txt\n");
        EXPECT_EQ(fail(), "File \"" + file + "\" of entry \"escape\" in [Stage] is not a path inside the "
                              "translation folder.\n" + ABORTED)
            << file;
        // The earlier entry was handled; nothing was read for this one.
        EXPECT_NE(last_out.find("Replacing \"etc/readme.txt\"...\n" + FAILED), std::string::npos) << last_out;
        expect_left({"TLXB60473/data/data.apk"});
    }
}

// The bytes of files outside the translation, which no link below the
// translation folder may bring into the patch.
const std::string SECRET = "secret bytes of a file elsewhere 7Qx";

TEST_F(Failure, FileItemsReachedThroughALink)
{
    // Files outside the translation, which the links below lead to.
    const std::string outside = dir.file("elsewhere");
    // The files the links lead to; SECRET must never appear in any output file.
    test::write_file(outside + "/secret.txt", SECRET);
    test::write_file(outside + "/secret.asbasm", asbasm(script(SECRET)));
    write_table_xml(outside + "/secret.gop.xml", table(SECRET));

    // A translation folder: plain files in sub-folders, and links to a
    // folder and to files elsewhere and to a file of its own.
    std::string text = asbasm(script("Hello"));
    text.replace(text.find("Hello"), 5, "Bonjour");
    auto make_translation = [&](const std::string &root, const std::string &ini_text) {
        test::write_file(root + "/translation.ini", ini_text);
        test::write_file(root + "/texts/a.txt", "plain a");
        test::write_file(root + "/texts/deep/b.asbasm", text);
        write_table_xml(root + "/texts/t.gop.xml", table("Etiquette"));
        // "leak" and "texts/deeper" are links to the outside folder; files reached through them
        // are refused.
        ASSERT_EQ(symlink(outside.c_str(), (root + "/leak").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (root + "/texts/deeper").c_str()), 0);
        for (const char *name : {"secret.txt", "secret.asbasm", "secret.gop.xml"})
            ASSERT_EQ(symlink((outside + "/" + name).c_str(), (root + "/" + name).c_str()), 0);
        // A relative link to a file of the translation itself is refused too, as the cases show
        // for texts/alias.txt.
        ASSERT_EQ(symlink("a.txt", (root + "/texts/alias.txt").c_str()), 0);
    };

    struct Case
    {
        std::string file;
        // Plain files stay allowed when translations/fr is itself a link to a folder elsewhere.
        bool translation_is_link;   // translations/fr links to a folder elsewhere
        std::string member;         // where an allowed file goes; empty when it is refused
        std::string bytes;          // the member's new bytes
    } cases[] = {
        {"leak/secret.txt", false, "", ""},
        {"leak/secret.asbasm", false, "", ""},
        {"leak/secret.gop.xml", false, "", ""},
        {"leak\\secret.txt", false, "", ""},
        {"texts/deeper/secret.txt", false, "", ""},
        {"secret.txt", false, "", ""},
        {"secret.asbasm", false, "", ""},
        {"secret.gop.xml", false, "", ""},
        {"texts/alias.txt", false, "", ""},
        {"leak/secret.txt", true, "", ""},
        {"secret.gop.xml", true, "", ""},
        {"texts/a.txt", false, "text/readme.txt", "plain a"},
        {"texts/deep/b.asbasm", false, "script/main.asb", bytes_of(script("Bonjour").Build())},
        {"texts/a.txt", true, "text/readme.txt", "plain a"},
        {"texts/deep/b.asbasm", true, "script/main.asb", bytes_of(script("Bonjour").Build())},
        {"texts/t.gop.xml", true, "param/table.gop", table("Etiquette")},
    };
    for (const Case &c : cases)
    {
        const std::string what = c.file + (c.translation_is_link ? " (linked translation)" : "");
        // Both places are removed each time so that the links of the previous case do not remain.
        ASSERT_TRUE(Utils::RemoveDirFull(dir.file("translations/fr")));
        ASSERT_TRUE(Utils::RemoveDirFull(dir.file("linked_fr")));
        // A refused file goes to a stored member, so that its bytes would show.
        const std::string ini_text =
            "[Data]\n1 = " + c.file + ", " + (c.member.empty() ? "text/readme.txt" : c.member) + "\n";
        if (c.translation_is_link)
        {
            ASSERT_NO_FATAL_FAILURE(make_translation(dir.file("linked_fr"), ini_text));
            ASSERT_EQ(symlink(dir.file("linked_fr").c_str(), dir.file("translations/fr").c_str()), 0);
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(make_translation(dir.file("translations/fr"), ini_text));
        }

        test::RunResult r = run();
        if (c.member.empty())
        {
            EXPECT_EQ(r.err, "File \"" + c.file + "\" of entry \"1\" in [Data] is not a path inside the "
                                 "translation folder.\n" + ABORTED)
                << what;
            EXPECT_EQ(r.out, MENU_AND_LIST + "Loading data.apk...\n" + FAILED + EXIT_PROMPT) << what;
            EXPECT_EQ(r.status, 255) << what;
            expect_left({});
        }
        else
        {
            EXPECT_EQ(r.err, "") << what;
            EXPECT_EQ(r.status, 0) << what;
            LoadedApk data(dir.file("output/TLXB60473/data/data.apk"));
            EXPECT_EQ(data.member(c.member), c.bytes) << what;
        }
        // Checks every output file, allowed cases included, for the outside bytes.
        for (const std::string &f : output_files())
            EXPECT_EQ(out(f).find(SECRET), std::string::npos) << what << ": " << f;
    }
}

TEST_F(Failure, FileItemsThatCannotBeReadKeepTheirMessages)
{
    put("a.txt", "a");
    put("texts/x.txt", "x");
    put("bad.gop.xml", "<a>\r\n<b>\r\n</a>\r\n");
    // A folder whose name has the table suffix, so the compiler is asked to read a folder.
    test::write_file(dir.file("translations/fr/folder.gop.xml/x.txt"), "x");
    const std::string SYSTEM = "Error given by the system: ";
    const std::string COMPILE_FAILED = "Compilation failed. Translation aborted.\n";
    // The system's reason is part of each message. "NULL" becomes an empty path and so names the
    // translation folder itself. A backslash is shown as a slash in the opened path. Table texts
    // use their own message, without "for reading".
    struct Case
    {
        std::string file;
        std::string progress;
        std::string err;
    } cases[] = {
        {"missing.txt", "Reading \"missing.txt\"...\n",
         "Cannot open file \"translations/fr/missing.txt\" for reading.\n" + SYSTEM +
             "No such file or directory\nFailed. Translation aborted.\n"},
        {"no/such/x.txt", "Reading \"no/such/x.txt\"...\n",
         "Cannot open file \"translations/fr/no/such/x.txt\" for reading.\n" + SYSTEM +
             "No such file or directory\nFailed. Translation aborted.\n"},
        {"texts", "Reading \"texts\"...\n",
         "Cannot open file \"translations/fr/texts\" for reading.\n" + SYSTEM +
             "Is a directory\nFailed. Translation aborted.\n"},
        {"texts/", "Reading \"texts/\"...\n",
         "Cannot open file \"translations/fr/texts/\" for reading.\n" + SYSTEM +
             "Is a directory\nFailed. Translation aborted.\n"},
        {"NULL", "Reading \"\"...\n",
         "Cannot open file \"translations/fr/\" for reading.\n" + SYSTEM +
             "Is a directory\nFailed. Translation aborted.\n"},
        {"a.txt/x", "Reading \"a.txt/x\"...\n",
         "Cannot open file \"translations/fr/a.txt/x\" for reading.\n" + SYSTEM +
             "Not a directory\nFailed. Translation aborted.\n"},
        {"a.txt/", "Reading \"a.txt/\"...\n",
         "Cannot open file \"translations/fr/a.txt/\" for reading.\n" + SYSTEM +
             "Not a directory\nFailed. Translation aborted.\n"},
        {"missing.asbasm", "Compiling \"missing.asbasm\"...\n",
         "Cannot open file \"translations/fr/missing.asbasm\" for reading.\n" + COMPILE_FAILED},
        {"texts\\missing.asbasm", "Compiling \"texts\\missing.asbasm\"...\n",
         "Cannot open file \"translations/fr/texts/missing.asbasm\" for reading.\n" + COMPILE_FAILED},
        {"missing.gop.xml", "Compiling \"missing.gop.xml\"...\n",
         "Cannot open file \"translations/fr/missing.gop.xml\"\n" + COMPILE_FAILED},
        {"folder.gop.xml", "Compiling \"folder.gop.xml\"...\n",
         "Cannot open file \"translations/fr/folder.gop.xml\"\n" + COMPILE_FAILED},
        {"bad.gop.xml", "Compiling \"bad.gop.xml\"...\n",
         "Error parsing file \"translations/fr/bad.gop.xml\". This is what tinyxml has to say: Error reading end "
         "tag.. Row=3, col=1.\n" + COMPILE_FAILED},
    };
    for (const Case &c : cases)
    {
        ini("[Data]\n1 = " + c.file + ", text/readme.txt\n");
        EXPECT_EQ(fail(), c.err) << c.file;
        EXPECT_EQ(last_out, MENU_AND_LIST + "Loading data.apk...\n" + c.progress + FAILED + EXIT_PROMPT) << c.file;
        expect_left({});
    }
}

TEST_F(Failure, SecondRunAfterAFailedOne)
{
    put("a.txt", "a");
    // Fails at the Data step after the eboot was saved, leaving it in output/.
    ini("[Eboot]\nKEY_CONFIG = x\n[Data]\n1 = a.txt, no/such.bin\n");
    fail();
    expect_left({"TLXB60473/eboot.bin"});
    // A file left in output/ by someone else, to show that the next run does not keep it.
    test::write_file(dir.file("output/stray/file.txt"), "left by someone");

    ini("[Data]\n1 = a.txt, text/readme.txt\n");
    test::RunResult r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    // Neither the eboot from the failed run nor the stray file remains: output/ is emptied before
    // a run writes.
    EXPECT_EQ(output_files(), (std::vector<std::string>{"TLXB60473/data/data.apk", "TLXB60473/data/pack.idx"}));
    expect_index_consistent(true, false);
}

} // namespace
