// Seeds of the archive extraction target: the tests' sample archives.
#include <cstdio>
#include <string>

#include "apk_writer.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    bool ok = true;
    for (const auto &a : test::sample_archives())
    {
        std::string path = std::string(argv[1]) + "/" + a.first;
        FILE *f = std::fopen(path.c_str(), "wb");
        ok = f && std::fwrite(a.second.data(), 1, a.second.size(), f) == a.second.size() && ok;
        ok = f && std::fclose(f) == 0 && ok;
    }
    return ok ? 0 : 1;
}
