// Writes the seed texts of the script assembler into the folder argv[1]:
// the disassembled round-trip test scripts, with LF and with CR LF line
// ends, and a few small hand-written texts with names of their own.
#include <cstdio>
#include <string>
#include <vector>

#include "UtilsFile.h"
#include "UtilsText.h"
#include "asb_builder.h"
#include "asb_images.h"

namespace
{

bool write(const std::string &path, const std::string &text)
{
    return Utils::WriteFileBool(path, text.data(), text.size(), true, false);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: asbasm_seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];

    int n = 0;
    for (const std::vector<uint8_t> &image : test::round_trip_scripts())
    {
        const std::string text = test::disassembly(image);
        std::string crlf = text;
        Utils::Replace(crlf, "\n", "\r\n");
        const std::string num = std::to_string(n++);
        if (!write(dir + "/script_" + num + ".asbasm", text) || !write(dir + "/crlf_" + num + ".asbasm", crlf))
            return 1;
    }

    const char *const hand[] = {
        "script s\nstrings\n\tmain = \"main\"\n\th = \"helper\"\n\tt = 'it''s' ; c\n\tu = bare # c\nendstrings\n"
        "function main,1\nloop:\n\tpushv counter\n\tpushc t\n\tcalln @native00,1\n\tinc other\n"
        "\tjnz loop\n\tjmpa 0x1,2,-3\n\tcall helper,0x0a\n\tjmp done\ndone:\nendfunction\n"
        "function helper,0\n\tcall main,1\n\tret\nendfunction\n",
        "script s\nstrings\n\tf = \"f\"\n\tbs = \"\x95\x5c\"; Speaker 01\nendstrings\n"
        "function f,0\n\tpushc bs\n\tcalln @native00,1\n\tpop local_03\n\tpushv local_01\n\tret\nendfunction\n",
    };
    for (const char *text : hand)
        if (!write(dir + "/hand_" + std::to_string(n++) + ".asbasm", text))
            return 1;
    return 0;
}
