// The round-trip self-tests, each run over a small folder of files that the
// system's own writers made, once over a file laid out otherwise, and once
// per failure line.
#include <gtest/gtest.h>

#include <functional>

#include "ApkFile.h"
#include "IdxFile.h"
#include "Utils.h"
#include "apk_writer.h"
#include "asb_builder.h"
#include "asb_images.h"
#include "convert.h"
#include "eboot_image.h"
#include "gop_test_util.h"
#include "gop_writer.h"
#include "idx_writer.h"
#include "selftest.h"
#include "test_util.h"

using test::capture_errors;

namespace
{

// ---- Inputs ---------------------------------------------------------------

// Scripts as the system's own saver writes them, which disassemble and
// assemble back to the same bytes.
std::vector<uint8_t> saved_script(size_t which)
{
    return test::round_trip_scripts().at(which);
}

// The same script with a header field that the saver always writes as 0.
std::vector<uint8_t> odd_script(size_t which)
{
    std::vector<uint8_t> image = saved_script(which);
    test::put32(image, test::asb::RESERVED_00, 1);
    return image;
}

std::string bytes(const std::vector<uint8_t> &image)
{
    return std::string(image.begin(), image.end());
}

// A script binary and, beside it, the assembly text of it.
void put_script_and_text(const std::string &path, const std::vector<uint8_t> &image)
{
    test::write_file(path, image);
    test::write_file(path + "asm", test::disassembly(image));
}

// Tables as the system's own saver writes them: every value type, and a
// small table of two records.
std::string saved_table(uint32_t seed)
{
    return test::build_gop(test::gop_all_types_table(4, seed, false));
}

std::string small_table()
{
    test::GopTestTable t;
    t.column("TYPE", {"Int32", "String"}).column("NAME", {"hp", "label"}).column("INFO", {"", ""});
    t.records.push_back({0, 1, "SelfId", 0});
    t.records.push_back({2, 3, "Other", 4});
    t.row(7, {test::GopTestValue::of_int(100), test::GopTestValue::of_text("first")});
    t.row(8, {test::GopTestValue::of_int(200), test::GopTestValue::of_text("second")});
    return test::build_gop(t);
}

// A table with a string that nothing uses, which the saver drops.
std::string odd_table()
{
    test::GopTestTable t;
    test::GopImageOptions options;
    options.extra_strings = {"unused"};
    t.column("TYPE", {"Int32"}).column("NAME", {"hp"}).column("INFO", {""});
    t.records.push_back({0, 1, "SelfId", 0});
    t.row(7, {test::GopTestValue::of_int(100)});
    return test::build_gop(t, nullptr, options);
}

// The XML forms of the tables under the folder, as option 3 writes them.
void decompile_tables(const std::string &dir)
{
    capture_errors([&] { ASSERT_TRUE(all_gop_dec(dir)); });
}

// A small archive of pack 0: members stored and compressed, a folder, an
// empty folder and a sub-archive.
test::ApkLayout small_archive()
{
    test::ApkTree t;
    t.add_file("script/a.asb", "asb bytes");
    t.add_file("script/b.gop", std::string(3000, 'g'), true);
    t.add_dir("empty");
    t.add_sub_file("sub.apk", "path/x.lua", "print(1)", true);
    t.add_sub_file("sub.apk", "y.txt", "why");
    return t.layout();
}

// Writes the archive and an index over it whose member places are all
// stale (zero).
void put_archive_and_stale_index(const std::string &apk, const std::string &idx)
{
    test::write_file(apk, test::build_apk(small_archive()));
    test::write_file(idx, test::build_idx(test::idx_layout(small_archive())));
}

// ---- Messages -------------------------------------------------------------

std::string processing(const std::string &path)
{
    return "Processing file " + path + "\n";
}

bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The routine's own line closes what it printed, alone or after the
// messages of the step that failed.
void expect_last_line(const std::string &err, const std::string &line)
{
    EXPECT_TRUE(err == line || ends_with(err, "\n" + line)) << err;
}

// The visitor fails on the path: it announces the path, and its failure
// line closes what it printed.
void expect_visit_fails(DirectoryVisitor visitor, const std::string &path, const std::string &line)
{
    const std::string err = capture_errors([&] { EXPECT_FALSE(visitor(path, false, nullptr)) << path; });
    EXPECT_EQ(err.rfind(processing(path), 0), 0u) << err;
    EXPECT_GT(err.size(), processing(path).size()) << err;
    expect_last_line(err, line);
}

class SelfTest : public test::InTempDir
{
};

} // namespace

