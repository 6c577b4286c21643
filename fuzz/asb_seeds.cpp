// Writes the seed scripts of the script loader into the folder argv[1]: the
// test scripts that round-trip, and each of them damaged in its header.
#include <cstdio>
#include <string>
#include <vector>

#include "UtilsFile.h"
#include "asb_builder.h"

namespace
{

bool write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    return Utils::WriteFileBool(path, bytes.data(), bytes.size(), true, false);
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
        const std::string num = std::to_string(n++);

        // The same script with its string table cut short, and with one
        // more function record than the table holds.
        std::vector<uint8_t> cut = image;
        test::put32(cut, test::asb::STRINGS_SIZE, test::get32(cut, test::asb::STRINGS_SIZE) - 1);
        std::vector<uint8_t> more = image;
        test::put32(more, test::asb::NUM_FUNCS, test::get32(more, test::asb::NUM_FUNCS) + 1);

        if (!write(dir + "/script_" + num + ".asb", image) || !write(dir + "/cut_" + num + ".asb", cut) ||
            !write(dir + "/more_" + num + ".asb", more))
            return 1;
    }
    return 0;
}
