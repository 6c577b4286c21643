// Menu option 3 run end to end: both archives extracted, then every script
// and table under extracted_data converted into text beside it.
#include <gtest/gtest.h>

#include <memory>

#include "AsbFile.h"
#include "GopFile.h"
#include "apk_writer.h"
#include "asb_builder.h"
#include "gop_writer.h"
#include "test_util.h"

using test::EXIT_PROMPT;
using test::MAIN_MENU;
using test::crlf;

namespace
{

// Builds a one-function script image whose "main" shows the given string and then returns. The
// image comes back as a std::string so it can be stored as an archive member or compared byte for
// byte with extracted output.
std::string script(const std::string &text)
{
    test::AsbBuilder b;
    b.name = "conv";
    uint32_t s = b.AddString(text);
    test::AsbCode code;
    code.show(s).ret();
    b.AddFunction("main", 0, 0, code.bytes);
    std::vector<uint8_t> image = b.Build();
    return std::string(image.begin(), image.end());
}

// A table image built by test::build_gop around test::gop_label_table. The label is what the XML
// test later searches for in the converted text.
std::string table(const std::string &label)
{
    return test::build_gop(test::gop_label_table(label));
}

// The assembly text that the disassembler writes for a script image.
std::string disassembly(const std::string &image)
{
    AsbFile asb;
    // This uses EXPECT and not ASSERT because gtest's ASSERT macros cannot be used in a function
    // that returns a value. A load failure is still reported, and the result will be compared
    // anyway.
    EXPECT_TRUE(asb.Load((const uint8_t *)image.data(), image.size()));
    size_t size = 0;
    uint8_t *text = asb.Disassemble(&size);
    // A null buffer yields empty text. The size is used only when the buffer is non-null.
    std::string out(text ? (const char *)text : "", text ? size : 0);
    // The disassembly buffer belongs to the caller and is released with delete[].
    delete[] text;
    return out;
}

// Unlike InTempDir, this fixture does not change the current folder. run_program is handed the
// folder, so log.txt lands there.
class OptionThree : public testing::Test
{
protected:
    test::TempDir dir;

    // Both archives are rebuilt over the files make_required_files laid out. "A.ASB" and "d.GOP"
    // hold bytes that would fail to load, so any conversion of them would change standard error
    // and break the expected output. b_asb lets a test put damaged bytes at sub/b.asb, the second
    // script of the walk.
    void make_archives(const std::string &b_asb)
    {
        test::make_required_files(dir.path());
        test::ApkTree data;
        data.add_file("a.asb", script("first"));
        data.add_file("A.ASB", "not looked at");
        data.add_file("c.gop", table("c"), true);
        data.add_file("d.GOP", "not looked at");
        data.add_file("param/e.gop", table("\x82\xA0\x82\xE9"));
        data.add_file("sub/b.asb", b_asb);
        data.add_file("z.asb", script("last"));
        // write_file creates the parent folders, so this works even without make_required_files.
        // Here it overwrites the placeholder data.apk.
        test::write_file(dir.file("game_data/data.apk"), test::build_apk(data.layout()));

        // The stage archive also holds a script and a table. The test expects no text beside them,
        // so option 3 converts only extracted_data.
        test::ApkTree stage;
        stage.add_file("s.asb", script("stage"));
        stage.add_file("s.gop", table("s"));
        test::write_file(dir.file("game_data/stage.apk"), test::build_apk(stage.layout()));
    }

    // Reads under extracted_data. A missing file reads as empty text.
    std::string data(const std::string &path) { return test::read_file(dir.file("extracted_data/" + path)); }
    bool has(const std::string &path) { return test::exists(dir.file(path)); }
};

// One line per archive entry in table order, with the root printed as an empty name. The second
// "Extracting ..." starts the stage archive. The upper-case members are extracted like any other.
const char *const EXTRACTED =
    "Extracting ...\n"
    "Extracting a.asb...\n"
    "Extracting A.ASB...\n"
    "Extracting c.gop...\n"
    "Extracting d.GOP...\n"
    "Extracting param...\n"
    "Extracting sub...\n"
    "Extracting z.asb...\n"
    "Extracting param/e.gop...\n"
    "Extracting sub/b.asb...\n"
    "Extracting ...\n"
    "Extracting s.asb...\n"
    "Extracting s.gop...\n";

// Tables are processed after every script. Only the lower-case ".gop" members appear.
const char *const GOP_LINES =
    "Processing file extracted_data/c.gop\n"
    "Processing file extracted_data/param/e.gop\n";

} // namespace

