// Archive save benchmark program, run by bench/apk_save_bench.sh:
//
//   apk_save_bench make <workdir>     writes <workdir>/a.apk, a synthetic
//       archive of just over 1 GiB: thousands of small members (about half
//       compressed), a dozen big ones and four sub-archives.
//   apk_save_bench save <workdir>     loads a.apk, replaces ten compressed
//       members with 1 MiB each and saves the archive as out.apk.
//   apk_save_bench deflate <workdir>  the part of the floor beyond copying
//       the file: deflates the same ten replacements at level 9.
//   apk_save_bench check <workdir>    out.apk loads and holds the ten
//       replacements.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "ApkFile.h"
#include "apk_writer.h"
#include "bench_data.h"

namespace
{

const int REPLACED = 10;
const size_t REPLACEMENT_SIZE = 1 << 20;

std::string replaced_path(int i)
{
    char path[64];
    snprintf(path, sizeof(path), "dir%03d/file%05d.gop", i * 37 % 200, i * 37);
    return path;
}

std::string replacement_file(const std::string &work, int i)
{
    return work + "/replacement" + std::to_string(i) + ".bin";
}

// The replacements are made once by make and read back, as the tool reads
// a translation's files, so that making them is timed nowhere.
std::string replacement(const std::string &work, int i)
{
    std::string bytes;
    FILE *f = fopen(replacement_file(work, i).c_str(), "rb");
    if (!f)
        return bytes;
    bytes.resize(REPLACEMENT_SIZE);
    bytes.resize(fread(&bytes[0], 1, bytes.size(), f));
    fclose(f);
    return bytes;
}

int make(const std::string &work)
{
    test::ApkTree data;
    bench::Rng r(7);
    // Small members; every member with an even number is compressed, and
    // the replaced ones (multiples of 37 below 370) are among them.
    for (int i = 0; i < 6000; i++)
    {
        size_t n = 1024 + r.next() % (40 * 1024);
        bool compressed = i % 2 == 0 || i % 37 == 0;
        char path[64];
        snprintf(path, sizeof(path), "dir%03d/file%05d.%s", i % 200, i, compressed ? "gop" : "asb");
        data.add_file(path, i % 5 == 0 ? bench::noise_bytes(r, n) : bench::text_bytes(r, n), compressed);
    }
    // Big members, stored noise and compressed text.
    for (int i = 0; i < 18; i++)
    {
        size_t n = 64u << 20;
        bool compressed = i % 4 == 0;
        char path[64];
        snprintf(path, sizeof(path), "movie/big%02d.%s", i, compressed ? "bin" : "raw");
        data.add_file(path, compressed ? bench::text_bytes(r, n) : bench::noise_bytes(r, n), compressed);
    }
    bench::add_voice_archives(data, r, 1000);

    FILE *out = fopen((work + "/a.apk").c_str(), "wb");
    if (!out)
    {
        perror("a.apk");
        return 1;
    }
    test::ApkImageInfo info;
    test::write_apk(data.layout(), [&](const void *p, size_t n) { fwrite(p, 1, n, out); }, &info);
    if (fclose(out) != 0)
    {
        perror("a.apk");
        return 1;
    }
    printf("archive %.1f MiB, %zu entries, 4 sub-archives of 1000 members\n", info.total_size / 1048576.0,
           info.toc_records.size());

    for (int i = 0; i < REPLACED; i++)
    {
        bench::Rng rr(1000 + i);
        std::string bytes = bench::text_bytes(rr, REPLACEMENT_SIZE);
        FILE *f = fopen(replacement_file(work, i).c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        {
            perror("replacement");
            return 1;
        }
    }
    return 0;
}

int save(const std::string &work)
{
    ApkFile apk;
    if (!apk.LoadFromFile(work + "/a.apk", true))
        return 1;
    for (int i = 0; i < REPLACED; i++)
    {
        std::string bytes = replacement(work, i);
        if (!apk.Replace(replaced_path(i), (const uint8_t *)bytes.data(), bytes.size()))
        {
            fprintf(stderr, "cannot replace %s\n", replaced_path(i).c_str());
            return 1;
        }
    }
    return apk.SaveToFile(work + "/out.apk", true, false) ? 0 : 1;
}

int deflate_floor(const std::string &work)
{
    for (int i = 0; i < REPLACED; i++)
    {
        std::string bytes = replacement(work, i);
        uLongf n = compressBound(bytes.size());
        std::vector<uint8_t> out(n);
        if (compress2(out.data(), &n, (const Bytef *)bytes.data(), bytes.size(), 9) != Z_OK)
            return 1;
    }
    return 0;
}

int check(const std::string &work)
{
    ApkFile apk;
    if (!apk.LoadFromFile(work + "/out.apk", true))
        return 1;
    for (int i = 0; i < REPLACED; i++)
    {
        uint64_t size = 0;
        uint8_t *got = apk.Extract(replaced_path(i), &size);
        std::string want = replacement(work, i);
        bool same = got && size == want.size() && memcmp(got, want.data(), size) == 0;
        delete[] got;
        if (!same)
        {
            fprintf(stderr, "%s does not hold its replacement\n", replaced_path(i).c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "make") == 0)
        return make(argv[2]);
    if (argc == 3 && strcmp(argv[1], "save") == 0)
        return save(argv[2]);
    if (argc == 3 && strcmp(argv[1], "deflate") == 0)
        return deflate_floor(argv[2]);
    if (argc == 3 && strcmp(argv[1], "check") == 0)
        return check(argv[2]);
    fprintf(stderr, "usage: %s make|save|deflate|check <workdir>\n", argv[0]);
    return 2;
}
