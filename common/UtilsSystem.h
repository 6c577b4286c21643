// Temporary files and the per-user application-data folder.
//
// Names meant for new files are claimed by creating the file exclusively:
// the functions below that return such a name have created an empty file of
// that name, which the caller then overwrites and removes when done. No two
// callers ever get the same name, and an existing file or link of that name
// is never reused.
#ifndef UTILS_SYSTEM_H
#define UTILS_SYSTEM_H

#include <string>

namespace Utils
{

// A new empty file in the system's temporary folder named from the first
// three bytes of prefix, hexadecimal digits and ".TMP", followed by the
// extension as given; "<NULL>" when no file could be created.
std::string GetTempFile(const std::string &prefix, const std::string &extension);
// A new empty file in the current folder (in its folder "temp", created when
// missing, with in_temp_folder) named by two random decimal numbers and the
// extension, to which a "." is added in front when it has none; the name
// ("temp/..." with in_temp_folder), or empty when no file could be created.
std::string GetTempFileLocal(const std::string &extension, bool in_temp_folder = false);
// The same in any folder ("" is the current folder): folder + "/" + the two
// numbers + suffix, created exclusively; empty when that fails.
std::string CreateTempFileIn(const std::string &folder, const std::string &suffix);

// The value of the environment variable APPDATA. When it is not set, prints
// "APPDATA doesn't exist in this system.\n" and throws std::runtime_error
// with that text (also through the functions below).
std::string GetAppData();
std::u16string GetAppData16();
// Whether name, inside the APPDATA folder, is an existing file.
bool AppDataFileExists(const std::string &name);
bool AppDataFileExists(const std::u16string &name);
// The normalised path of name inside the APPDATA folder.
std::string GetAppDataPath(const std::string &name);
std::u16string GetAppDataPath(const std::u16string &name);

} // namespace Utils

#endif