TEST_F(OptionThree, ConvertsEveryScriptAndTableOfTheDataArchive)
{
    make_archives(script("second"));
    // "3" selects the option and the blank line answers the exit prompt. No second menu is
    // printed.
    test::RunResult r = test::run_program(dir.path(), "3\n\n");

    const std::string lines = std::string("Processing file extracted_data/a.asb\n"
                                          "Processing file extracted_data/sub/b.asb\n"
                                          "Processing file extracted_data/z.asb\n") +
                              GOP_LINES;
    // Extraction lines go to standard output and processing lines to standard error. log.txt holds
    // both, in that order, with CRLF line ends.
    EXPECT_EQ(r.out, MAIN_MENU + std::string(EXTRACTED) + EXIT_PROMPT);
    EXPECT_EQ(r.err, lines);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(test::read_file(dir.file("log.txt")), crlf(EXTRACTED + lines));

    // The written .asbasm is byte-equal to what AsbFile::Disassemble gives in process for the same
    // image.
    EXPECT_EQ(data("a.asbasm"), disassembly(script("first")));
    EXPECT_EQ(data("sub/b.asbasm"), disassembly(script("second")));
    EXPECT_EQ(data("z.asbasm"), disassembly(script("last")));
    EXPECT_FALSE(has("extracted_data/A.ASBasm"));
    EXPECT_FALSE(has("extracted_data/d.GOP.xml"));
    EXPECT_FALSE(has("extracted_stage/s.asbasm"));
    EXPECT_FALSE(has("extracted_stage/s.gop.xml"));

    // The tables' XML compiles back to the same bytes.
    const std::string xml = data("param/e.gop.xml");
    // rfind with position 0 only matches at the start, so this checks for a prefix.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<GOP>\r\n", 0), 0u);
    // The label's bytes appear unchanged inside the attribute value.
    EXPECT_NE(xml.find("value=\"\x82\xA0\x82\xE9\""), std::string::npos);
    for (const char *name : {"c.gop", "param/e.gop"})
    {
        GopFile gop;
        // ASSERT leaves the test at the first table that fails to compile. The streamed name says
        // which one.
        ASSERT_TRUE(gop.CompileFromFile(dir.file("extracted_data/") + name + ".xml")) << name;
        uint64_t size = 0;
        // unique_ptr<uint8_t[]> frees the Save buffer with delete[].
        std::unique_ptr<uint8_t[]> saved(gop.Save(&size));
        ASSERT_TRUE(saved);
        EXPECT_EQ(std::string((const char *)saved.get(), (size_t)size), data(name)) << name;
    }

    // A second run overwrites the texts.
    test::write_file(dir.file("extracted_data/a.asbasm"), "edited");
    test::RunResult again = test::run_program(dir.path(), "3\n\n");
    EXPECT_EQ(again.err, lines);
    // The edited text is replaced, not kept.
    EXPECT_EQ(data("a.asbasm"), disassembly(script("first")));
}

// The damaged member is sub/b.asb. Scripts run in the order a.asb, sub/b.asb, z.asb, so a.asb is
// converted, z.asb is never reached, and the table walk still runs.
TEST_F(OptionThree, DamagedScriptEndsOnlyTheScriptWalk)
{
    make_archives("not a script");
    test::RunResult r = test::run_program(dir.path(), "3\n\n");

    // Loading the same bytes in process captures the loader's own message, so the test does not
    // spell it out.
    AsbFile asb;
    testing::internal::CaptureStderr();
    const std::string damaged = "not a script";
    asb.Load((const uint8_t *)damaged.data(), damaged.size());
    const std::string load_message = testing::internal::GetCapturedStderr();

    EXPECT_EQ(r.err, "Processing file extracted_data/a.asb\n"
                     "Processing file extracted_data/sub/b.asb\n" +
                         load_message + "Load failed.\n" + GOP_LINES);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(data("a.asbasm"), disassembly(script("first")));
    // Nothing is left behind for the script that failed.
    EXPECT_FALSE(has("extracted_data/sub/b.asbasm"));
    EXPECT_FALSE(has("extracted_data/z.asbasm"));
    EXPECT_TRUE(has("extracted_data/c.gop.xml"));
    EXPECT_TRUE(has("extracted_data/param/e.gop.xml"));
}

// data.apk is overwritten after make_archives. a.gop holds only eight bytes, so its table walk
// stops at once and b.gop is never converted, while x.asb was converted first.
TEST_F(OptionThree, DamagedTableEndsOnlyTheTableWalk)
{
    make_archives(script("second"));
    test::ApkTree data_tree;
    data_tree.add_file("a.gop", "GOP GFIN");
    data_tree.add_file("b.gop", table("b"));
    data_tree.add_file("x.asb", script("x"));
    test::write_file(dir.file("game_data/data.apk"), test::build_apk(data_tree.layout()));

    test::RunResult r = test::run_program(dir.path(), "3\n\n");
    EXPECT_EQ(r.err, "Processing file extracted_data/x.asb\n"
                     "Processing file extracted_data/a.gop\n"
                     "virtual bool GopFile::Load(const uint8_t*, size_t): The GFIN chunk runs past the end of the "
                     "file.\n"
                     "Load failed.\n");
    EXPECT_TRUE(has("extracted_data/x.asbasm"));
    EXPECT_FALSE(has("extracted_data/a.gop.xml"));
    EXPECT_FALSE(has("extracted_data/b.gop.xml"));
}
