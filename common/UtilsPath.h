// Paths in "/" form, their "\\" form, joining, and folder walks.
#ifndef UTILS_PATH_H
#define UTILS_PATH_H

#include <cstdint>
#include <string>

// Called for every entry of a folder walk with its path ("/" separators),
// whether it is a folder, and the caller's pointer. False stops the walk.
typedef bool (*DirectoryVisitor)(const std::string &path, bool is_dir, void *param);

namespace Utils
{

// Every "\\" becomes "/" and every run of "/" becomes one "/".
std::string NormalizePath(const std::string &path);
// Every "/" becomes "\\".
std::string WindowsPath(const std::string &path);
// folder joined with name, normalised.
std::string MakePathString(const std::string &dir, const std::string &name);
// The folder part of path (up to its last "/", normalised) followed by name.
std::string SamePath(const std::string &path, const std::string &name);

// Walks a folder depth-first, entries of each folder sorted by their bytes.
// A symbolic link to a folder is visited as a folder but never entered, so
// a recursive walk stays inside the tree and cannot loop. True when the
// walk ran to its end, false when a visitor returned false, and
// result_if_unopenable when the folder cannot be listed (a sub-folder that
// cannot be listed ends the whole walk unless result_if_unopenable is true).
bool VisitDirectory(const std::string &path, bool files, bool dirs, bool recursive,
                    DirectoryVisitor visitor, void *param, bool show_error = true,
                    bool result_if_unopenable = false);
// Number of files in the folder (or its whole tree).
uint64_t CountFiles(const std::string &path, bool recursive);
// Without recursive: the folder has no entry at all. With recursive: no file
// anywhere in its tree. A folder that cannot be listed is not empty.
bool IsDirectoryEmpty(const std::string &path, bool recursive);

// The same on 16-bit paths.
std::u16string NormalizePath(const std::u16string &path);
std::u16string WindowsPath(const std::u16string &path);
std::u16string SamePath(const std::u16string &path, const std::u16string &name);

} // namespace Utils

#endif
