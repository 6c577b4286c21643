// Seeds for the pack index target: intact indexes of a few shapes, made by
// the test-side index writer.
#include <cstdio>
#include <string>

#include "apk_writer.h"
#include "idx_writer.h"

namespace
{

const uint8_t IDENT[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

bool write(const std::string &dir, const std::string &name, const std::string &bytes)
{
    std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    // Two packs, members stored and compressed, an empty directory and a
    // sub-archive in each pack.
    test::ApkTree t;
    t.add_file("script/a.asb", "asb", false, 0);
    t.add_file("script/b.gop", std::string(100, 'g'), true, 0);
    t.add_file("stage/lua/x.lua", "lua", false, 1);
    t.add_dir("empty");
    t.add_sub_file("sub0.apk", "m.txt", "m");
    t.add_sub("sub1.apk", 1);
    test::ApkLayout archive = t.layout();
    test::ApkImageInfo info;
    test::build_apk(archive, &info);
    test::IdxLayout two = test::idx_layout(archive, &info);
    two.packs.push_back(test::pack_header(0x1234, 0x800, IDENT));
    two.fsls[1].offset = 0x10000;
    two.fsls[1].size = 0x800;

    // Repeated names, and a member that no directory reaches.
    test::IdxLayout repeated = two;
    repeated.names[4] = "a";
    repeated.names[5] = "a";
    test::IdxLayoutEntry unreached;
    unreached.name_idx = 4;
    repeated.entries.push_back(unreached);

    // Only a root directory, no sub-archives.
    test::IdxLayout root;
    root.packs.push_back(test::pack_header(1, 0, IDENT));
    root.names = {""};
    root.entries.resize(1);
    root.entries[0].attributes = 1;

    bool ok = write(dir, "two_packs.idx", test::build_idx(two)) &&
              write(dir, "repeated.idx", test::build_idx(repeated)) &&
              write(dir, "root_only.idx", test::build_idx(root));
    return ok ? 0 : 1;
}
