// Linux implementation of the platform services that reach beyond file
// contents: outside programs, the environment, temporary and per-user
// places, and loaded modules.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Platform
{

namespace
{

// The exit status of a finished child as the callers see it: 0-255, or -1
// when a signal ended it.
int exit_status(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

// Everything this process has written so far reaches its file or the
// console before a child writes to the same places.
void flush_all_output()
{
    fflush(nullptr);
}

// The text as one word for /bin/sh: inside single quotes nothing is special
// except the quote itself, which is closed, escaped and reopened.
std::string shell_quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
    {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

} // namespace

int64_t CurrentTime()
{
    return (int64_t)time(nullptr);
}

bool GetEnv(const std::string &name, std::string &value)
{
    const char *v = getenv(name.c_str());
    if (!v)
        return false;
    value = v;
    return true;
}

std::string TempFolder()
{
    std::string dir;
    if (!GetEnv("TMPDIR", dir) || dir.empty())
        dir = "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string UserConfigFolder()
{
    std::string dir;
    if (GetEnv("XDG_CONFIG_HOME", dir) && !dir.empty() && dir[0] == '/')
        return dir;
    std::string home;
    if (!GetEnv("HOME", home) || home.empty())
    {
        struct passwd *pw = getpwuid(getuid());
        if (!pw || !pw->pw_dir || !pw->pw_dir[0])
            return std::string();
        home = pw->pw_dir;
    }
    return home + "/.config";
}

CreateResult CreateNewFile(const std::string &path)
{
    FILE *f = OpenNewFile(path);
    if (!f)
        return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    return CloseFile(f) == 0 ? CreateResult::Created : CreateResult::Failed;
}

namespace
{

// Switch for tests (see platform.h).
int failing_renames = 0;

} // namespace

void Testing::FailNextRenames(int count)
{
    failing_renames = count;
}

bool RenameReplace(const std::string &from, const std::string &to)
{
    if (failing_renames > 0)
    {
        failing_renames--;
        errno = EIO;
        return false;
    }
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool IsSameFile(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (stat(NativePath(a).c_str(), &sa) != 0 || stat(NativePath(b).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FindProgramOnPath(const std::string &name)
{
    std::string path;
    if (!GetEnv("PATH", path) || name.empty() || name.find('/') != std::string::npos)
        return std::string();
    size_t start = 0;
    for (;;)
    {
        size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry means the current folder.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat s;
        if (stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return std::string();
        start = colon + 1;
    }
}

int SpawnProgram(const std::string &path, const std::vector<std::string> &argv, bool wait)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    // The child gets the console (descriptors 0-2) and nothing else that
    // this process has open.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }

    flush_all_output();
    pid_t pid;
    std::string native_path = NativePath(path);
    int r = posix_spawn(&pid, native_path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        return -1;
    if (!wait)
        return 0;

    int status;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return exit_status(status);
}

int RunShellCommand(const std::string &program, const std::vector<std::string> &args)
{
    std::string line = shell_quote(NativePath(program));
    for (const std::string &a : args)
        line += " " + shell_quote(a);
    flush_all_output();
    int status = system(line.c_str());
    if (status < 0)
        return -1;
    return exit_status(status);
}

void *FindLoadedModule(const std::string &name)
{
    return dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

bool ModuleExports(void *module, const std::string &name)
{
    return module && dlsym(module, name.c_str()) != nullptr;
}

} // namespace Platform
