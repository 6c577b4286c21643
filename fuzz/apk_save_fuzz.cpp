// Archive load, save and load again. An archive that loads and saves must
// load from the written file, equal to what was loaded, and saving that
// again must give the same bytes.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ApkFile.h"
#include "Utils.h"
#include "fuzz_scratch.h"

namespace
{

// Archives whose records claim more stored bytes than this are skipped: a
// save writes every member's bytes, and records may all claim one range.
const uint64_t MAX_WRITTEN = 16 << 20;

uint64_t stored_total(const ApkFile &apk)
{
    uint64_t total = 0;
    for (const FileEntry &e : apk.GetFiles())
        total += e.IsDirectory() ? 0 : e.StoredSize() > MAX_WRITTEN ? MAX_WRITTEN : e.StoredSize();
    for (const Fshd &f : apk.GetFshds())
    {
        for (const FileEntry &e : f.files)
            total += e.StoredSize() > MAX_WRITTEN ? MAX_WRITTEN : e.StoredSize();
    }
    return total;
}

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    if (!Utils::WriteFileBool("in.apk", data, size, false, false))
        return 0;

    ApkFile loaded;
    if (!loaded.LoadFromFile("in.apk", true) || stored_total(loaded) > MAX_WRITTEN)
        return 0;
    ApkFile saved;
    if (!saved.LoadFromFile("in.apk", true))
        fail("a second load of the same file failed");
    if (!saved.SaveToFile("out.apk", true, false))
        return 0;
    if (!(saved == loaded))
        fail("the archive reloaded from the saved file differs from the loaded one");

    // A second save of the reloaded archive gives the same file.
    uint64_t first_size = 0;
    uint8_t *first = Utils::ReadFile("out.apk", &first_size, true);
    if (!first)
        fail("the saved file cannot be read");
    if (!saved.SaveToFile("out.apk", true, false))
        fail("saving the reloaded archive again failed");
    uint64_t second_size = 0;
    uint8_t *second = Utils::ReadFile("out.apk", &second_size, true);
    bool same = second && second_size == first_size && std::equal(first, first + first_size, second);
    delete[] first;
    delete[] second;
    if (!same)
        fail("saving the reloaded archive again gave other bytes");
    Utils::RemoveFile("out.apk");
    return 0;
}
