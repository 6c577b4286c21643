// Linux implementation of the platform services (openat2, renameat2,
// getrandom and __fpurge are Linux calls): the console, files, folders and
// the random source first; then outside programs, the environment, temporary
// and per-user places, loaded modules, new-file claims and replacing renames.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform
{

namespace
{

// Paths reach this layer in the console's home form, where "\\" separates
// folders as "/" does and can never be part of a name. Both are "/" here.
std::string native(const std::string &path)
{
    std::string p = path;
    for (char &c : p)
    {
        if (c == '\\')
            c = '/';
    }
    return p;
}

// Switches for tests (see platform.h).
bool no_replace_rename_unsupported = false;
bool resolve_beneath_unsupported = false;
int failing_closes = 0;

} // namespace

namespace Testing
{

void SetNoReplaceRenameUnsupported(bool on)
{
    no_replace_rename_unsupported = on;
}

void SetResolveBeneathUnsupported(bool on)
{
    resolve_beneath_unsupported = on;
}

void FailNextCloses(int count)
{
    failing_closes = count;
}

} // namespace Testing

std::string LastErrorText()
{
    return std::strerror(errno);
}

uint32_t LastErrorCode()
{
    return (uint32_t)errno;
}

int ConsoleGetChar()
{
    return std::getchar();
}

void ConsoleDiscardPending()
{
    __fpurge(stdin);
}

static void fill_status(const struct stat &s, FileStatus *st)
{
    st->is_regular = S_ISREG(s.st_mode);
    st->is_dir = S_ISDIR(s.st_mode);
    st->is_link = S_ISLNK(s.st_mode);
    st->size = (uint64_t)s.st_size;
    st->mtime = (int64_t)s.st_mtime;
    st->ctime = (int64_t)s.st_ctime;
    st->atime = (int64_t)s.st_atime;
}

bool Stat(const std::string &path, FileStatus *st)
{
    struct stat s;
    if (stat(native(path).c_str(), &s) != 0)
        return false;
    fill_status(s, st);
    return true;
}

bool LStat(const std::string &path, FileStatus *st)
{
    struct stat s;
    if (lstat(native(path).c_str(), &s) != 0)
        return false;
    fill_status(s, st);
    return true;
}

FILE *OpenFile(const std::string &path, const char *mode)
{
    FILE *f = fopen(native(path).c_str(), mode);
    if (!f)
        return nullptr;
    // A folder opens for reading here, which no caller wants: it would read
    // as an error or a meaningless size. Refuse it as the platform does elsewhere.
    struct stat s;
    if (fstat(fileno(f), &s) == 0 && S_ISDIR(s.st_mode))
    {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

int CloseFile(FILE *f)
{
    int r = fclose(f);
    if (failing_closes > 0)
    {
        failing_closes--;
        errno = EIO;
        return EOF;
    }
    return r;
}

int Seek64(FILE *f, int64_t offset, int whence)
{
    return fseeko(f, (off_t)offset, whence);
}

int64_t Tell64(FILE *f)
{
    return (int64_t)ftello(f);
}

DirResult MakeDir(const std::string &path)
{
    if (mkdir(native(path).c_str(), 0777) == 0)
        return DirResult::Created;
    if (errno == EEXIST)
        return DirResult::AlreadyExists;
    return DirResult::Failed;
}

bool RemoveFile(const std::string &path, bool *missing)
{
    *missing = false;
    if (unlink(native(path).c_str()) == 0)
        return true;
    if (errno == ENOENT)
    {
        *missing = true;
        return true;
    }
    return false;
}

bool RemoveDir(const std::string &path, bool *missing)
{
    *missing = false;
    if (rmdir(native(path).c_str()) == 0)
        return true;
    if (errno == ENOENT)
    {
        *missing = true;
        return true;
    }
    return false;
}

bool RenameNoReplace(const std::string &from, const std::string &to)
{
    const std::string src = native(from);
    const std::string dst = native(to);
    if (!no_replace_rename_unsupported)
    {
        if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
    }
    // File systems without the no-replace flag: a hard link is made only
    // when the name is free, in one step, so no file that appears meanwhile
    // is replaced; then the old name goes.
    if (link(src.c_str(), dst.c_str()) != 0)
        return false;
    if (unlink(src.c_str()) != 0)
    {
        int e = errno;
        unlink(dst.c_str());
        errno = e;
        return false;
    }
    return true;
}

FILE *OpenNewFile(const std::string &path)
{
    int fd = open(native(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "w+b");
    if (!f)
    {
        int e = errno;
        close(fd);
        unlink(native(path).c_str());
        errno = e;
    }
    return f;
}

// Deletes the contents of an open folder, then the folder, working through
// descriptors so that no symbolic link is ever followed. An explicit stack
// keeps deep trees from exhausting the call stack.
bool RemoveTree(const std::string &path)
{
    struct Level
    {
        int fd;
        DIR *dir;
        std::string name;   // name of this folder inside its parent
    };

    int root = open(native(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (root < 0)
        return false;
    DIR *rd = fdopendir(root);
    if (!rd)
    {
        close(root);
        return false;
    }

    std::vector<Level> stack;
    stack.push_back({root, rd, std::string()});
    bool ok = true;

    while (!stack.empty())
    {
        Level &top = stack.back();
        errno = 0;
        struct dirent *de = readdir(top.dir);
        if (!de)
        {
            if (errno != 0)
            {
                ok = false;
                break;
            }
            closedir(top.dir);
            std::string name = top.name;
            stack.pop_back();
            if (!stack.empty())
            {
                if (unlinkat(stack.back().fd, name.c_str(), AT_REMOVEDIR) != 0)
                {
                    ok = false;
                    break;
                }
                // The parent's listing was changed under it; start it again
                // so no entry is skipped.
                rewinddir(stack.back().dir);
            }
            continue;
        }
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;

        struct stat s;
        if (fstatat(top.fd, de->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0)
        {
            ok = false;
            break;
        }
        if (S_ISDIR(s.st_mode))
        {
            int fd = openat(top.fd, de->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
            if (!d)
            {
                if (fd >= 0)
                    close(fd);
                ok = false;
                break;
            }
            stack.push_back({fd, d, de->d_name});
        }
        else if (unlinkat(top.fd, de->d_name, 0) != 0)
        {
            ok = false;
            break;
        }
    }

    // On failure, close what is still open.
    while (!stack.empty())
    {
        closedir(stack.back().dir);
        stack.pop_back();
    }
    if (!ok)
        return false;
    return rmdir(native(path).c_str()) == 0;
}

bool ListDirectory(const std::string &path, std::vector<DirEntry> &entries)
{
    entries.clear();
    int fd = open(path.empty() ? "." : native(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    DIR *d = fdopendir(fd);
    if (!d)
    {
        close(fd);
        return false;
    }
    bool ok = true;
    for (;;)
    {
        errno = 0;
        struct dirent *de = readdir(d);
        if (!de)
        {
            if (errno != 0)
                ok = false;
            break;
        }
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        struct stat s;
        DirEntry e;
        e.name = de->d_name;
        if (fstatat(fd, de->d_name, &s, AT_SYMLINK_NOFOLLOW) == 0)
        {
            e.is_link = S_ISLNK(s.st_mode);
            e.is_dir = S_ISDIR(s.st_mode);
            // A link counts as what it leads to; a broken one as a file.
            if (e.is_link && fstatat(fd, de->d_name, &s, 0) == 0)
                e.is_dir = S_ISDIR(s.st_mode);
        }
        entries.push_back(e);
    }
    closedir(d);
    if (!ok)
    {
        entries.clear();
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry &a, const DirEntry &b) { return a.name < b.name; });
    return true;
}

std::string WidePathToNative(const std::u16string &path)
{
    std::string out;
    for (size_t i = 0; i < path.size(); i++)
    {
        uint32_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() &&
            path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            i++;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;   // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80)
            out += (char)c;
        else if (c < 0x800)
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool CryptoRandom(void *buf, size_t size)
{
    uint8_t *p = (uint8_t *)buf;
    while (size > 0)
    {
        ssize_t n = getrandom(p, size, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// ---- Writing below a folder without following links ---------------------

namespace
{

// Opens the folder made of the first count components below dirfd (which
// stays open), one component at a time with O_NOFOLLOW, creating missing
// ones when asked. Returns a new descriptor or -1.
int walk_below(int dirfd, const std::vector<std::string> &parts, size_t count, bool create)
{
    int cur = dup(dirfd);
    if (cur < 0)
        return -1;
    for (size_t i = 0; i < count; i++)
    {
        int next = openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create)
        {
            if (mkdirat(cur, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
            {
                int e = errno;
                close(cur);
                errno = e;
                return -1;
            }
            next = openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        int e = errno;
        close(cur);
        if (next < 0)
        {
            errno = e;
            return -1;
        }
        cur = next;
    }
    return cur;
}

const int WRITE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;

// Writes everything and closes; false (errno set) on any failure.
bool write_all_and_close(int fd, const void *data, uint64_t size)
{
    const uint8_t *p = (const uint8_t *)data;
    while (size > 0)
    {
        size_t chunk = size > 0x40000000 ? 0x40000000 : (size_t)size;
        ssize_t n = write(fd, p, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            int e = n < 0 ? errno : EIO;
            close(fd);
            errno = e;
            return false;
        }
        p += n;
        size -= (uint64_t)n;
    }
    return close(fd) == 0;
}

} // namespace

FolderBelow::FolderBelow(const std::string &b) : base(native(b)) {}

FolderBelow::~FolderBelow()
{
    if (fd >= 0)
        close(fd);
}

bool FolderBelow::Open(bool create)
{
    if (fd >= 0)
        return true;
    const char *path = base.empty() ? "." : base.c_str();
    fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create)
    {
        // The base folder is the caller's: its missing parents are made as
        // plain folders, then the folder itself.
        for (size_t p = 1; p < base.size(); p++)
        {
            if (base[p] == '/' && base[p - 1] != '/')
                mkdir(base.substr(0, p).c_str(), 0777);
        }
        mkdir(path, 0777);
        fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return fd >= 0;
}

bool FolderBelow::WriteFile(const std::vector<std::string> &parts, const void *data, uint64_t size,
                            bool create_dirs)
{
    if (parts.empty())
    {
        errno = EISDIR;
        return false;
    }
    if (!Open(create_dirs))
        return false;

    int out = -1;
#ifdef SYS_openat2
    // One call when the kernel can resolve the whole path without links;
    // missing folders, or a kernel without the call, take the walk below.
    if (!resolve_beneath_unsupported)
    {
        std::string rel = parts[0];
        for (size_t i = 1; i < parts.size(); i++)
            rel += "/" + parts[i];
        struct open_how how;
        memset(&how, 0, sizeof(how));
        how.flags = WRITE_FLAGS;
        how.mode = 0666;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        out = (int)syscall(SYS_openat2, fd, rel.c_str(), &how, sizeof(how));
        if (out < 0 && errno != ENOENT && errno != ENOSYS && errno != EPERM && errno != E2BIG)
            return false;
    }
#endif
    if (out < 0)
    {
        int dirfd = walk_below(fd, parts, parts.size() - 1, create_dirs);
        if (dirfd < 0)
            return false;
        out = openat(dirfd, parts.back().c_str(), WRITE_FLAGS, 0666);
        int e = errno;
        close(dirfd);
        if (out < 0)
        {
            errno = e;
            return false;
        }
    }
    return write_all_and_close(out, data, size);
}

DirResult FolderBelow::MakeDir(const std::vector<std::string> &parts)
{
    if (parts.empty())
    {
        DirResult r = Platform::MakeDir(base.empty() ? "." : base);
        if (r != DirResult::Failed)
            Open(false);
        return r;
    }
    if (!Open(false))
        return DirResult::Failed;
    int dirfd = walk_below(fd, parts, parts.size() - 1, false);
    if (dirfd < 0)
        return DirResult::Failed;
    int r = mkdirat(dirfd, parts.back().c_str(), 0777);
    int e = errno;
    close(dirfd);
    errno = e;
    if (r == 0)
        return DirResult::Created;
    return e == EEXIST ? DirResult::AlreadyExists : DirResult::Failed;
}

// ---- Reading below a folder without following links ---------------------

namespace
{

// True when the name inside the open folder is a symbolic link itself.
bool is_link_at(int dirfd, const char *name)
{
    struct stat s;
    return fstatat(dirfd, name, &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(s.st_mode);
}

} // namespace

FILE *OpenFileBelow(const std::string &base, const std::vector<std::string> &parts, bool last_is_dir,
                    bool *through_link)
{
    *through_link = false;
    int cur = open(base.empty() ? "." : native(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0)
        return nullptr;
    for (size_t i = 0; i < parts.size(); i++)
    {
        const bool dir = i + 1 < parts.size() || last_is_dir;
        int next = openat(cur, parts[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (dir ? O_DIRECTORY : 0));
        if (next < 0)
        {
            // The kernel says ELOOP or ENOTDIR for a link; which of the two
            // the name is decides the report, never what is opened.
            int e = errno;
            if (is_link_at(cur, parts[i].c_str()))
            {
                *through_link = true;
                e = ELOOP;
            }
            close(cur);
            errno = e;
            return nullptr;
        }
        close(cur);
        cur = next;
    }

    struct stat s;
    int e = fstat(cur, &s) != 0 ? errno : S_ISDIR(s.st_mode) ? EISDIR : 0;
    if (e != 0)
    {
        close(cur);
        errno = e;
        return nullptr;
    }
    FILE *f = fdopen(cur, "rb");
    if (!f)
    {
        int e = errno;
        close(cur);
        errno = e;
    }
    return f;
}

// The path conversion of this layer, for its other sources.
std::string NativePath(const std::string &path)
{
    return native(path);
}

} // namespace Platform

// ---- Outside programs, the environment, temporary and per-user places, loaded modules ----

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
