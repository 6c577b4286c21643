// Helpers shared by the tests: temporary folders, small files, and running
// the built program in a working folder.
#ifndef TEST_UTIL_H
#define TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test
{

// A fresh folder under the system's temporary folder, deleted with all its
// contents when the object goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return dir; }
    // dir + "/" + relative
    std::string file(const std::string &relative) const;

private:
    std::string dir;
};

// Changes the current folder for the lifetime of the object.
class ScopedChdir
{
public:
    explicit ScopedChdir(const std::string &dir);
    ~ScopedChdir();

private:
    std::string old;
};

// Writes bytes to a file, creating parent folders.
void write_file(const std::string &path, const std::string &bytes);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
// Whole content of a file; empty when it cannot be read.
std::string read_file(const std::string &path);
bool exists(const std::string &path);
// The current folder's absolute path.
std::string current_dir();
// Writes a shell script ("#!/bin/sh" and the body) and makes it executable.
void write_script(const std::string &path, const std::string &body);

// Sets (or, with unset, removes) an environment variable for the lifetime
// of the object; the old value comes back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const std::string &name, const std::string &value, bool unset = false);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name;
    std::string old;
    bool had_old = false;
};

// A test that runs in a fresh temporary folder of its own, as the current
// folder, so that the files it makes (log.txt among them) stay there.
class InTempDir : public testing::Test
{
protected:
    TempDir dir;
    ScopedChdir cd{dir.path()};
};

struct RunResult
{
    int status = -1;        // exit status as the shell sees it (0..255), -1 if killed
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs the built program (or another) in the folder with the given standard input.
RunResult run_program(const std::string &workdir, const std::string &input,
                      const std::vector<std::string> &args = {},
                      const std::string &program = TT_PROGRAM_PATH);

// The main menu and the exit prompt as the program prints them.
extern const char *const MAIN_MENU;
extern const char *const EXIT_PROMPT;

// The text with every "\n" written as "\r\n", as the log and the XML files hold it.
std::string crlf(const std::string &s);

// A float's bit pattern and back, so that floats are compared as bits.
uint32_t bits_of(float f);
float float_of(uint32_t bits);

// Lays out the files that the program requires at start-up.
void make_required_files(const std::string &workdir);

} // namespace test

#endif