// ---- Scripts ----------------------------------------------------------------

TEST_F(SelfTest, ScriptsWrittenByTheSystemSaveToTheSameBytes)
{
    test::write_file("in/a.asb", saved_script(0));
    test::write_file("in/sub/b.asb", saved_script(1));
    // Passed over: other letter case, other suffix.
    test::write_file("in/C.ASB", odd_script(2));
    test::write_file("in/d.asbasm", "not a script");

    EXPECT_EQ(capture_errors([] { EXPECT_TRUE(all_asb_save("in")); }),
              processing("in/a.asb") + processing("in/sub/b.asb"));
    // The scratch file in the current folder holds the last script saved.
    EXPECT_EQ(test::read_file("test.asb"), bytes(saved_script(1)));
}

TEST_F(SelfTest, AScriptLaidOutOtherwiseFailsTheComparisonAndEndsTheWalk)
{
    test::write_file("in/a.asb", odd_script(0));
    test::write_file("in/b.asb", saved_script(1));

    EXPECT_EQ(capture_errors([] { EXPECT_FALSE(all_asb_save("in")); }),
              processing("in/a.asb") + "Comparison failed.\n");
    EXPECT_EQ(test::read_file("test.asb"), bytes(saved_script(0)));
}

TEST_F(SelfTest, ScriptLoadAndSaveFailures)
{
    test::write_file("in/a.asb", "too short");
    expect_visit_fails(asb_save_visitor, "in/a.asb", "Load failed.\n");
    EXPECT_FALSE(test::exists("test.asb"));

    // The scratch file cannot be written where a folder stands.
    test::write_file("in/a.asb", saved_script(0));
    test::write_file("test.asb/keep", "");
    expect_visit_fails(asb_save_visitor, "in/a.asb", "Save failed.\n");
}

TEST_F(SelfTest, TextsOfScriptsWrittenByTheSystemAssembleToTheSameBytes)
{
    put_script_and_text("in/a.asb", saved_script(0));
    put_script_and_text("in/sub/b.asb", saved_script(1));
    put_script_and_text("in/sub/c.asb", saved_script(2));
    // Passed over: other letter case, other suffix.
    test::write_file("in/C.ASBASM", "not read");
    test::write_file("in/d.asbasm.txt", "not read");

    EXPECT_EQ(capture_errors([] { EXPECT_TRUE(all_asb_comp("in")); }),
              processing("in/a.asbasm") + processing("in/sub/b.asbasm") + processing("in/sub/c.asbasm"));
    EXPECT_EQ(test::read_file("test.asb"), bytes(saved_script(2)));
    EXPECT_FALSE(test::exists("test.asbasm"));
}

TEST_F(SelfTest, ATextWhoseScriptIsLaidOutOtherwiseFailsAndLeavesItsOwnText)
{
    put_script_and_text("in/a.asb", odd_script(0));
    put_script_and_text("in/b.asb", saved_script(1));

    EXPECT_EQ(capture_errors([] { EXPECT_FALSE(all_asb_comp("in")); }),
              processing("in/a.asbasm") + "Comparison failed.\n");
    EXPECT_EQ(test::read_file("test.asb"), bytes(saved_script(0)));
    // The assembled script's text; the header field is not part of it.
    EXPECT_EQ(test::read_file("test.asbasm"), test::read_file("in/a.asbasm"));
}

