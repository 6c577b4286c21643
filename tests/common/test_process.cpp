#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "Utils.h"
#include "debug.h"
#include "test_util.h"

namespace
{

class RunPrograms : public test::InTempDir
{
protected:
    // A stand-in that writes each argument it gets as "[arg]" on a line of its own.
    void make_recorder(const std::string &path, const std::string &record, int code = 0)
    {
        test::write_script(path, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " + record +
                                     "\nexit " + std::to_string(code) + "\n");
    }

    // Polls for a file the child writes; true once it is there.
    static bool wait_for(const std::string &path)
    {
        for (int i = 0; i < 1000 && !test::exists(path); i++)
            usleep(10000);
        return test::exists(path);
    }
};

} // namespace

TEST_F(RunPrograms, ExitCodesAndMissingPrograms)
{
    struct Case
    {
        const char *body;
        int expected;
    } cases[] = {
        {"exit 0\n", 0},
        {"exit 3\n", 3},
        {"exit 255\n", 255},
        {"kill -9 $$\n", -1},   // ended by a signal
    };
    for (const Case &c : cases)
    {
        test::write_script("prog.sh", c.body);
        EXPECT_EQ(Utils::RunProgram("prog.sh", {}, true), c.expected) << c.body;
    }
    EXPECT_EQ(Utils::RunProgram("missing.sh", {}, true), -1);
    EXPECT_EQ(Utils::RunProgram("missing.sh", {}, false), -1);
    test::write_file("not_executable.sh", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(Utils::RunProgram("not_executable.sh", {}, true), -1);
}

TEST_F(RunPrograms, ArgumentsArriveIntact)
{
    make_recorder("rec.sh", "args.txt");
    std::vector<std::string> args = {
        "in.bin", "out dir/x.bin", "say \"hi\"", "it's", "$HOME", "a\\", "; touch pwned", "`touch pwned`", "",
    };
    ASSERT_EQ(Utils::RunProgram("rec.sh", args, true), 0);
    std::string expected;
    for (const std::string &a : args)
        expected += "[" + a + "]\n";
    EXPECT_EQ(test::read_file("args.txt"), expected);
    EXPECT_FALSE(test::exists("pwned"));

    ASSERT_EQ(Utils::RunProgram("rec.sh", {}, true), 0);
    EXPECT_EQ(test::read_file("args.txt"), "");
}

TEST_F(RunPrograms, ProgramPathIsTakenAsGivenWithoutPathSearch)
{
    // A program of that name on the PATH is not the one in the current folder.
    test::write_script("bin/tool", "exit 9\n");
    test::ScopedEnv path("PATH", test::current_dir() + "/bin:/usr/bin:/bin");
    EXPECT_EQ(Utils::RunProgram("tool", {}, true), -1);
    test::write_script("tool", "exit 4\n");
    EXPECT_EQ(Utils::RunProgram("tool", {}, true), 4);
    // Separators written as "\\" name the same program.
    test::write_script("sub/prog.sh", "exit 5\n");
    EXPECT_EQ(Utils::RunProgram("sub\\prog.sh", {}, true), 5);
}

TEST_F(RunPrograms, WithoutWaitReturnsOnceStarted)
{
    // The child waits for a file that appears only after RunProgram returned.
    test::write_script("slow.sh", "i=0\nwhile [ ! -e go ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                  "echo done > finished\n");
    ASSERT_EQ(Utils::RunProgram("slow.sh", {}, false), 0);
    EXPECT_FALSE(test::exists("finished"));
    test::write_file("go", "");
    EXPECT_TRUE(wait_for("finished"));
}

TEST_F(RunPrograms, OutputAndLogAreFlushedFirstAndNothingElseIsInherited)
{
    DebugPrintf("message before the child\n");
    FILE *held = fopen("held_open_file.bin", "wb");
    ASSERT_NE(held, nullptr);
    test::write_script("look.sh", "cp log.txt seen_log.txt\nls -l /proc/$$/fd > fds.txt\n");
    EXPECT_EQ(Utils::RunProgram("look.sh", {}, true), 0);
    fclose(held);
    EXPECT_EQ(test::read_file("seen_log.txt"), "message before the child\r\n");
    std::string fds = test::read_file("fds.txt");
    EXPECT_NE(fds, "");
    EXPECT_EQ(fds.find("held_open_file.bin"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("log.txt"), std::string::npos) << fds;
}

TEST_F(RunPrograms, WindowsExecutablesGoThroughWine)
{
    // A stand-in wine records what it was asked to run.
    make_recorder("bin/wine", "wine_args.txt", 7);
    test::write_file("prog.exe", std::string("MZ\x90\0\3\0\0\0", 8));
    {
        test::ScopedEnv path("PATH", test::current_dir() + "/bin:/usr/bin:/bin");
        EXPECT_EQ(Utils::RunProgram("prog.exe", {"a b", "c\"d"}, true), 7);
        EXPECT_EQ(test::read_file("wine_args.txt"), "[prog.exe]\n[a b]\n[c\"d]\n");

        // A native program is started directly even with a wine at hand.
        make_recorder("native.exe", "native_args.txt", 2);
        std::remove("wine_args.txt");
        EXPECT_EQ(Utils::RunProgram("native.exe", {"x"}, true), 2);
        EXPECT_EQ(test::read_file("native_args.txt"), "[x]\n");
        EXPECT_FALSE(test::exists("wine_args.txt"));
    }
    // Without wine the Windows file cannot be started.
    test::ScopedEnv path("PATH", test::current_dir() + "/nowhere");
    EXPECT_EQ(Utils::RunProgram("prog.exe", {}, true), -1);
}

TEST_F(RunPrograms, RunCmdQuotesEveryArgument)
{
    make_recorder("rec.sh", "args.txt", 3);
    std::vector<std::string> args = {"a b", "it's", "; touch pwned", "$(touch pwned2)", "*"};
    EXPECT_EQ(Utils::RunCmd("./rec.sh", args), 3);
    EXPECT_EQ(test::read_file("args.txt"), "[a b]\n[it's]\n[; touch pwned]\n[$(touch pwned2)]\n[*]\n");
    EXPECT_FALSE(test::exists("pwned"));
    EXPECT_FALSE(test::exists("pwned2"));
    EXPECT_EQ(Utils::RunCmd("./missing.sh", {}), 127);
}

TEST(Wine, NotDetectedOnThisSystemAndStable)
{
    EXPECT_FALSE(Utils::IsWine());
    EXPECT_FALSE(Utils::IsWine());
}
