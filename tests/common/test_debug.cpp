// The log is opened once per process, so each case runs in a child process
// with its own working folder and its console streams sent to files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "debug.h"
#include "test_util.h"

namespace
{

struct ChildOutput
{
    std::string out, err, log;
    bool log_exists = false;
};

ChildOutput run_in_child(const test::TempDir &dir, const std::function<void()> &body)
{
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(dir.path().c_str()) != 0)
            _exit(100);
        int o = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int e = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(o, 1);
        dup2(e, 2);
        body();
        fflush(stdout);
        // exit() rather than _exit(): the normal end of the process flushes the log.
        exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ChildOutput r;
    r.out = test::read_file(dir.file("stdout.txt"));
    r.err = test::read_file(dir.file("stderr.txt"));
    r.log_exists = test::exists(dir.file("log.txt"));
    r.log = test::read_file(dir.file("log.txt"));
    return r;
}

} // namespace

TEST(Debug, BothStreamsInOrderWithCrLfInLog)
{
    test::TempDir dir;
    ChildOutput r = run_in_child(dir, [] {
        UserPrintf("Loading %s...\n", "a.bin");
        DebugPrintf("%s: bad value %d\n", "x", 7);
        UserPrintf("no end");
        UserPrintf("%s", "two\nlines\n");
    });
    EXPECT_EQ(r.out, "Loading a.bin...\nno endtwo\nlines\n");
    EXPECT_EQ(r.err, "x: bad value 7\n");
    EXPECT_EQ(r.log, "Loading a.bin...\r\nx: bad value 7\r\nno endtwo\r\nlines\r\n");
}

TEST(Debug, FirstMessageTruncatesAnOldLog)
{
    test::TempDir dir;
    test::write_file(dir.file("log.txt"), std::string(5000, 'z'));
    ChildOutput r = run_in_child(dir, [] { DebugPrintf("fresh\n"); });
    EXPECT_EQ(r.log, "fresh\r\n");
}

TEST(Debug, NoMessageNoLog)
{
    test::TempDir dir;
    ChildOutput r = run_in_child(dir, [] {});
    EXPECT_FALSE(r.log_exists);
}

TEST(Debug, LongMessageIsCutAfter1023Bytes)
{
    test::TempDir dir;
    std::string longtext(2000, 'a');
    for (size_t i = 0; i < longtext.size(); i += 100)
        longtext[i] = 'b';
    int len = 0;
    ChildOutput r = run_in_child(dir, [&] {
        len = UserPrintf("%s", longtext.c_str());
        // The formatted length is reported whole even though the text is cut.
        if (len != 2000)
            _exit(3);
    });
    EXPECT_EQ(r.out, longtext.substr(0, 1023));
    EXPECT_EQ(r.log, longtext.substr(0, 1023));
}

TEST(Debug, UncreatableLogStillPrints)
{
    test::TempDir dir;
    // A folder in the log's place cannot be opened as a file, not even by root.
    mkdir(dir.file("log.txt").c_str(), 0777);
    ChildOutput r = run_in_child(dir, [] {
        DebugPrintf("still %d\n", 1);
        UserPrintf("and %d\n", 2);
    });
    EXPECT_EQ(r.err, "still 1\n");
    EXPECT_EQ(r.out, "and 2\n");
}

TEST(Debug, DebugLevelIsKeptButReadByNothing)
{
    EXPECT_EQ(set_debug_level(5), 0);
    EXPECT_EQ(mod_debug_level(-2), 5);
    EXPECT_EQ(set_debug_level(0), 3);
}
