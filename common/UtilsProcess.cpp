/*
 * Starts outside programs through the platform layer, either directly or through the shell; a file
 * that opens with "MZ" is handed to a wine program found on the PATH. IsWine keeps its answer in
 * function statics.
 */
#include "UtilsProcess.h"

#include <cstring>

#include "UtilsFile.h"
#include "platform.h"

namespace
{

// A Windows executable opens with the two bytes "MZ".
bool is_windows_executable(const std::string &program)
{
    // Silent read: a file under two bytes or one that cannot be read gives null, so it counts as
    // not executable.
    uint8_t *head = Utils::ReadFileFrom(program, 0, 2, false);
    bool mz = head && memcmp(head, "MZ", 2) == 0;
    delete[] head;
    return mz;
}

} // namespace

namespace Utils
{

int RunProgram(const std::string &program, const std::vector<std::string> &args, bool wait)
{
    std::vector<std::string> argv;
    std::string path = program;
    if (is_windows_executable(program))
    {
        std::string wine = Platform::FindProgramOnPath("wine");
        if (!wine.empty())
        {
            // Wine becomes both what is run and the first argument, so the program's own path
            // moves to the second place.
            argv.push_back(wine);
            path = wine;
        }
    }
    argv.push_back(Platform::NativePath(program));
    argv.insert(argv.end(), args.begin(), args.end());
    return Platform::SpawnProgram(path, argv, wait);
}

int RunCmd(const std::string &program, const std::vector<std::string> &args)
{
    return Platform::RunShellCommand(program, args);
}

bool IsWine()
{
    static bool looked_up = false;
    static void *mod = nullptr;
    static bool is_wine = false;
    if (!looked_up)
    {
        // Set before the lookup, so a module that is not found is never looked up again.
        looked_up = true;
        mod = Platform::FindLoadedModule("ntdll.dll");
        if (mod)
            is_wine = Platform::ModuleExports(mod, "wine_get_version");
    }
    return is_wine;
}

} // namespace Utils
