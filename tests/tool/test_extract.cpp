// Menu option 2 run end to end: both archives unpacked into their folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apk_writer.h"
#include "test_util.h"

using test::EXIT_PROMPT;
using test::MAIN_MENU;
using test::crlf;

namespace
{

// The prefix that precedes each message the archive loader writes to standard error.
const std::string LOAD = "virtual bool ApkFile::LoadFromFile(const string&, bool): ";
// The prefix of messages from member extraction.
const std::string EXTRACT = "bool ApkFile::ExtractFile(const FileEntry&, const string&, const string&, const string&) const: ";

// One "Extracting <path>...\n" per path. An empty path gives "Extracting ...", as printed for an
// archive's root.
std::string extracting(const std::vector<std::string> &paths)
{
    std::string s;
    for (const std::string &p : paths)
        s += "Extracting " + p + "...\n";
    return s;
}

// 20000 bytes, stored compressed in data_tree. The size-tampering test works from BIG.size().
const std::string BIG(20000, 'q');

// The voice.apk sub-archive holds two members, one compressed. Their files land under
// extracted_data/voice.apk/.
test::ApkTree data_tree()
{
    test::ApkTree t;
    t.add_file("script/main.asb", "script bytes");
    t.add_file("param/table.gop", BIG, true);
    t.add_sub_file("voice.apk", "v/one.bin", "voice one", true);
    t.add_sub_file("voice.apk", "two.bin", "voice two");
    return t;
}
// Sub-archive members are printed by their own paths, without the "voice.apk" prefix, after the
// outer archive's files. Index 4 is param/table.gop.
const std::vector<std::string> DATA_LINES = {"", "script", "param", "script/main.asb", "param/table.gop",
                                             "v/one.bin", "two.bin"};

test::ApkTree stage_tree()
{
    test::ApkTree t;
    t.add_file("lua/stage1.lua", "print(\"hello\")", true);
    t.add_file("readme.txt", "stage");
    return t;
}
const std::vector<std::string> STAGE_LINES = {"", "lua", "readme.txt", "lua/stage1.lua"};

class OptionTwo : public testing::Test
{
protected:
    test::TempDir dir;

    void SetUp() override
    {
        test::make_required_files(dir.path());
        put("data.apk", test::build_apk(data_tree().layout()));
        put("stage.apk", test::build_apk(stage_tree().layout()));
    }

    void put(const std::string &name, const std::string &image)
    {
        test::write_file(dir.file("game_data/" + name), image);
    }

    test::RunResult run()
    {
        // Option 2, then a blank line for the exit prompt.
        return test::run_program(dir.path(), "2\n\n");
    }

    // Shared check that the stage archive was fully extracted, even when data.apk failed.
    void expect_stage_tree()
    {
        EXPECT_EQ(test::read_file(dir.file("extracted_stage/lua/stage1.lua")), "print(\"hello\")");
        EXPECT_EQ(test::read_file(dir.file("extracted_stage/readme.txt")), "stage");
    }
};

} // namespace

// Both archives are extracted silently on standard error. log.txt repeats standard output's
// extraction lines with CRLF ends.
TEST_F(OptionTwo, BothTreesAreWritten)
{
    test::RunResult r = run();
    const std::string lines = extracting(DATA_LINES) + extracting(STAGE_LINES);
    EXPECT_EQ(r.out, MAIN_MENU + lines + EXIT_PROMPT);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(test::read_file(dir.file("log.txt")), crlf(lines));

    EXPECT_EQ(test::read_file(dir.file("extracted_data/script/main.asb")), "script bytes");
    EXPECT_EQ(test::read_file(dir.file("extracted_data/param/table.gop")), BIG);
    EXPECT_EQ(test::read_file(dir.file("extracted_data/voice.apk/v/one.bin")), "voice one");
    EXPECT_EQ(test::read_file(dir.file("extracted_data/voice.apk/two.bin")), "voice two");
    expect_stage_tree();

    // A second run rewrites the same files, leaving others alone.
    test::write_file(dir.file("extracted_data/script/main.asb"), "edited by a translator");
    test::write_file(dir.file("extracted_data/notes.txt"), "mine");
    test::RunResult again = run();
    // The second run prints exactly what the first did, so existing files raise no messages.
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(test::read_file(dir.file("extracted_data/script/main.asb")), "script bytes");
    EXPECT_EQ(test::read_file(dir.file("extracted_data/notes.txt")), "mine");
}

