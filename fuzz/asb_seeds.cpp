// Writes the seed scripts of the script loader into the folder argv[1]: the
// test scripts that round-trip, and a few of them damaged in their header.
#include <cstdio>
#include <string>
#include <vector>

#include "asb_builder.h"

namespace
{

bool write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: asb_seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];

    int n = 0;
    for (const std::vector<uint8_t> &image : test::round_trip_scripts())
    {
        if (!write(dir + "/script_" + std::to_string(n++) + ".asb", image))
            return 1;

        // The same script with its string table cut short, and with one
        // more function record than the table holds.
        std::vector<uint8_t> cut = image;
        test::put32(cut, test::asb::STRINGS_SIZE, test::get32(cut, test::asb::STRINGS_SIZE) - 1);
        std::vector<uint8_t> more = image;
        test::put32(more, test::asb::NUM_FUNCS, test::get32(more, test::asb::NUM_FUNCS) + 1);
        if (!write(dir + "/cut_" + std::to_string(n) + ".asb", cut) ||
            !write(dir + "/more_" + std::to_string(n) + ".asb", more))
            return 1;
    }
    return 0;
}
