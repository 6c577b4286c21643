// The round-trip self-tests, each run over a small folder of files that the
// system's own writers made, and once over a file laid out otherwise.
#include <gtest/gtest.h>

#include <functional>

#include "ApkFile.h"
#include "IdxFile.h"

#include "Utils.h"
#include "apk_writer.h"
#include "asb_builder.h"
#include "asb_images.h"
#include "convert.h"
#include "gop_writer.h"
#include "idx_writer.h"
#include "eboot_image.h"
#include "selftest.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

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

std::string processing(const std::string &path)
{
    return "Processing file " + path + "\n";
}

bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class SelfTest : public test::InTempDir
{
};

} // namespace

TEST_F(SelfTest, ScriptsWrittenByTheSystemSaveToTheSameBytes)
{
    test::write_file("in/a.asb", saved_script(0));
    test::write_file("in/sub/b.asb", saved_script(1));
    // Passed over: other letter case, other suffix.
    test::write_file("in/C.ASB", odd_script(2));
    test::write_file("in/d.asbasm", "not a script");

    CaptureStderr();
    EXPECT_TRUE(all_asb_save("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.asb") + processing("in/sub/b.asb"));
    // The scratch file in the current folder holds the last script saved.
    EXPECT_EQ(test::read_file("test.asb"), test::read_file("in/sub/b.asb"));
}

TEST_F(SelfTest, AScriptLaidOutOtherwiseFailsTheComparisonAndEndsTheWalk)
{
    test::write_file("in/a.asb", odd_script(0));
    test::write_file("in/b.asb", saved_script(1));

    CaptureStderr();
    EXPECT_FALSE(all_asb_save("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.asb") + "Comparison failed.\n");
    const std::vector<uint8_t> resaved = saved_script(0);
    EXPECT_EQ(test::read_file("test.asb"), std::string(resaved.begin(), resaved.end()));
}