TEST_F(SelfTest, ScriptTextFailures)
{
    const std::string text = test::disassembly(saved_script(0));

    test::write_file("bad.asbasm", "no such line\n");
    expect_visit_fails(asb_comp_visitor, "bad.asbasm", "Assemble failed.\n");
    EXPECT_FALSE(test::exists("test.asb"));

    // No script beside the text: the assembled script's text goes to the
    // scratch file.
    test::write_file("lone.asbasm", text);
    EXPECT_EQ(capture_errors([] { EXPECT_FALSE(asb_comp_visitor("lone.asbasm", false, nullptr)); }),
              processing("lone.asbasm") + "Comparison failed.\n");
    EXPECT_EQ(test::read_file("test.asbasm"), text);

    // A difference whose text cannot be written either.
    ASSERT_TRUE(Utils::RemoveFile("test.asbasm"));
    test::write_file("test.asbasm/keep", "");
    put_script_and_text("odd.asb", odd_script(0));
    const std::string err =
        capture_errors([] { EXPECT_FALSE(asb_comp_visitor("odd.asbasm", false, nullptr)); });
    EXPECT_EQ(err.rfind(processing("odd.asbasm") + "Comparison failed.\n", 0), 0u) << err;
    expect_last_line(err, "Disassemble failed too.\n");

    // A failed save prints only the saver's own messages.
    put_script_and_text("good.asb", saved_script(0));
    ASSERT_TRUE(Utils::RemoveFile("test.asb"));
    test::write_file("test.asb/keep", "");
    const std::string save_err =
        capture_errors([] { EXPECT_FALSE(asb_comp_visitor("good.asbasm", false, nullptr)); });
    EXPECT_EQ(save_err.rfind(processing("good.asbasm"), 0), 0u) << save_err;
    EXPECT_GT(save_err.size(), processing("good.asbasm").size()) << save_err;
    EXPECT_EQ(save_err.find("failed."), std::string::npos) << save_err;
}

// ---- Parameter tables -------------------------------------------------------

TEST_F(SelfTest, TablesWrittenByTheSystemSaveToTheSameBytes)
{
    test::write_file("in/a.gop", saved_table(1));
    test::write_file("in/sub/b.gop", small_table());
    test::write_file("in/C.GOP", odd_table());
    test::write_file("in/d.gop.xml", "not read");

    EXPECT_EQ(capture_errors([] { EXPECT_TRUE(all_gop_save("in")); }),
              processing("in/a.gop") + processing("in/sub/b.gop"));
    EXPECT_EQ(test::read_file("test.gop"), small_table());
}

TEST_F(SelfTest, ATableLaidOutOtherwiseFailsTheComparisonAndEndsTheWalk)
{
    test::write_file("in/a.gop", odd_table());
    test::write_file("in/b.gop", small_table());

    EXPECT_EQ(capture_errors([] { EXPECT_FALSE(all_gop_save("in")); }),
              processing("in/a.gop") + "Comparison failed.\n");
    EXPECT_TRUE(test::exists("test.gop"));
    EXPECT_NE(test::read_file("test.gop"), odd_table());
}

TEST_F(SelfTest, TableLoadAndSaveFailures)
{
    test::write_file("in/a.gop", "GOP GFIN short");
    expect_visit_fails(gop_save_visitor, "in/a.gop", "Load failed.\n");

    test::write_file("in/a.gop", small_table());
    test::write_file("test.gop/keep", "");
    expect_visit_fails(gop_save_visitor, "in/a.gop", "Save failed.\n");
}

TEST_F(SelfTest, TableTextsDecompiledByTheSystemCompileToTheSameBytes)
{
    test::write_file("in/a.gop", saved_table(2));
    test::write_file("in/sub/b.gop", small_table());
    decompile_tables("in");
    test::write_file("in/C.GOP.XML", "not read");

    EXPECT_EQ(capture_errors([] { EXPECT_TRUE(all_gop_comp("in")); }),
              processing("in/a.gop.xml") + processing("in/sub/b.gop.xml"));
    EXPECT_EQ(test::read_file("test.gop"), small_table());
}

TEST_F(SelfTest, TableTextFailures)
{
    // The text of a table laid out otherwise compiles to other bytes.
    test::write_file("odd.gop", odd_table());
    decompile_tables(".");
    const auto visit_odd = [] { EXPECT_FALSE(gop_comp_visitor("odd.gop.xml", false, nullptr)); };
    EXPECT_EQ(capture_errors(visit_odd), processing("odd.gop.xml") + "Comparison failed.\n");

    // No table beside the text.
    ASSERT_TRUE(Utils::RemoveFile("odd.gop"));
    EXPECT_EQ(capture_errors(visit_odd), processing("odd.gop.xml") + "Comparison failed.\n");

    test::write_file("bad.gop.xml", "<?xml version=\"1.0\" ?>\r\n<NOTGOP />\r\n");
    expect_visit_fails(gop_comp_visitor, "bad.gop.xml", "Compile failed.\n");

    ASSERT_TRUE(Utils::RemoveFile("test.gop"));
    test::write_file("test.gop/keep", "");
    expect_visit_fails(gop_comp_visitor, "odd.gop.xml", "Save failed.\n");
}

