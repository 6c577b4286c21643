// The operating-system services that the rest of the program uses. Callers
// include only this header; each platform supplies one source behind it
// (here platform_linux.cpp), so a port adds a source without touching
// callers.
#ifndef PLATFORM_H
#define PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Platform
{

// ---- Errors -------------------------------------------------------------

// Text of the error of the last failed call on this thread.
std::string LastErrorText();
// Numeric code of the error of the last failed call.
uint32_t LastErrorCode();

// ---- Console ------------------------------------------------------------

// Reads one character from standard input; EOF at end of input.
int ConsoleGetChar();
// Drops whatever standard input has buffered but not yet handed out.
void ConsoleDiscardPending();

// ---- File status --------------------------------------------------------

struct FileStatus
{
    bool is_regular = false;
    bool is_dir = false;
    bool is_link = false;
    uint64_t size = 0;
    int64_t mtime = 0;   // seconds since 1970-01-01 UTC
    int64_t ctime = 0;   // status-change time
    int64_t atime = 0;
};

// Status of the object the path names, following symbolic links.
bool Stat(const std::string &path, FileStatus *st);
// Status of the path itself, never following a symbolic link.
bool LStat(const std::string &path, FileStatus *st);

// ---- Files and folders --------------------------------------------------

// Opens a file with a C mode text ("rb", "wb", "r+b"...); 64-bit offsets.
FILE *OpenFile(const std::string &path, const char *mode);
// Closes a file opened by OpenFile; 0 on success, as fclose. Every close
// whose result matters goes through here.
int CloseFile(FILE *f);
// Seek and tell with 64-bit offsets; whence as for fseek.
int Seek64(FILE *f, int64_t offset, int whence);
int64_t Tell64(FILE *f);

enum class DirResult { Created, AlreadyExists, Failed };
DirResult MakeDir(const std::string &path);

// Deletes a file (or a symbolic link itself). *missing tells when it did not exist.
bool RemoveFile(const std::string &path, bool *missing);
// Deletes an empty folder. *missing tells when it did not exist.
bool RemoveDir(const std::string &path, bool *missing);
// Renames or moves a file; fails (EEXIST) when the destination exists, also
// when another process creates it at the same moment.
bool RenameNoReplace(const std::string &from, const std::string &to);
// Creates a file that must not exist yet and opens it for reading and
// writing ("w+b"), claiming the name as CreateNewFile does; a symbolic link
// in its place counts as taken and is never followed. Null on failure;
// errno is EEXIST when the name is taken.
FILE *OpenNewFile(const std::string &path);
// Deletes a folder with everything in it. Symbolic links inside the tree are
// removed themselves; what they point at is never touched.
bool RemoveTree(const std::string &path);

// ---- Directory listing --------------------------------------------------

struct DirEntry
{
    std::string name;
    bool is_dir = false;    // a folder, or a symbolic link that leads to one
    bool is_link = false;   // the entry itself is a symbolic link
};

// Lists a folder's entries except "." and "..", sorted by their bytes.
// False when the folder cannot be opened or the listing fails part-way.
bool ListDirectory(const std::string &path, std::vector<DirEntry> &entries);

// ---- Text of paths ------------------------------------------------------

// Converts a 16-bit path to the file system's narrow form (UTF-8 here).
std::string WidePathToNative(const std::u16string &path);

// ---- Random source ------------------------------------------------------

// Fills the buffer from the system's cryptographic random source.
bool CryptoRandom(void *buf, size_t size);

// ---- Programs, environment and per-user places --------------------------
// (platform_linux_services.cpp)

// The path in the form the system's calls take ("\\" separates folders as
// "/" does, as everywhere in this layer).
std::string NativePath(const std::string &path);

// Seconds since 1970-01-01 UTC.
int64_t CurrentTime();

// The value of an environment variable; false when it is not set.
bool GetEnv(const std::string &name, std::string &value);
// The folder for temporary files ($TMPDIR, else /tmp), without a trailing "/".
std::string TempFolder();
// The user's configuration folder ($XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config); empty when neither can be found.
std::string UserConfigFolder();

enum class CreateResult { Created, Exists, Failed };
// Creates a new empty file, claiming the name: fails with Exists when any
// object of that name is there already, so two callers never get one name.
CreateResult CreateNewFile(const std::string &path);
// Renames a file, replacing the destination in one step: at every moment
// the destination names either the old or the new file.
bool RenameReplace(const std::string &from, const std::string &to);
// True when both paths name existing objects and they are the same one
// (links followed): the same device and inode.
bool IsSameFile(const std::string &a, const std::string &b);

// The first executable regular file of that name in the folders of PATH;
// empty when there is none.
std::string FindProgramOnPath(const std::string &name);
// Starts the program at path (no PATH search, no shell) with argv as its
// argument vector (argv[0] included), sharing the console; nothing else of
// this process is inherited. Standard output, standard error and every other
// open output stream are flushed first. With wait: the exit status 0-255, or
// -1 when the program was ended by a signal. Without wait: 0 once started.
// -1 when it cannot be started.
int SpawnProgram(const std::string &path, const std::vector<std::string> &argv, bool wait);
// Runs the program with the arguments through /bin/sh, each one quoted so
// that the shell takes it as one word and nothing in it is interpreted.
// The exit status 0-255, or -1 when the shell cannot be run or the command
// was ended by a signal. Flushes as SpawnProgram does.
int RunShellCommand(const std::string &program, const std::vector<std::string> &args);

// A handle of an already loaded shared module of that name, or null; the
// module is never loaded by this call.
void *FindLoadedModule(const std::string &name);
// True when the module exports a symbol of that name.
bool ModuleExports(void *module, const std::string &name);

// ---- Writing below a folder without following links ---------------------

// A folder that files and folders are written below. The folder itself is
// taken as given (the empty path is the current folder); below it, no
// symbolic link is ever followed: every folder on the way must be a real
// folder, and an existing link in the last place is refused. Paths below it
// come as their components, already checked by the caller (none empty, ".",
// ".." or holding a "/"). The folder is opened once, on first use, and kept
// open, so that writing many files costs no repeated lookups.
class FolderBelow
{
public:
    explicit FolderBelow(const std::string &base);
    ~FolderBelow();
    FolderBelow(const FolderBelow &) = delete;
    FolderBelow &operator=(const FolderBelow &) = delete;

    // Writes the bytes to base/parts..., created or truncated. With
    // create_dirs, missing folders on the way are created, the base folder
    // and its parents too. False on failure (LastErrorText tells why).
    bool WriteFile(const std::vector<std::string> &parts, const void *data, uint64_t size, bool create_dirs);
    // Creates the folder base/parts... (one level: its parent must exist);
    // no parts names the base folder itself.
    DirResult MakeDir(const std::vector<std::string> &parts);

private:
    bool Open(bool create);

    std::string base;
    int fd = -1;
};

// ---- Reading below a folder without following links ---------------------

// Opens the file base/parts... for reading ("rb", 64-bit offsets). The
// folder base is taken as given, links and all (the empty path is the
// current folder); below it no symbolic link is ever followed: each folder
// on the way and the file itself are opened one component at a time without
// following one. The parts come already checked by the caller (none empty,
// "." or "..", none holding a "/"); no parts names the folder itself. With
// last_is_dir the last component must be a folder too, as for a path
// written with a trailing separator. A folder is refused as OpenFile refuses
// one (EISDIR). Null on failure with errno set; *through_link is then true
// when a symbolic link stands where a folder on the way or the file is.
FILE *OpenFileBelow(const std::string &base, const std::vector<std::string> &parts, bool last_is_dir,
                    bool *through_link);

// ---- Switches for tests ---------------------------------------------------

// Roads that this kernel never takes, made reachable so that tests can run
// them. All are off unless a test turns them on.
namespace Testing
{
// RenameNoReplace acts as on a file system without a no-replace rename.
void SetNoReplaceRenameUnsupported(bool on);
// FolderBelow acts as on a kernel without the one-call resolution beneath
// a folder, taking the step-by-step walk.
void SetResolveBeneathUnsupported(bool on);
// The next count calls of CloseFile close the file but report failure (EIO).
void FailNextCloses(int count);
// The next count calls of RenameReplace fail (EIO) without renaming.
void FailNextRenames(int count);
} // namespace Testing

} // namespace Platform

#endif
