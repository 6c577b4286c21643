// Translation benchmark program, run by bench/translate_bench.sh:
//
//   translate_bench make <workdir>   lays out a working folder: data.apk and
//       stage.apk of together about 1 GiB (thousands of members, some
//       compressed, big members, sub-archives), their pack.idx, a signed
//       executable with stand-in outside programs, and translations/bench,
//       whose translation.ini replaces 20 members (scripts assembled, tables
//       compiled, plain files) and patches the quoted strings of 50 Lua
//       members. floor.txt lists the new bytes of every member that the
//       patch deflates, largest.txt the largest replaced member.
//   translate_bench floor <workdir>   the deflate part of the floor: every
//       file of floor.txt compressed at level 9, as the archive does.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <zlib.h>

#include "GopFile.h"
#include "bench_data.h"
#include "apk_writer.h"
#include "asb_builder.h"
#include "asb_images.h"
#include "gop_writer.h"
#include "pack_index.h"

namespace
{

using bench::Rng;
using bench::noise_bytes;
using bench::text_bytes;

// Creates every folder prefix of path, one per '/' after the first byte, so "a/b/c.txt" makes "a"
// and then "a/b". mkdir results are ignored, so folders that exist already pass.
void make_parents(const std::string &path)
{
    for (size_t p = 1; p < path.size(); p++)
        if (path[p] == '/')
            mkdir(path.substr(0, p).c_str(), 0777);
}

// Writes bytes to path after creating its folders. A failed open, a short write or a failing close
// prints the path through perror and returns false.
bool write(const std::string &path, const std::string &bytes, mode_t mode = 0644)
{
    make_parents(path);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
    {
        perror(path.c_str());
        return false;
    }
    chmod(path.c_str(), mode);
    return true;
}

// Streams the archive image that test::write_apk produces through the callback into the file; info
// is filled in by write_apk and later feeds the pack index and the size report. Only the open and
// the close are checked.
bool write_apk_file(const std::string &path, const test::ApkLayout &layout, test::ApkImageInfo &info)
{
    make_parents(path);
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
    {
        perror(path.c_str());
        return false;
    }
    test::write_apk(layout, [&](const void *p, size_t n) { fwrite(p, 1, n, out); }, &info);
    if (fclose(out) != 0)
    {
        perror(path.c_str());
        return false;
    }
    return true;
}

// A script of many texts, as the game's event scripts are.
test::AsbBuilder script(Rng &r, int index, const std::string &prefix)
{
    // Builds one script named eventNN: 4000 strings, each shown by a show instruction, then ret,
    // all in a single function "main". Each string is prefix, counter and 60 to 119 random text
    // bytes, cut at 159 characters by snprintf.
    test::AsbBuilder b;
    char name[32];
    snprintf(name, sizeof(name), "event%02d", index);
    b.name = name;
    test::AsbCode code;
    for (int i = 0; i < 4000; i++)
    {
        char text[160];
        snprintf(text, sizeof(text), "%s %d: %s", prefix.c_str(), i, text_bytes(r, 60 + r.next() % 60).c_str());
        // Line ends, tabs, quotes and backslashes become spaces, so no string holds a byte that
        // needs escaping in its quoted form.
        for (char *c = text; *c; c++)
            if (*c == '\n' || *c == '\t' || *c == '"' || *c == '\\')
                *c = ' ';
        code.show(b.AddString(text));
    }
    code.ret();
    b.AddFunction("main", 0, 0, code.bytes);
    return b;
}

std::string bytes_of(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

// One member the translation replaces: the file in the translation folder, the member path, the
// bytes the member ends up with, and whether the archive stores it compressed, which decides if it
// joins the floor list.
struct Replacement
{
    std::string file;           // in the translation folder
    std::string member;
    std::string new_bytes;      // what the member becomes
    bool compressed;
};

// Rng is seeded with 7, so every run lays out the same folder. total sums the member bytes before
// compression, for the final report.
int make(const std::string &work)
{
    Rng r(7);
    const std::string tr = work + "/translations/bench/";
    std::vector<Replacement> replaced;
    std::vector<std::string> lua_new;       // patched texts of the Lua members
    uint64_t total = 0;

    // data.apk: scripts and tables among many small members, big members
    // and sub-archives.
    test::ApkTree data;
    data.set_root_name("");
    for (int i = 0; i < 7; i++)
    {
        test::AsbBuilder original = script(r, i, "Line");
        char member[64], file[64];
        snprintf(member, sizeof(member), "script/event%02d.asb", i);
        snprintf(file, sizeof(file), "script/event%02d.asbasm", i);
        // The image is stored compressed, and its original build is recorded as the new bytes.
        std::string image = bytes_of(original.Build());
        data.add_file(member, image, true);
        // The translation is the disassembly as a translator gets it.
        std::string text = test::disassembly(original.Build());
        if (text == "<not loaded>" || text == "<failed>")
        {
            fprintf(stderr, "cannot disassemble %s\n", member);
            return 1;
        }
        if (!write(tr + file, text))
            return 1;
        replaced.push_back({file, member, image, true});
        total += image.size();
    }
    for (int i = 0; i < 6; i++)
    {
        // The translation is the table's XML form.
        std::string image = test::build_gop(test::gop_all_types_table(300, 100 + i, false));
        char member[64], file[64];
        snprintf(member, sizeof(member), "param/table%02d.gop", i);
        snprintf(file, sizeof(file), "param/table%02d.gop.xml", i);
        data.add_file(member, image, true);
        GopFile gop;
        // Each table is loaded back from its image and written as XML into the translation folder;
        // a failure of either step ends make with 1.
        make_parents(tr + file);
        if (!gop.Load((const uint8_t *)image.data(), image.size()) || !gop.DecompileToFile(tr + file, true, true))
        {
            fprintf(stderr, "cannot decompile %s\n", member);
            return 1;
        }
        replaced.push_back({file, member, image, true});
        total += image.size();
    }
    for (int i = 0; i < 7; i++)
    {
        // Pages 1, 2, 4 and 5 are compressed, 0, 3 and 6 are stored. Page 0 is 4 MiB, the others 1
        // MiB, each plus up to 4095 bytes. The archive text and the replacement are two separate
        // draws of the same length.
        bool compressed = i % 3 != 0;
        size_t n = (i == 0 ? 4u << 20 : 1u << 20) + r.next() % 4096;
        char member[64], file[64];
        snprintf(member, sizeof(member), "text/page%02d.bin", i);
        snprintf(file, sizeof(file), "text/page%02d.bin", i);
        data.add_file(member, text_bytes(r, n), compressed);
        std::string fresh = text_bytes(r, n);
        if (!write(tr + file, fresh))
            return 1;
        replaced.push_back({file, member, fresh, compressed});
        total += n;
    }
    // 8000 filler members of 1024 to 82943 bytes in 200 folders by i % 200; every third (i % 3 ==
    // 0) is compressed and named .gop, the rest .dat, and one in four (i % 4 == 0) is text, the
    // others noise.
    for (int i = 0; i < 8000; i++)
    {
        size_t n = 1024 + r.next() % (80 * 1024);
        bool compressed = i % 3 == 0;
        char path[96];
        snprintf(path, sizeof(path), "dir%03d/file%05d.%s", i % 200, i, compressed ? "gop" : "dat");
        data.add_file(path, i % 4 ? noise_bytes(r, n) : text_bytes(r, n), compressed);
        total += n;
    }
    // Four stored 60 MiB noise members, 240 MiB in all.
    for (int i = 0; i < 4; i++)
    {
        size_t n = 60u << 20;
        char path[64];
        snprintf(path, sizeof(path), "movie/big%d.raw", i);
        data.add_file(path, noise_bytes(r, n), false);
        total += n;
    }
    // The byte count that add_voice_archives returns is added to total.
    total += bench::add_voice_archives(data, r, 1500);

    // stage.apk: Lua scripts (50 of them hold texts the translation
    // changes), stage data and big members.
    test::ApkTree stage;
    stage.set_root_name("");
    // 200 Lua members whose body is 8 to 24 KiB of text with every quote turned into a space, so
    // the only quoted strings are the 20 table entries before it.
    for (int i = 0; i < 200; i++)
    {
        std::string body = text_bytes(r, 8192 + r.next() % 16384);
        for (char &c : body)
            if (c == '"')
                c = ' ';
        std::string lua = "-- stage script\nlocal t = {\n";
        std::string patched = lua;
        // The original and patched texts are built line by line. For the first 50 scripts the
        // entries are "Message k"; in the patched text lines k = 0, 4, 8, 12 and 16 become
        // "Nachricht k", the same pairs written to the [Lua] section. Later scripts hold "Note k"
        // and stay unchanged.
        for (int k = 0; k < 20; k++)
        {
            // Only the first 50 scripts hold the texts that the translation
            // changes ("Message 0", "Message 4", ...).
            bool translated = i < 50 && k % 4 == 0;
            char line[128];
            snprintf(line, sizeof(line), i < 50 ? "  \"Message %d\",\n" : "  \"Note %d\",\n", k);
            lua += line;
            if (translated)
                snprintf(line, sizeof(line), "  \"Nachricht %d\",\n", k);
            patched += line;
        }
        lua += "}\n" + body;
        patched += "}\n" + body;
        char path[64];
        snprintf(path, sizeof(path), "lua/stage%03d.lua", i);
        stage.add_file(path, lua, true, 1);
        // Only the 50 patched texts become floor inputs.
        if (i < 50)
            lua_new.push_back(patched);
        total += lua.size();
    }
    // 2500 stage members of 1024 to 103423 bytes in 60 folders; even indices are compressed .gxt,
    // odd ones stored .mdl, and two in three are noise.
    for (int i = 0; i < 2500; i++)
    {
        size_t n = 1024 + r.next() % (100 * 1024);
        bool compressed = i % 2 == 0;
        char path[96];
        snprintf(path, sizeof(path), "stage%02d/obj%05d.%s", i % 60, i, compressed ? "gxt" : "mdl");
        stage.add_file(path, i % 3 ? noise_bytes(r, n) : text_bytes(r, n), compressed, 1);
        total += n;
    }
    // Four stored 64 MiB noise members.
    for (int i = 0; i < 4; i++)
    {
        size_t n = 64u << 20;
        char path[64];
        snprintf(path, sizeof(path), "sound/bgm%d.raw", i);
        stage.add_file(path, noise_bytes(r, n), false, 1);
        total += n;
    }

    // The same layout and info objects that wrote each archive also build pack.idx, data.apk
    // first, so the index describes the images written.
    test::ApkLayout data_layout = data.layout();
    test::ApkLayout stage_layout = stage.layout();
    test::ApkImageInfo data_info, stage_info;
    if (!write_apk_file(work + "/game_data/data.apk", data_layout, data_info) ||
        !write_apk_file(work + "/game_data/stage.apk", stage_layout, stage_info))
        return 1;
    if (!write(work + "/game_data/pack.idx",
               test::build_pack_index({{&data_layout, &data_info}, {&stage_layout, &stage_info}})))
        return 1;

    // The executable and the stand-in programs: the decoder writes the
    // plain image beside it, the injector writes the image into the copy.
    std::string image(0x6E9EDE + 0x1000, '\0');
    // Each byte is the low 8 bits of i * 131, a pattern that repeats every 256 bytes.
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (char)(i * 131);
    const uint8_t version[8] = {0x48, 0x42, 0x8B, 0xE5, 0x6A, 0x03, 0x00, 0x0A};
    memcpy(&image[0x10070], version, 8);
    if (!write(work + "/game_data/eboot.bin", std::string("SCE\0\3\0\0\0", 8) + noise_bytes(r, 1 << 20)) ||
        !write(work + "/external_programs/image.elf", image) ||
        !write(work + "/external_programs/vita-unmake-fself.exe",
               "#!/bin/sh\ncp external_programs/image.elf \"$1.elf\"\n", 0755) ||
        !write(work + "/external_programs/vita-elf-inject.exe", "#!/bin/sh\ncat \"$2\" > \"$1\"\n", 0755))
        return 1;

    // The [Data] lines are "index = file, member" in the order replaced was filled: 7 scripts, 6
    // tables, 7 pages, 20 in all.
    std::string ini = "[Eboot]\nKEY_CONFIG = Tasten\nLANGUAGE_CODE = 3\n[Data]\n";
    for (size_t i = 0; i < replaced.size(); i++)
        ini += std::to_string(i) + " = " + replaced[i].file + ", " + replaced[i].member + "\n";
    ini += "[Lua]\n";
    // k takes 0, 4, 8, 12 and 16, the lines that were patched in the first 50 Lua scripts.
    for (int k = 0; k < 20; k += 4)
        ini += "m" + std::to_string(k) + " = Message " + std::to_string(k) + "|Nachricht " + std::to_string(k) + "\n";
    if (!write(tr + "translation.ini", ini))
        return 1;

    // The floor's deflate input: every replaced member stored compressed,
    // and every patched Lua member.
    std::string list;
    // largest covers every replaced member, stored ones too, since it is taken before the
    // compressed check.
    uint64_t largest = 0;
    int n = 0;
    // The floor files share one counter: the 17 compressed replacements (7 scripts, 6 tables,
    // pages 1, 2, 4 and 5) come first, then the 50 Lua texts, so the files are 0 to 66.
    for (const Replacement &rep : replaced)
    {
        largest = std::max<uint64_t>(largest, rep.new_bytes.size());
        if (!rep.compressed)
            continue;
        std::string f = work + "/floor/" + std::to_string(n++);
        if (!write(f, rep.new_bytes))
            return 1;
        list += f + "\n";
    }
    for (const std::string &lua : lua_new)
    {
        std::string f = work + "/floor/" + std::to_string(n++);
        if (!write(f, lua))
            return 1;
        list += f + "\n";
    }
    // floor.txt holds one path per line; largest.txt holds one byte count.
    if (!write(work + "/floor.txt", list) || !write(work + "/largest.txt", std::to_string(largest) + "\n"))
        return 1;

    printf("data.apk %.1f MiB, stage.apk %.1f MiB, members %.1f MiB, largest replaced member %.1f MiB\n",
           data_info.total_size / 1048576.0, stage_info.total_size / 1048576.0, total / 1048576.0,
           largest / 1048576.0);
    return 0;
}

// Compresses each file named in floor.txt on its own, with compress2 at level 9, and prints the
// sum of the compressed sizes as one decimal number. Any file that cannot be opened, read or
// compressed returns 1.
int floor_deflate(const std::string &work)
{
    FILE *list = fopen((work + "/floor.txt").c_str(), "r");
    if (!list)
    {
        perror("floor.txt");
        return 1;
    }
    char path[4096];
    std::vector<uint8_t> in, out;
    uint64_t total = 0;
    // The path is read up to the line end, at most 4095 bytes; the "\n" in the format then skips
    // any whitespace, so blank lines are passed over.
    while (fscanf(list, "%4095[^\n]\n", path) == 1)
    {
        FILE *f = fopen(path, "rb");
        if (!f)
            return 1;
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        fseek(f, 0, SEEK_SET);
        // The buffer gets at least one byte, so in.data() points to storage even for an empty
        // file, which is then read as zero bytes.
        in.resize(size ? (size_t)size : 1);
        if (fread(in.data(), 1, (size_t)size, f) != (size_t)size)
            return 1;
        fclose(f);
        // compressBound gives the largest size deflate can produce, so compress2 has room; cap
        // goes in as that room and comes out as the compressed length added to total.
        uLongf cap = compressBound((uLong)size);
        out.resize(cap);
        if (compress2(out.data(), &cap, in.data(), (uLong)size, 9) != Z_OK)
            return 1;
        total += cap;
    }
    fclose(list);
    printf("%" PRIu64 "\n", total);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Only exactly three arguments with "make" or "floor" select a mode; anything else prints the
    // usage and returns 2.
    if (argc == 3 && strcmp(argv[1], "make") == 0)
        return make(argv[2]);
    if (argc == 3 && strcmp(argv[1], "floor") == 0)
        return floor_deflate(argv[2]);
    fprintf(stderr, "usage: translate_bench make|floor <workdir>\n");
    return 2;
}