TEST_F(SelfTest, ScriptLoadAndSaveFailures)
{
    test::write_file("in/a.asb", "too short");
    CaptureStderr();
    EXPECT_FALSE(all_asb_save("in"));
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("in/a.asb"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nLoad failed.\n")) << err;
    EXPECT_FALSE(test::exists("test.asb"));

    // The scratch file cannot be written where a folder stands.
    test::write_file("in/a.asb", saved_script(0));
    test::write_file("test.asb/keep", "");
    CaptureStderr();
    EXPECT_FALSE(asb_save_visitor("in/a.asb", false, nullptr));
    err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("in/a.asb"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nSave failed.\n")) << err;
}

// A script binary and, beside it, the assembly text of it.
void put_script_and_text(const std::string &path, const std::vector<uint8_t> &image)
{
    test::write_file(path, image);
    test::write_file(path + "asm", test::disassembly(image));
}

TEST_F(SelfTest, TextsOfScriptsWrittenByTheSystemAssembleToTheSameBytes)
{
    put_script_and_text("in/a.asb", saved_script(0));
    put_script_and_text("in/sub/b.asb", saved_script(1));
    put_script_and_text("in/sub/c.asb", saved_script(2));
    // Passed over: other letter case, other suffix.
    test::write_file("in/C.ASBASM", "not read");
    test::write_file("in/d.asbasm.txt", "not read");

    CaptureStderr();
    EXPECT_TRUE(all_asb_comp("in"));
    EXPECT_EQ(GetCapturedStderr(),
              processing("in/a.asbasm") + processing("in/sub/b.asbasm") + processing("in/sub/c.asbasm"));
    EXPECT_EQ(test::read_file("test.asb"), test::read_file("in/sub/c.asb"));
    EXPECT_FALSE(test::exists("test.asbasm"));
}

TEST_F(SelfTest, ATextWhoseScriptIsLaidOutOtherwiseFailsAndLeavesItsOwnText)
{
    put_script_and_text("in/a.asb", odd_script(0));
    put_script_and_text("in/b.asb", saved_script(1));

    CaptureStderr();
    EXPECT_FALSE(all_asb_comp("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.asbasm") + "Comparison failed.\n");
    const std::vector<uint8_t> assembled = saved_script(0);
    EXPECT_EQ(test::read_file("test.asb"), std::string(assembled.begin(), assembled.end()));
    // The assembled script's text; the header field is not part of it.
    EXPECT_EQ(test::read_file("test.asbasm"), test::read_file("in/a.asbasm"));
}

TEST_F(SelfTest, ScriptTextFailures)
{
    const std::vector<uint8_t> image = saved_script(0);
    const std::string text = test::disassembly(image);

    // A text that does not assemble.
    test::write_file("bad.asbasm", "no such line\n");
    CaptureStderr();
    EXPECT_FALSE(asb_comp_visitor("bad.asbasm", false, nullptr));
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("bad.asbasm"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nAssemble failed.\n")) << err;
    EXPECT_FALSE(test::exists("test.asb"));

    // No script beside the text.
    test::write_file("lone.asbasm", text);
    CaptureStderr();
    EXPECT_FALSE(asb_comp_visitor("lone.asbasm", false, nullptr));
    EXPECT_EQ(GetCapturedStderr(), processing("lone.asbasm") + "Comparison failed.\n");

    // The assembled script's text went to the scratch file.
    EXPECT_EQ(test::read_file("test.asbasm"), text);

    // A difference whose text cannot be written either.
    ASSERT_TRUE(Utils::RemoveFile("test.asbasm"));
    put_script_and_text("odd.asb", odd_script(0));
    test::write_file("test.asbasm/keep", "");
    CaptureStderr();
    EXPECT_FALSE(asb_comp_visitor("odd.asbasm", false, nullptr));
    err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("odd.asbasm") + "Comparison failed.\n", 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nDisassemble failed too.\n")) << err;

    // A failed save has only the saver's own messages.
    put_script_and_text("good.asb", image);
    ASSERT_TRUE(Utils::RemoveFile("test.asb"));
    test::write_file("test.asb/keep", "");
    CaptureStderr();
    EXPECT_FALSE(asb_comp_visitor("good.asbasm", false, nullptr));
    err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("good.asbasm"), 0), 0u) << err;
    EXPECT_GT(err.size(), processing("good.asbasm").size()) << err;
    EXPECT_EQ(err.find("failed."), std::string::npos) << err;
}

namespace
{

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

// The small table with a string that nothing uses, which the saver drops.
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

} // namespace

TEST_F(SelfTest, TablesWrittenByTheSystemSaveToTheSameBytes)
{
    test::write_file("in/a.gop", saved_table(1));
    test::write_file("in/sub/b.gop", small_table());
    test::write_file("in/C.GOP", odd_table());
    test::write_file("in/d.gop.xml", "not read");

    CaptureStderr();
    EXPECT_TRUE(all_gop_save("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.gop") + processing("in/sub/b.gop"));
    EXPECT_EQ(test::read_file("test.gop"), small_table());
}

TEST_F(SelfTest, ATableLaidOutOtherwiseFailsTheComparisonAndEndsTheWalk)
{
    test::write_file("in/a.gop", odd_table());
    test::write_file("in/b.gop", small_table());

    CaptureStderr();
    EXPECT_FALSE(all_gop_save("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.gop") + "Comparison failed.\n");
    EXPECT_TRUE(test::exists("test.gop"));
    EXPECT_NE(test::read_file("test.gop"), odd_table());
}

TEST_F(SelfTest, TableLoadAndSaveFailures)
{
    test::write_file("in/a.gop", "GOP GFIN short");
    CaptureStderr();
    EXPECT_FALSE(all_gop_save("in"));
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("in/a.gop"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nLoad failed.\n")) << err;

    test::write_file("in/a.gop", small_table());
    test::write_file("test.gop/keep", "");
    CaptureStderr();
    EXPECT_FALSE(gop_save_visitor("in/a.gop", false, nullptr));
    err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("in/a.gop"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nSave failed.\n")) << err;
}

TEST_F(SelfTest, TableTextsDecompiledByTheSystemCompileToTheSameBytes)
{
    test::write_file("in/a.gop", saved_table(2));
    test::write_file("in/sub/b.gop", small_table());
    CaptureStderr();
    ASSERT_TRUE(all_gop_dec("in"));
    GetCapturedStderr();
    test::write_file("in/C.GOP.XML", "not read");

    CaptureStderr();
    EXPECT_TRUE(all_gop_comp("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.gop.xml") + processing("in/sub/b.gop.xml"));
    EXPECT_EQ(test::read_file("test.gop"), small_table());
}

TEST_F(SelfTest, TableTextFailures)
{
    // The text of a table laid out otherwise compiles to other bytes.
    test::write_file("odd.gop", odd_table());
    CaptureStderr();
    ASSERT_TRUE(all_gop_dec("."));
    GetCapturedStderr();
    CaptureStderr();
    EXPECT_FALSE(gop_comp_visitor("odd.gop.xml", false, nullptr));
    EXPECT_EQ(GetCapturedStderr(), processing("odd.gop.xml") + "Comparison failed.\n");

    // No table beside the text.
    ASSERT_TRUE(Utils::RemoveFile("odd.gop"));
    CaptureStderr();
    EXPECT_FALSE(gop_comp_visitor("odd.gop.xml", false, nullptr));
    EXPECT_EQ(GetCapturedStderr(), processing("odd.gop.xml") + "Comparison failed.\n");

    // A text that does not compile.
    test::write_file("bad.gop.xml", "<?xml version=\"1.0\" ?>\r\n<NOTGOP />\r\n");
    CaptureStderr();
    EXPECT_FALSE(gop_comp_visitor("bad.gop.xml", false, nullptr));
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("bad.gop.xml"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nCompile failed.\n")) << err;

    // The scratch file cannot be written.
    ASSERT_TRUE(Utils::RemoveFile("test.gop"));
    test::write_file("test.gop/keep", "");
    CaptureStderr();
    EXPECT_FALSE(gop_comp_visitor("odd.gop.xml", false, nullptr));
    err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("odd.gop.xml"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nSave failed.\n")) << err;
}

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
    {
        CaptureStderr();
        EXPECT_TRUE(test_visitor(c.path, false, nullptr)) << c.path;
        EXPECT_EQ(GetCapturedStderr(), c.line) << c.path;
    }
}

TEST_F(SelfTest, ExecutableDecodedAndWrittenBackByTheOutsidePrograms)
{
    // The decoder writes the image at PATH.elf, the injector copies the
    // image into the executable.
    test::write_file("fixture.elf", test::eboot::image(test::eboot::VERSION_AT + 8));
    test::write_script("external_programs/vita-unmake-fself.exe", "cp fixture.elf \"$1.elf\"\n");
    test::write_script("external_programs/vita-elf-inject.exe", "cp \"$2\" \"$1\"\n");
    test::write_file("eboot.bin", "signed executable");

    CaptureStderr();
    eboot_save_test("eboot.bin", "copy.bin");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(test::read_file("copy.bin"), test::eboot::image(test::eboot::VERSION_AT + 8));
    EXPECT_EQ(test::read_file("eboot.bin"), "signed executable");
    // The image goes with the patcher.
    EXPECT_FALSE(test::exists("eboot.bin.elf"));
}

TEST_F(SelfTest, ExecutableLoadAndSaveFailures)
{
    test::write_file("fixture.elf", test::eboot::image(test::eboot::VERSION_AT + 8));
    test::write_file("eboot.bin", "signed executable");

    // No decoder.
    CaptureStderr();
    eboot_save_test("eboot.bin", "copy.bin");
    std::string err = GetCapturedStderr();
    EXPECT_TRUE(ends_with(err, "\nLoad failed.\n")) << err;
    EXPECT_FALSE(test::exists("copy.bin"));

    // A decoder but an injector that fails.
    test::write_script("external_programs/vita-unmake-fself.exe", "cp fixture.elf \"$1.elf\"\n");
    test::write_script("external_programs/vita-elf-inject.exe", "exit 1\n");
    CaptureStderr();
    eboot_save_test("eboot.bin", "copy.bin");
    err = GetCapturedStderr();
    EXPECT_TRUE(ends_with(err, "\nSave failed.\n")) << err;
    EXPECT_EQ(err.find("Load failed."), std::string::npos) << err;
}

namespace
{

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

// The messages of a routine that printed nothing of its own before its
// last line: that line must close what it printed.
void expect_last_line(const std::string &err, const std::string &line)
{
    EXPECT_TRUE(err == line || ends_with(err, "\n" + line)) << err;
}

} // namespace

TEST_F(SelfTest, IndexWrittenByTheSystemSavesToTheSameBytes)
{
    put_archive_and_stale_index("a.apk", "built.idx");
    IdxFile idx;
    ASSERT_TRUE(idx.LoadFromFile("built.idx"));
    test::write_file("pack.idx", test::saved_idx(idx));

    CaptureStderr();
    save_idx_test("pack.idx", "out.idx");
    EXPECT_EQ(GetCapturedStderr(), "Comparison result = 1.\n");
    EXPECT_EQ(test::read_file("out.idx"), test::read_file("pack.idx"));

    // Bytes after the end chunk are not written back.
    test::write_file("pack.idx", test::saved_idx(idx) + std::string(16, '\0'));
    CaptureStderr();
    save_idx_test("pack.idx", "out.idx");
    EXPECT_EQ(GetCapturedStderr(), "Comparison result = 0.\n");
    EXPECT_EQ(test::read_file("out.idx"), test::saved_idx(idx));
}

TEST_F(SelfTest, ArchiveAndIndexSavedTogetherAgree)
{
    put_archive_and_stale_index("a.apk", "pack.idx");
    ASSERT_TRUE(Utils::Mkdir("out"));

    CaptureStderr();
    save_apk_idx("a.apk", "pack.idx", "out/a.apk", "out/pack.idx", 0);
    EXPECT_EQ(GetCapturedStderr(), "");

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
    CaptureStderr();
    idx_apk_test("out/pack.idx", "again.idx", "out/a.apk", 0);
    EXPECT_EQ(GetCapturedStderr(), "Comparison result = 1.\n");
    CaptureStderr();
    idx_apk_test("pack.idx", "fresh.idx", "out/a.apk", 0);
    EXPECT_EQ(GetCapturedStderr(), "Comparison result = 0.\n");
    EXPECT_EQ(test::read_file("fresh.idx"), test::read_file("out/pack.idx"));
}

TEST_F(SelfTest, ArchiveSavedAndLoadedAgainIsEqual)
{
    test::write_file("a.apk", test::build_apk(small_archive()));
    CaptureStderr();
    save_apk_test("a.apk", "b.apk");
    EXPECT_EQ(GetCapturedStderr(), "Comparison result: 1\n");
    EXPECT_TRUE(test::exists("b.apk"));
}

TEST_F(SelfTest, ArchiveAndIndexFailures)
{
    put_archive_and_stale_index("a.apk", "pack.idx");
    test::write_file("folder/keep", "");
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
        CaptureStderr();
        c.run();
        const std::string err = GetCapturedStderr();
        SCOPED_TRACE(c.what);
        expect_last_line(err, c.line);
        EXPECT_EQ(err.find("Comparison result"), std::string::npos) << err;
    }
    EXPECT_FALSE(test::exists("missing"));
}