// ---- Texture names ----------------------------------------------------------

TEST_F(SelfTest, TestVisitorNamesTexturesOfAnyLetterCase)
{
    const struct
    {
        const char *path;
        const char *line;
    } cases[] = {
        {"x.GXT", "file = textures/x.GXT, data/campus/event/evpic/x.GXT\n"},
        {"x.gxt", "file = textures/x.gxt, data/campus/event/evpic/x.gxt\n"},
        {"a/b/Pic.Gxt", "file = textures/Pic.Gxt, data/campus/event/evpic/Pic.Gxt\n"},
        {"x.gxt.bak", ""},
        {"gxt", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture_errors([&] { EXPECT_TRUE(test_visitor(c.path, false, nullptr)) << c.path; }), c.line)
            << c.path;
}

// ---- Executable -------------------------------------------------------------

TEST_F(SelfTest, ExecutableDecodedAndWrittenBackByTheOutsidePrograms)
{
    // The decoder writes the image at PATH.elf, the injector copies the
    // image into the executable.
    const std::string image = test::eboot::image(test::eboot::VERSION_AT + 8);
    test::write_file("fixture.elf", image);
    test::write_script("external_programs/vita-unmake-fself.exe", "cp fixture.elf \"$1.elf\"\n");
    test::write_script("external_programs/vita-elf-inject.exe", "cp \"$2\" \"$1\"\n");
    test::write_file("eboot.bin", "signed executable");

    EXPECT_EQ(capture_errors([] { eboot_save_test("eboot.bin", "copy.bin"); }), "");
    EXPECT_EQ(test::read_file("copy.bin"), image);
    EXPECT_EQ(test::read_file("eboot.bin"), "signed executable");
    // The image goes with the patcher.
    EXPECT_FALSE(test::exists("eboot.bin.elf"));
}

TEST_F(SelfTest, ExecutableLoadAndSaveFailures)
{
    test::write_file("fixture.elf", test::eboot::image(test::eboot::VERSION_AT + 8));
    test::write_file("eboot.bin", "signed executable");
    const auto run = [] { eboot_save_test("eboot.bin", "copy.bin"); };

    // No decoder.
    expect_last_line(capture_errors(run), "Load failed.\n");
    EXPECT_FALSE(test::exists("copy.bin"));

    // A decoder, but an injector that fails.
    test::write_script("external_programs/vita-unmake-fself.exe", "cp fixture.elf \"$1.elf\"\n");
    test::write_script("external_programs/vita-elf-inject.exe", "exit 1\n");
    const std::string err = capture_errors(run);
    expect_last_line(err, "Save failed.\n");
    EXPECT_EQ(err.find("Load failed."), std::string::npos) << err;
}

// ---- Archives and the index -------------------------------------------------

TEST_F(SelfTest, IndexWrittenByTheSystemSavesToTheSameBytes)
{
    put_archive_and_stale_index("a.apk", "built.idx");
    IdxFile idx;
    ASSERT_TRUE(idx.LoadFromFile("built.idx"));
    const std::string saved = test::saved_idx(idx);
    const auto run = [] { save_idx_test("pack.idx", "out.idx"); };

    test::write_file("pack.idx", saved);
    EXPECT_EQ(capture_errors(run), "Comparison result = 1.\n");
    EXPECT_EQ(test::read_file("out.idx"), saved);

    // Bytes after the end chunk are not written back.
    test::write_file("pack.idx", saved + std::string(16, '\0'));
    EXPECT_EQ(capture_errors(run), "Comparison result = 0.\n");
    EXPECT_EQ(test::read_file("out.idx"), saved);
}

TEST_F(SelfTest, ArchiveAndIndexSavedTogetherAgree)
{
    put_archive_and_stale_index("a.apk", "pack.idx");
    ASSERT_TRUE(Utils::Mkdir("out"));

    EXPECT_EQ(capture_errors([] { save_apk_idx("a.apk", "pack.idx", "out/a.apk", "out/pack.idx", 0); }), "");

    // The saved index holds the saved archive's places.
    ApkFile apk;
    ASSERT_TRUE(apk.LoadFromFile("out/a.apk"));
    IdxFile idx;
    ASSERT_TRUE(idx.LoadFromFile("out/pack.idx"));
    size_t members = 0;
    for (const FileEntry &e : apk.GetFiles())
    {
        for (const FileEntry &i : idx.GetFiles())
        {
            if (!e.IsDirectory() && i.path == e.path)
            {
                EXPECT_EQ(i.offset, e.offset) << e.path;
                EXPECT_NE(i.offset, 0u) << e.path;
                members++;
            }
        }
    }
    EXPECT_EQ(members, 2u);

    // An index that already agrees with the archive stays as it is; the
    // stale one changes into the same bytes.
    EXPECT_EQ(capture_errors([] { idx_apk_test("out/pack.idx", "again.idx", "out/a.apk", 0); }),
              "Comparison result = 1.\n");
    EXPECT_EQ(capture_errors([] { idx_apk_test("pack.idx", "fresh.idx", "out/a.apk", 0); }),
              "Comparison result = 0.\n");
    EXPECT_EQ(test::read_file("fresh.idx"), test::read_file("out/pack.idx"));
}

TEST_F(SelfTest, ArchiveSavedAndLoadedAgainIsEqual)
{
    test::write_file("a.apk", test::build_apk(small_archive()));
    EXPECT_EQ(capture_errors([] { save_apk_test("a.apk", "b.apk"); }), "Comparison result: 1\n");
    EXPECT_TRUE(test::exists("b.apk"));
}

TEST_F(SelfTest, ArchiveAndIndexFailures)
{
    put_archive_and_stale_index("a.apk", "pack.idx");
    test::write_file("folder/keep", "");
    // Saves are made without creating folders.
    const std::string OUT = "missing/out";

    const struct
    {
        const char *what;
        std::function<void()> run;
        const char *line;
    } cases[] = {
        {"index load", [] { save_idx_test("none.idx", "o.idx"); }, "Load failed.\n"},
        {"index save", [] { save_idx_test("pack.idx", "folder"); }, "Save failed.\n"},

        {"apk load", [] { save_apk_idx("none.apk", "pack.idx", "o.apk", "o.idx", 0); }, "Apk load failed.\n"},
        {"idx load", [] { save_apk_idx("a.apk", "none.idx", "o.apk", "o.idx", 0); }, "Idx load failed.\n"},
        {"apk save", [&] { save_apk_idx("a.apk", "pack.idx", OUT, "o.idx", 0); }, "Apk save failed.\n"},
        {"idx update", [] { save_apk_idx("a.apk", "pack.idx", "o.apk", "o.idx", 1); }, "Idx update failed.\n"},
        {"idx save", [] { save_apk_idx("a.apk", "pack.idx", "o.apk", "folder", 0); }, "Idx save failed.\n"},

        {"idx load", [] { idx_apk_test("none.idx", "o.idx", "a.apk", 0); }, "Load of idx failed.\n"},
        {"apk load", [] { idx_apk_test("pack.idx", "o.idx", "none.apk", 0); }, "Load of apk failed.\n"},
        {"update", [] { idx_apk_test("pack.idx", "o.idx", "a.apk", 1); }, "Update failed.\n"},
        {"save", [] { idx_apk_test("pack.idx", "folder", "a.apk", 0); }, "Save failed.\n"},

        {"apk load", [] { save_apk_test("none.apk", "o.apk"); }, "Load failed.\n"},
        {"apk save", [&] { save_apk_test("a.apk", OUT); }, "Save failed.\n"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string err = capture_errors(c.run);
        expect_last_line(err, c.line);
        EXPECT_EQ(err.find("Comparison result"), std::string::npos) << err;
    }
    EXPECT_FALSE(test::exists("missing"));
}
