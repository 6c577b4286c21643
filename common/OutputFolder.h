// A folder that files named by outside input (archive members) are written
// below. It is the one place that decides what a safe relative path is, it
// never follows a symbolic link below the folder, and it prints the file
// writers' own message for a file it cannot write.
//
// A relative path uses "/" or "\\" between folders (both are separators to
// the game's tools). It is safe when, taken apart, it has no leading
// separator, no drive prefix ("C:"), no "." or ".." component and no byte
// below 0x20; empty components are skipped. The empty path names the folder
// itself.
#ifndef OUTPUTFOLDER_H
#define OUTPUTFOLDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{
class FolderBelow;
}

class OutputFolder
{
public:
    // The folder is taken as given (the empty path is the current folder)
    // and opened on first use; nothing is touched before.
    explicit OutputFolder(const std::string &base);
    ~OutputFolder();
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    // The components of a safe relative path; false when the path would
    // leave the folder (parts then unspecified).
    static bool SplitRelative(const std::string &relative, std::vector<std::string> &parts);
    static bool IsSafeRelative(const std::string &relative);

    // base/relative as the file functions name it in their messages.
    std::string FullPath(const std::string &relative) const;

    // Writes the bytes to base/relative, created or truncated, making the
    // missing folders on the way (the base folder and its parents too). An
    // unsafe path fails without writing anything. On failure the writers'
    // message naming FullPath is printed when show_error is true.
    bool WriteFile(const std::string &relative, const void *data, uint64_t size, bool show_error = true);
    // Creates the folder base/relative, whose parent must exist; the empty
    // path creates the base folder. True when the folder exists afterwards;
    // prints nothing.
    bool MakeDir(const std::string &relative);

private:
    std::string base;
    std::unique_ptr<Platform::FolderBelow> below;
};

#endif
