// Seeds for the parameter-table XML compiler: test tables laid out by the
// test-side table writer, loaded and decompiled into .gop.xml files.
#include <string>

#include "GopFile.h"
#include "gop_writer.h"

namespace
{

bool decompile(const test::GopTestTable &table, const std::string &path)
{
    const std::string image = test::build_gop(table);
    GopFile gop;
    return gop.Load((const uint8_t *)image.data(), image.size()) && gop.DecompileToFile(path, true, false);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];

    test::GopTestTable example;
    // The INFO column holds empty strings.
    example.column("TYPE", {"Int32", "String"}).column("NAME", {"hp", "label"}).column("INFO", {"", ""});
    example.records.push_back({0, 1, "SelfId", 0});
    example.row(0, {test::GopTestValue::of_int(100), test::GopTestValue::of_text("abc")});

    test::GopTestTable sjis;
    // The names and INFO texts hold raw bytes above 0x7F.
    sjis.column("TYPE", {"String", "Vector3"}).column("NAME", {"\x96\xBC", "v"}).column("INFO", {"\x82\xE9", ""});
    // 65535 is the largest 16-bit value.
    sjis.number_column("N", {1, 65535});
    // The text holds '&', which the XML output must escape. The floats include -0.0 and 1e30.
    sjis.row(7, {test::GopTestValue::of_text("\x88\xEA&\x81\x5C"), test::GopTestValue::of_floats({1.5f, -0.0f, 1e30f})});

    // The seeds are written in order, and the first failure ends the run with exit 1.
    bool ok = decompile(example, dir + "/example.gop.xml") && decompile(sjis, dir + "/sjis.gop.xml") &&
              decompile(test::gop_all_types_table(2, 5), dir + "/all_types.gop.xml");
    return ok ? 0 : 1;
}
