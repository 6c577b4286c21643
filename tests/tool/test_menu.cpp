// The program's start-up check, main menu and exit prompt, run end to end in
// a fresh working folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_util.h"

using test::EXIT_PROMPT;
using test::MAIN_MENU;
using test::crlf;

namespace
{

// Printed after each line that is not a valid option, before the menu is shown again.
const char *const UNRECOGNIZED = "Unrecognized option. Try again.\n";

} // namespace

// With no files at all, only the first missing program is reported. No menu appears, and the
// message also goes to log.txt with CRLF ends.
TEST(StartUp, EmptyFolderReportsOnlyTheFirstProgram)
{
    test::TempDir dir;
    test::RunResult r = test::run_program(dir.path(), "\n");
    const std::string msg =
        "Program \"external_programs/vita-elf-inject.exe\" not found.\nPlease read instructions.\n";
    EXPECT_EQ(r.err, msg);
    EXPECT_EQ(r.out, EXIT_PROMPT);
    EXPECT_EQ(test::read_file(dir.file("log.txt")), crlf(msg));
    EXPECT_EQ(r.status, 255);
}

// The checks run in the list's order, so the first missing file in it is the only one reported.
TEST(StartUp, EachMissingFileInTurn)
{
    const std::vector<std::pair<std::string, std::string>> required = {
        {"external_programs/vita-elf-inject.exe", "Program"},
        {"external_programs/vita-unmake-fself.exe", "Program"},
        {"game_data/data.apk", "File"},
        {"game_data/stage.apk", "File"},
        {"game_data/pack.idx", "File"},
    };
    for (size_t missing = 0; missing < required.size(); missing++)
    {
        // Everything before the missing one exists; the later ones are
        // missing too, and only the first is reported.
        for (bool later_exist : {true, false})
        {
            test::TempDir dir;
            for (size_t i = 0; i < required.size(); i++)
            {
                // For each missing index, the later files are tried both present and absent. This
                // shows the report does not depend on them.
                if (i < missing || (i > missing && later_exist))
                    test::write_file(dir.file(required[i].first), "x");
            }
            test::RunResult r = test::run_program(dir.path(), "\n");
            const std::string msg = required[missing].second + " \"" + required[missing].first +
                                    "\" not found.\nPlease read instructions.\n";
            EXPECT_EQ(r.err, msg) << missing;
            EXPECT_EQ(r.out, EXIT_PROMPT) << missing;
            EXPECT_EQ(test::read_file(dir.file("log.txt")), crlf(msg)) << missing;
            EXPECT_EQ(r.status, 255) << missing;
        }
    }
}

// A folder at the required path is reported just like a missing file.
TEST(StartUp, AFolderCountsAsMissing)
{
    test::TempDir dir;
    test::make_required_files(dir.path());
    ASSERT_EQ(remove(dir.file("game_data/pack.idx").c_str()), 0);
    // The placeholder file is replaced by a folder of the same name.
    ASSERT_EQ(mkdir(dir.file("game_data/pack.idx").c_str(), 0777), 0);
    test::RunResult r = test::run_program(dir.path(), "2\n");
    EXPECT_EQ(r.err, "File \"game_data/pack.idx\" not found.\nPlease read instructions.\n");
    EXPECT_EQ(r.out, EXIT_PROMPT);
    EXPECT_EQ(r.status, 255);
}

// With no input at all, the menu is followed straight by the exit prompt. No log.txt is made.
TEST(Menu, EndOfInputEndsTheProgram)
{
    test::TempDir dir;
    test::make_required_files(dir.path());
    test::RunResult r = test::run_program(dir.path(), "");
    EXPECT_EQ(r.out, std::string(MAIN_MENU) + EXIT_PROMPT);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    // Nothing was printed through the logging functions.
    EXPECT_FALSE(test::exists(dir.file("log.txt")));
}

TEST(Menu, LinesThatAreNotOneOption)
{
    // Each line must be exactly one option digit. Spaces on either side, extra characters, "4", a
    // blank line and a lone "\r" are all rejected.
    const std::vector<std::string> lines = {"2 \n", "22\n", " 2\n", "\n", "4\n", "x\n", "2 x y\n", "\r\n"};
    for (const std::string &line : lines)
    {
        test::TempDir dir;
        test::make_required_files(dir.path());
        test::RunResult r = test::run_program(dir.path(), line);
        // Each bad line gets one message and a fresh menu. End of input then leads to the exit
        // prompt.
        EXPECT_EQ(r.out, std::string(MAIN_MENU) + UNRECOGNIZED + MAIN_MENU + EXIT_PROMPT) << "line: " << line;
        EXPECT_EQ(r.err, "") << "line: " << line;
        EXPECT_EQ(r.status, 255) << "line: " << line;
    }
}

TEST(Menu, SeveralBadLinesEachGetOneMessage)
{
    test::TempDir dir;
    test::make_required_files(dir.path());
    // Three bad lines give three message-and-menu pairs.
    test::RunResult r = test::run_program(dir.path(), "22\n\n 2\n");
    std::string expected = MAIN_MENU;
    for (int i = 0; i < 3; i++)
        expected += std::string(UNRECOGNIZED) + MAIN_MENU;
    EXPECT_EQ(r.out, expected + EXIT_PROMPT);
    EXPECT_EQ(r.status, 255);
}

TEST(Menu, LastLineWithoutLineEnd)
{
    test::TempDir dir;
    test::make_required_files(dir.path());
    // A final "5" without a line end brings no message and ends like empty input.
    test::RunResult r = test::run_program(dir.path(), "5");
    EXPECT_EQ(r.out, std::string(MAIN_MENU) + EXIT_PROMPT);
    EXPECT_EQ(r.status, 255);
}