TEST_F(OptionTwo, DataArchiveThatDoesNotLoadDoesNotStopStage)
{
    std::string image = test::build_apk(data_tree().layout());
    // Spoiling the first byte is enough for the loader to reject the archive's signature.
    image[0] = 'X';
    put("data.apk", image);

    test::RunResult r = run();
    EXPECT_EQ(r.out, MAIN_MENU + extracting(STAGE_LINES) + EXIT_PROMPT);
    EXPECT_EQ(r.err, LOAD + "Invalid ENDILTLE signature.\n");
    EXPECT_EQ(r.status, 255);

    // The menu made the folder; nothing was written into it.
    struct stat st;
    // extracted_data exists even though the load failed, so the folder is made before the archive
    // is read.
    ASSERT_EQ(stat(dir.file("extracted_data").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(test::exists(dir.file("extracted_data/script")));
    expect_stage_tree();
}

TEST_F(OptionTwo, MemberThatCannotBeWrittenEndsItsArchiveOnly)
{
    test::ApkImageInfo info;
    std::string image = test::build_apk(data_tree().layout(), &info);
    // param/table.gop (entry 4) inflates to fewer bytes than it claims.
    test::put64(image, info.toc_records[4] + 24, BIG.size() + 100);
    put("data.apk", image);

    test::RunResult r = run();
    // Output stops at the member that failed. The voice.apk members are never printed, but the
    // stage archive is.
    EXPECT_EQ(r.out, MAIN_MENU + extracting({"", "script", "param", "script/main.asb", "param/table.gop"}) +
                         extracting(STAGE_LINES) + EXIT_PROMPT);
    EXPECT_EQ(r.err, EXTRACT + "Failed to write compressed file param/table.gop\nExtract failed.\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(test::read_file(dir.file("extracted_data/script/main.asb")), "script bytes");
    // The short member leaves no file behind, and later entries are not written.
    EXPECT_FALSE(test::exists(dir.file("extracted_data/param/table.gop")));
    EXPECT_FALSE(test::exists(dir.file("extracted_data/voice.apk")));
    expect_stage_tree();
}

// "../../escaped.txt" makes the table hold a ".." directory entry ahead of the file.
TEST_F(OptionTwo, HostileMemberPathIsRefused)
{
    test::ApkTree t;
    t.add_file("../../escaped.txt", "outside");
    put("data.apk", test::build_apk(t.layout()));

    // The directory ".." on the way is the first entry refused.
    test::RunResult r = run();
    EXPECT_EQ(r.err, EXTRACT + "Refused ..: its path would leave the output folder.\nExtract failed.\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(test::exists(dir.file("escaped.txt")));
    // Checks both the working folder and the folder above it.
    EXPECT_FALSE(test::exists(dir.file("../escaped.txt")));
    expect_stage_tree();
}

TEST_F(OptionTwo, OptionThreeExtractsBothArchivesFirst)
{
    test::RunResult r = test::run_program(dir.path(), "3\n\n");
    const std::string lines = extracting(DATA_LINES) + extracting(STAGE_LINES);
    // Only the start of standard output is compared. Option 3's later output is covered by the
    // conversion tests.
    EXPECT_EQ(r.out.substr(0, std::string(MAIN_MENU).size() + lines.size()), MAIN_MENU + lines);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(test::read_file(dir.file("extracted_data/voice.apk/two.bin")), "voice two");
    expect_stage_tree();
}
