// Archive loading and extraction of every member into a folder of its own.
// Whatever the archive says, nothing may appear outside that folder: the
// scratch folder holds the input, the log and the box with the output in
// it, and the box holds nothing but the output folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ApkFile.h"
#include "Utils.h"
#include "fuzz_scratch.h"
#include "platform.h"

namespace
{

std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<Platform::DirEntry> entries;
    std::vector<std::string> names;
    if (Platform::ListDirectory(folder, entries))
    {
        for (const Platform::DirEntry &e : entries)
            names.push_back(e.name);
    }
    return names;
}

void expect_only(const std::string &folder, const std::vector<std::string> &allowed)
{
    for (const std::string &name : names_in(folder))
    {
        bool ok = false;
        for (const std::string &a : allowed)
            ok = ok || name == a;
        if (!ok)
        {
            std::fprintf(stderr, "extraction wrote \"%s\" outside its folder (in \"%s\")\n", name.c_str(),
                         folder.c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    if (!Utils::WriteFileBool("in.apk", data, size, false, false))
        return 0;
    Utils::Mkdir("box");

    {
        ApkFile apk;
        if (apk.LoadFromFile("in.apk", true))
        {
            apk.Extract("box/out", "");

            // The buffer form for the members of the archive's own table.
            size_t n = 0;
            for (const FileEntry &e : apk.GetFiles())
            {
                if (e.IsDirectory() || n++ >= 64)
                    continue;
                uint64_t got = 0;
                delete[] apk.Extract(e.path, &got);
            }
        }
    }

    expect_only(".", {"in.apk", "log.txt", "box"});
    expect_only("box", {"out"});
    Utils::RemoveDirFull("box");
    return 0;
}
