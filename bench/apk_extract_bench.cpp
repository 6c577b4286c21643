// Extraction benchmark program, run by bench/apk_extract_bench.sh:
//
//   apk_extract_bench make <workdir>   lays out a working folder whose
//       game_data/data.apk is a synthetic archive of well over 512 MiB (many
//       small members, some compressed, a few of 60 MiB, sub-archives), a
//       small stage.apk, the other required files, and members.txt listing
//       every member (offset, stored size, size, compressed flag, path).
//   apk_extract_bench floor <workdir> <outdir>   the floor to compare with:
//       the plainest zlib loop over the same members (read, inflate in one
//       call, write), with no archive parsing at all.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "apk_writer.h"
#include "bench_data.h"

namespace
{

int make(const std::string &work)
{
    test::ApkTree data;
    bench::Rng r(1);
    uint64_t total = 0;

    // Many small members in a few hundred folders, about half compressed.
    for (int i = 0; i < 24000; i++)
    {
        size_t n = 1024 + r.next() % (40 * 1024);
        bool compressed = r.next() % 2 == 0;
        std::string content = i % 5 == 0 ? bench::noise_bytes(r, n) : bench::text_bytes(r, n);
        char path[96];
        snprintf(path, sizeof(path), "dir%03d/sub%02d/file%05d.%s", i % 300, i % 7, i, compressed ? "gop" : "asb");
        data.add_file(path, content, compressed);
        total += n;
    }
    // A few big members: two stored, two compressed.
    for (int i = 0; i < 4; i++)
    {
        size_t n = 60u << 20;
        bool compressed = i >= 2;
        char path[64];
        snprintf(path, sizeof(path), "movie/big%d.%s", i, compressed ? "bin" : "raw");
        data.add_file(path, compressed ? bench::text_bytes(r, n) : bench::noise_bytes(r, n), compressed);
        total += n;
    }
    // Sub-archives of small members.
    total += bench::add_voice_archives(data, r, 1500);

    test::ApkLayout layout = data.layout();
    std::string dir = work + "/game_data";
    mkdir(work.c_str(), 0777);
    mkdir(dir.c_str(), 0777);
    mkdir((work + "/external_programs").c_str(), 0777);
    for (const char *f : {"/external_programs/vita-elf-inject.exe", "/external_programs/vita-unmake-fself.exe",
                          "/game_data/pack.idx"})
    {
        FILE *fp = fopen((work + f).c_str(), "wb");
        if (fp)
            fclose(fp);
    }

    FILE *out = fopen((dir + "/data.apk").c_str(), "wb");
    if (!out)
    {
        perror("data.apk");
        return 1;
    }
    test::ApkImageInfo info;
    test::write_apk(layout, [&](const void *p, size_t n) { fwrite(p, 1, n, out); }, &info);
    if (fclose(out) != 0)
    {
        perror("data.apk");
        return 1;
    }

    test::ApkTree stage;
    stage.add_file("lua/a.lua", "print(1)", true);
    std::string small = test::build_apk(stage.layout());
    out = fopen((dir + "/stage.apk").c_str(), "wb");
    fwrite(small.data(), 1, small.size(), out);
    fclose(out);

    // The member list for the floor loop, with the paths extraction uses.
    std::vector<std::string> paths(layout.entries.size());
    {
        // Rebuild the paths breadth-first as the directory tree gives them.
        for (size_t i = 0; i < layout.entries.size(); i++)
        {
            const test::ApkLayoutEntry &e = layout.entries[i];
            if (e.attributes != 1)
                continue;
            for (uint32_t c = e.first_child; c < e.first_child + e.child_count; c++)
            {
                const std::string &name = layout.names[layout.entries[c].name_idx];
                paths[c] = paths[i].empty() ? name : paths[i] + "/" + name;
            }
        }
    }
    FILE *list = fopen((work + "/members.txt").c_str(), "w");
    uint64_t largest = 0;
    for (size_t i = 0; i < layout.entries.size(); i++)
    {
        const test::ApkLayoutEntry &e = layout.entries[i];
        if (e.attributes == 1)
            continue;
        fprintf(list, "%" PRIu64 " %zu %" PRIu64 " %d %s\n", info.member_data[i], e.data.size(), e.size,
                e.attributes == 0x200 ? 1 : 0, paths[i].c_str());
        largest = std::max<uint64_t>(largest, e.data.size() + (e.attributes == 0x200 ? e.size : 0));
    }
    for (size_t s = 0; s < layout.subs.size(); s++)
    {
        const test::ApkLayoutSub &sub = layout.subs[s];
        const std::string &sub_name = layout.names[sub.name_idx];
        for (size_t i = 0; i < sub.members.size(); i++)
        {
            const test::ApkLayoutSubMember &m = sub.members[i];
            fprintf(list, "%" PRIu64 " %zu %" PRIu64 " %d %s/%s\n", info.sub_data[s][i], m.data.size(), m.size,
                    m.compressed ? 1 : 0, sub_name.c_str(), sub.names[m.name_idx].c_str());
        }
    }
    fclose(list);

    printf("archive %.1f MiB, members %.1f MiB uncompressed, largest member (stored + inflated) %.1f MiB\n",
           info.total_size / 1048576.0, total / 1048576.0, largest / 1048576.0);
    FILE *lf = fopen((work + "/largest.txt").c_str(), "w");
    fprintf(lf, "%" PRIu64 "\n", largest);
    fclose(lf);
    return 0;
}

// mkdir -p of the folders of a file path.
void make_parents(const std::string &path)
{
    for (size_t p = 1; p < path.size(); p++)
    {
        if (path[p] == '/')
        {
            std::string d = path.substr(0, p);
            mkdir(d.c_str(), 0777);
        }
    }
}

int floor_loop(const std::string &work, const std::string &outdir)
{
    FILE *list = fopen((work + "/members.txt").c_str(), "r");
    int fd = open((work + "/game_data/data.apk").c_str(), O_RDONLY);
    if (!list || fd < 0)
    {
        perror("open");
        return 1;
    }
    mkdir(outdir.c_str(), 0777);

    unsigned long long offset, stored, size;
    int compressed;
    char path[4096];
    std::vector<uint8_t> in, out;
    while (fscanf(list, "%llu %llu %llu %d %4095[^\n]\n", &offset, &stored, &size, &compressed, path) == 5)
    {
        in.resize(stored ? stored : 1);
        if (pread(fd, in.data(), stored, (off_t)offset) != (ssize_t)stored)
            return 1;
        const uint8_t *data = in.data();
        if (compressed)
        {
            out.resize(size ? size : 1);
            z_stream z;
            memset(&z, 0, sizeof(z));
            z.next_in = in.data();
            z.avail_in = (uInt)stored;
            z.next_out = out.data();
            z.avail_out = (uInt)size;
            if (inflateInit2(&z, 15) != Z_OK || inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != size)
                return 1;
            inflateEnd(&z);
            data = out.data();
        }
        std::string target = outdir + "/" + path;
        FILE *f = fopen(target.c_str(), "wb");
        if (!f)
        {
            make_parents(target);
            f = fopen(target.c_str(), "wb");
        }
        if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        {
            perror(target.c_str());
            return 1;
        }
    }
    fclose(list);
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "make") == 0)
        return make(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "floor") == 0)
        return floor_loop(argv[2], argv[3]);
    fprintf(stderr, "usage: %s make <workdir> | floor <workdir> <outdir>\n", argv[0]);
    return 2;
}
