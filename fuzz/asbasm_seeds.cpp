// Writes the seed texts of the script assembler into the folder argv[1]:
// the disassembled round-trip test scripts, with LF and with CR LF line
// ends, and a few small hand-written texts with names of their own.
#include <cstdio>
#include <string>
#include <vector>

#include "AsbFile.h"
#include "asb_builder.h"

namespace
{

bool write(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::string with_crlf(const std::string &text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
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
        AsbFile asb;
        size_t size = 0;
        uint8_t *text = asb.Load(image.data(), image.size()) ? asb.Disassemble(&size) : nullptr;
        if (!text)
            return 1;
        std::string s((const char *)text, size);
        delete[] text;
        if (!write(dir + "/script_" + std::to_string(n) + ".asbasm", s) ||
            !write(dir + "/crlf_" + std::to_string(n) + ".asbasm", with_crlf(s)))
            return 1;
        n++;
    }

    const char *const hand[] = {
        "script s\nstrings\n\tmain = \"main\"\n\tt = 'it''s' ; c\n\tu = bare # c\nendstrings\n"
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
