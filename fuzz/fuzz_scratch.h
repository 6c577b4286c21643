// A scratch folder for fuzz targets.
//
// The program's messages go to the console and to log.txt in the current
// folder. A fuzz run prints millions of them, so each target calls
// fuzz::scratch() first: on the first call it makes a fresh folder under the
// system's temporary folder, makes it the current folder, and points its
// log.txt at /dev/null. The folder is removed at exit. Targets that write
// files (extraction, saves) write them below fuzz::scratch().
#ifndef FUZZ_SCRATCH_H
#define FUZZ_SCRATCH_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "UtilsFile.h"

namespace fuzz
{

inline const std::string &scratch()
{
    static const std::string folder = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tt_fuzz_XXXXXX";
        if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
            std::perror("fuzz scratch folder");
            std::abort();
        }
        if (symlink("/dev/null", "log.txt") != 0) {
            std::perror("fuzz scratch log");
            std::abort();
        }
        static std::string removed = pattern;
        std::atexit([] {
            if (chdir("/") == 0)
                Utils::RemoveDirFull(removed);
        });
        return pattern;
    }();
    return folder;
}

} // namespace fuzz

#endif
