// Archive load, save and load again. An archive that loads and saves must
// load from the written file, equal to what was loaded, and saving that
// again must give the same bytes. Then the same members are replaced in two
// equal archives (those stored compressed are compressed in the background)
// and one is saved: each replaced member reads back as its new bytes, and
// the same from both archives.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ApkFile.h"
#include "Utils.h"
#include "apk_member.h"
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

bool collect(const std::string &path, void *list, void *, void *)
{
    auto *paths = static_cast<std::vector<std::string> *>(list);
    paths->push_back(path);
    return paths->size() < 48;
}

// New bytes for a member: its path, repeated.
std::string new_bytes(const std::string &path)
{
    std::string s;
    for (int i = 0; i < 40; i++)
        s += path + "|";
    return s;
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

    // The same members are replaced in both archives: the first reads each
    // back at once, the second saves with its compressions still under way.
    // Two paths may name one member ("/a" and "a"), so the saved archive is
    // compared with the first rather than with each path's own bytes.
    std::vector<std::string> paths;
    saved.VisitFiles(collect, "", &paths, nullptr, nullptr);
    std::vector<std::string> replaced;
    for (size_t i = 0; i < paths.size(); i += 3)
    {
        std::string bytes = new_bytes(paths[i]);
        bool now = loaded.Replace(paths[i], (const uint8_t *)bytes.data(), bytes.size());
        if (saved.Replace(paths[i], (const uint8_t *)bytes.data(), bytes.size()) != now)
            fail("replacing the same member of two equal archives gave different results");
        if (!now)
            continue;
        if (test::member_text(loaded, paths[i]) != bytes)
            fail("a replaced member does not read back as its new bytes");
        replaced.push_back(paths[i]);
    }
    if (!saved.SaveToFile("out.apk", true, false))
        fail("saving with replaced members failed");
    for (const std::string &path : replaced)
    {
        if (test::member_text(saved, path) != test::member_text(loaded, path))
            fail("a replaced member reads otherwise after the save");
    }
    Utils::RemoveFile("out.apk");
    return 0;
}
