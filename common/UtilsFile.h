// Testing, reading, writing, copying, creating and deleting files and folders.
#ifndef UTILS_FILE_H
#define UTILS_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace Utils
{

bool FileExists(const std::string &path);
bool DirExists(const std::string &path);
// The file's size, or all ones when the path cannot be examined.
uint64_t GetFileSize(const std::string &path);
// Any of the three pointers may be null.
bool GetFileDate(const std::string &path, int64_t *mtime, int64_t *ctime, int64_t *atime);

// A new[] buffer with the whole file, or null; *psize is set only on success.
uint8_t *ReadFile(const std::string &path, uint64_t *psize, bool show_error = true);
uint8_t *ReadFileFrom(const std::string &path, uint64_t offset, uint64_t size, bool show_error = true);
// The file's bytes up to the first NUL; the text is untouched on failure.
bool ReadTextFile(const std::string &path, std::string &text, bool show_error = true);

// A file of a folder, opened for reading without following any symbolic
// link below the folder (the folder itself may be one), so that what is read
// is the file that the relative path names inside the folder and nothing a
// link leads to. The relative path is taken apart as OutputFolder decides
// (both "/" and "\\" separate; one written with a trailing separator names
// a folder). A path that would leave the folder, or that reaches the file
// through a symbolic link below it, is outside: nothing is opened. The
// readers read the whole file from what was opened, never reopening a path,
// with the messages of ReadFile and ReadTextFile naming Path(); a file that
// could not be opened for another reason gives their open message, with the
// system's text of that failure.
class FileBelow
{
public:
    FileBelow(const std::string &base, const std::string &relative);
    ~FileBelow();
    FileBelow(const FileBelow &) = delete;
    FileBelow &operator=(const FileBelow &) = delete;

    // False when the relative path would leave the folder or leads through
    // a symbolic link below it.
    bool Inside() const { return inside; }
    // base/relative as the file functions name it in their messages.
    const std::string &Path() const { return path; }

    // As ReadFile: a new[] buffer with the whole file, or null; *psize is
    // set only on success.
    uint8_t *Read(uint64_t *psize, bool show_error = true);
    // As ReadTextFile: the file's bytes up to the first NUL; the text is
    // untouched on failure.
    bool ReadText(std::string &text, bool show_error = true);

private:
    uint8_t *read_whole(uint64_t *psize, size_t extra, bool long_open_message, bool show_error);

    std::string path;
    FILE *file = nullptr;
    bool inside = true;
    std::string why;    // the system's text of why the file could not be opened
};

bool Mkdir(const std::string &path);
bool RemoveFile(const std::string &path);
bool RemoveEmptyDir(const std::string &path);
// Deletes a folder with everything in it; true also when there is nothing
// to delete. A symbolic link given as the path is removed, never followed.
bool RemoveDirFull(const std::string &path, bool show_shell_ui = false, bool allow_undo = false,
                   bool ask_confirmation = false);
// Never replaces: fails when the destination exists.
bool RenameFile(const std::string &from, const std::string &to);
// Renames a file over the destination in one step, replacing it: the
// destination names the old file until the new one takes its place.
bool RenameOver(const std::string &from, const std::string &to);
bool CreatePath(const std::string &path, bool last_is_dir = false);
FILE *fopen_create_path(const std::string &path, const char *mode);

// Bytes written, or all ones when the file cannot be opened.
uint64_t WriteFileST(const std::string &path, const void *data, uint64_t size,
                     bool show_error = true, bool build_path = false);
// True only when every byte was written and the file was closed without error.
bool WriteFileBool(const std::string &path, const void *data, uint64_t size,
                   bool show_error = true, bool build_path = false);
// Prints the writers' message for a file that cannot be opened or written,
// with the system's text of the last error. The one wording of it.
void PrintWriteFailure(const std::string &path);

bool DoCopyFile(FILE *src, FILE *dst, uint64_t size);
bool DoCopyFile(const std::string &src, const std::string &dst, bool build_path = false);

// The same operations on 16-bit paths.
bool FileExists(const std::u16string &path);
bool DirExists(const std::u16string &path);
uint64_t GetFileSize(const std::u16string &path);
bool GetFileDate(const std::u16string &path, int64_t *mtime, int64_t *ctime, int64_t *atime);
bool CreatePath(const std::u16string &path, bool last_is_dir = false);
FILE *fopen_create_path(const std::u16string &path, const char *mode);
uint64_t WriteFileST(const std::u16string &path, const void *data, uint64_t size,
                     bool show_error = true, bool build_path = false);
bool WriteFileBool(const std::u16string &path, const void *data, uint64_t size,
                   bool show_error = true, bool build_path = false);

} // namespace Utils

#endif
