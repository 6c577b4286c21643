/*
 * Gives tests POSIX helpers: scoped temporary folders, plus a working directory and environment
 * variables that are restored on destruction. It also offers whole-file reads and writes, and
 * run_program, which runs an executable with piped stdin, stdout and stderr and collects its
 * output and exit status. The expected menu texts and small conversions for line endings and float
 * bits sit here too.
 */
#include "test_util.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{

namespace
{

void remove_tree(const std::string &path)
{
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "cannot remove %s\n", path.c_str());
}

void make_parents(const std::string &path)
{
    // The loop starts at 1 so that a leading '/' does not try to create the root. mkdir errors,
    // such as for an existing folder, are ignored.
    for (size_t p = 1; p < path.size(); p++)
    {
        if (path[p] == '/')
            mkdir(path.substr(0, p).c_str(), 0777);
    }
}

} // namespace

TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tt_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy. An empty
    // TMPDIR counts as unset.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = buf.data();
}

TempDir::~TempDir()
{
    // Folders made read-only by a test must be writable again to be removed.
    std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null";
    // The result is ignored, and removal is attempted either way.
    if (system(cmd.c_str()) != 0)
    {
    }
    remove_tree(dir);
}

std::string TempDir::file(const std::string &relative) const
{
    return dir + "/" + relative;
}

ScopedChdir::ScopedChdir(const std::string &dir)
{
    char buf[PATH_MAX];
    // If getcwd fails, old stays empty and the destructor does not change back.
    if (getcwd(buf, sizeof(buf)))
        old = buf;
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("chdir failed: " + dir);
}

ScopedChdir::~ScopedChdir()
{
    if (!old.empty() && chdir(old.c_str()) != 0)
        fprintf(stderr, "cannot go back to %s\n", old.c_str());
}

void write_file(const std::string &path, const std::string &bytes)
{
    make_parents(path);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // Empty content skips fwrite but still creates or truncates the file.
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    {
        fclose(f);
        throw std::runtime_error("short write " + path);
    }
    fclose(f);
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::string read_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!f)
        return std::string();
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

bool exists(const std::string &path)
{
    struct stat s;
    // lstat is used, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &s) == 0;
}

std::string current_dir()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
}

void write_script(const std::string &path, const std::string &body)
{
    write_file(path, "#!/bin/sh\n" + body);
    if (chmod(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make executable " + path);
}

ScopedEnv::ScopedEnv(const std::string &n, const std::string &value, bool unset) : name(n)
{
    const char *v = getenv(name.c_str());
    if (v)
    {
        // This records whether the variable existed, so the destructor can unset it rather than
        // restore an empty value.
        had_old = true;
        old = v;
    }
    if (unset)
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (had_old)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

RunResult run_program(const std::string &workdir, const std::string &input,
                      const std::vector<std::string> &args, const std::string &program)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The originals are closed after dup2 so that only fds 0-2 stay open. A leftover write end
        // of the stdin pipe would keep the child from ever seeing end of input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // Exit code 127 marks a failed chdir or execv, and it cannot be told apart from the
        // program itself exiting with 127.
        if (chdir(workdir.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    // The parent drops the child's ends so that its reads see end of file once the child exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Non-blocking writes let the loop keep draining stdout and stderr while the child is not
    // reading. Otherwise both sides could block on full pipes.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

    RunResult r;
    size_t written = 0;
    bool in_open = true, out_open = true, err_open = true;
    if (input.empty())
    {
        close(in_pipe[1]);
        in_open = false;
    }
    // The poll set is rebuilt on each pass from the ends still open. stdin stays in it only until
    // all input is written.
    while (out_open || err_open)
    {
        struct pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open)
        {
            fds[n] = {out_pipe[0], POLLIN, 0};
            out_i = n++;
        }
        if (err_open)
        {
            fds[n] = {err_pipe[0], POLLIN, 0};
            err_i = n++;
        }
        if (in_open)
        {
            fds[n] = {in_pipe[1], POLLOUT, 0};
            in_i = n++;
        }
        if (poll(fds, n, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        char buf[65536];
        if (out_i >= 0 && fds[out_i].revents)
        {
            ssize_t k = read(out_pipe[0], buf, sizeof(buf));
            // Zero or an error means the child closed the stream; poll also reports a hang-up as
            // an event here.
            if (k <= 0)
                out_open = false;
            else
                r.out.append(buf, (size_t)k);
        }
        if (err_i >= 0 && fds[err_i].revents)
        {
            ssize_t k = read(err_pipe[0], buf, sizeof(buf));
            if (k <= 0)
                err_open = false;
            else
                r.err.append(buf, (size_t)k);
        }
        if (in_i >= 0 && fds[in_i].revents)
        {
            // POLLERR or POLLHUP means the child's stdin is gone, so writing stops.
            ssize_t k = (fds[in_i].revents & (POLLERR | POLLHUP))
                            ? -1
                            : write(in_pipe[1], input.data() + written, input.size() - written);
            if (k < 0)
            {
                close(in_pipe[1]);
                in_open = false;
            }
            else
            {
                written += (size_t)k;
                if (written == input.size())
                {
                    close(in_pipe[1]);
                    in_open = false;
                }
            }
        }
    }
    if (in_open)
        close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);

    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by a signal reports -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

const char *const MAIN_MENU =
    "Choose an option:\n"
    "1) Create translation patch.\n"
    "2) Extract apks.\n"
    "3) Extract apks and decompile asb/gop files.\n";
const char *const EXIT_PROMPT = "Press enter to exit.";

std::string crlf(const std::string &s)
{
    std::string out;
    for (char c : s)
    {
        // Adds \r before each \n: "a\nb" becomes "a\r\nb", and an existing \r\n becomes \r\r\n.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

uint32_t bits_of(float f)
{
    uint32_t u;
    // memcpy copies the bits without aliasing the float; 1.0f gives 0x3F800000.
    memcpy(&u, &f, sizeof(u));
    return u;
}

float float_of(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

void make_required_files(const std::string &workdir)
{
    // Writes two stub scripts that exit 0 and three empty game data files; write_file creates
    // their folders.
    write_file(workdir + "/external_programs/vita-elf-inject.exe", "#!/bin/sh\nexit 0\n");
    write_file(workdir + "/external_programs/vita-unmake-fself.exe", "#!/bin/sh\nexit 0\n");
    write_file(workdir + "/game_data/data.apk", "");
    write_file(workdir + "/game_data/stage.apk", "");
    write_file(workdir + "/game_data/pack.idx", "");
}

} // namespace test
