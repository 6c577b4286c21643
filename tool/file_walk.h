// Walks over the files under a folder, shared by the conversions and the
// self-tests, and the per-file step they have in common.
//
// Every message goes through DebugPrintf.
#ifndef FILE_WALK_H
#define FILE_WALK_H

#include <string>

#include "UtilsPath.h"

// Visits the files under the folder (not the folders), recursively, in the
// walk's order, silent about folders that cannot be opened, which end the
// walk. The walk also ends at the first visitor that returns false; the
// result is then false.
bool walk_files(const std::string &dir, DirectoryVisitor visitor);

// True when the path ends in the suffix (exact letter case); such a path is
// then announced with "Processing file <path>". False, silently, for every
// other path.
bool takes(const std::string &path, const char *suffix);

// One step of a routine: prints the failure line when the step failed
// (after whatever the step printed itself) and gives its result.
bool step(bool ok, const char *failure);

// A visitor's step on one file: a path without the suffix is passed over
// (true); any other is announced, loaded into a fresh File and handed to
// then(file, path), whose result is the step's. A failed load prints
// "Load failed." and gives false.
template <typename File, typename Then>
bool load_taken(const std::string &path, const char *suffix, Then then)
{
    if (!takes(path, suffix))
        return true;
    File file;
    return step(file.LoadFromFile(path, true), "Load failed.\n") && then(file, path);
}

#endif
