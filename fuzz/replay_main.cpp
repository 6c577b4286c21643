// Replays inputs through a fuzz target without libFuzzer, so that every seed
// corpus runs as a test in the plain and the sanitizer builds.
//
// Usage: NAME_replay PATH...  Each PATH is a file, or a folder whose files
// (not its sub-folders) are replayed in byte order of their names; relative
// paths are taken from the folder the program starts in. Every input
// is copied into a buffer of exactly its size, so that a read past its end is
// caught by the address sanitizer. Exits 1 when a path cannot be read or when
// no input was replayed at all.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace
{

bool read_whole(const std::string &path, std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool replay_file(const std::string &path, size_t &count)
{
    std::vector<uint8_t> bytes;
    if (!read_whole(path, bytes)) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    // An exact-size heap copy: no slack after the last byte.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!copy)
        return false;
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(copy, bytes.size());
    std::free(copy);
    count++;
    return true;
}

bool replay_path(const std::string &path, size_t &count)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        return replay_file(path, count);

    DIR *dir = opendir(path.c_str());
    if (!dir) {
        std::fprintf(stderr, "replay: cannot list %s\n", path.c_str());
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = path + "/" + name;
        struct stat est;
        if (stat(full.c_str(), &est) == 0 && S_ISREG(est.st_mode))
            names.push_back(full);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string &name : names)
        ok = replay_file(name, count) && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    // Targets move into a scratch folder of their own on their first input,
    // so relative paths are made absolute before anything runs.
    std::string cwd;
    if (char *here = getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    bool ok = true;
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        std::string path = argv[i];
        if (!path.empty() && path[0] != '/' && !cwd.empty())
            path = cwd + "/" + path;
        ok = replay_path(path, count) && ok;
    }
    std::printf("replayed %zu inputs\n", count);
    if (count == 0) {
        std::fprintf(stderr, "replay: no input replayed\n");
        return 1;
    }
    return ok ? 0 : 1;
}
