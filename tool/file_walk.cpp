/*
 * Helpers for the folder walks: running a walk, picking and announcing a path by suffix, and
 * reporting failed steps.
 */
#include "file_walk.h"

#include "Utils.h"
#include "debug.h"

bool walk_files(const std::string &dir, DirectoryVisitor visitor)
{
    return Utils::VisitDirectory(dir, true, false, true, visitor, nullptr, false, false);
}

bool takes(const std::string &path, const char *suffix)
{
    if (!Utils::EndsWith(path, suffix, true))
        return false;
    DebugPrintf("Processing file %s\n", path.c_str());
    return true;
}

bool step(bool ok, const char *failure)
{
    // Printed through %s, so a failure text is never read as a format.
    if (!ok)
        DebugPrintf("%s", failure);
    return ok;
}
