// Seeds for the parameter-table loader: tables of every type laid out by the
// test-side table writer.
#include <cstdio>
#include <string>

#include "gop_writer.h"

namespace
{

// The file is closed even after a short write. The result is true only when both the write and the
// close succeed.
bool write(const std::string &path, const std::string &bytes)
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
    // Arguments after the folder are ignored.
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];

    test::GopTestTable smallest;
    // A single TYPE column with no entries.
    smallest.column("TYPE", {});

    test::GopTestTable mixed;
    mixed.column("TYPE", {"Int8", "Int16", "RecId", "bool", "Rgba", "Vector3"})
        .column("NAME", {"a", "b", "c", "d", "e", "f"})
        .number_column("NUM", {1, 2});
    // The record's fields are given as the table writer takes them.
    mixed.records.push_back({0, 1, "SelfId", 0});
    // 0x80 (128) and 0x8001 (32769) lie just past the signed ranges of Int8 and Int16. The floats
    // include -0.0, so a zero with only its sign bit set is seeded.
    mixed.row(3, {test::GopTestValue::of_int(0x80), test::GopTestValue::of_int(0x8001),
                  test::GopTestValue::of_text("id"), test::GopTestValue::of_int(1),
                  test::GopTestValue::of_int(0x11223344), test::GopTestValue::of_floats({1.5f, -0.0f, 3})});

    // The && chain stops at the first failed write, and main then returns 1.
    bool ok = write(dir + "/smallest.gop", test::build_gop(smallest)) &&
              write(dir + "/mixed.gop", test::build_gop(mixed)) &&
              write(dir + "/all_types_1.gop", test::build_gop(test::gop_all_types_table(1, 1))) &&
              write(dir + "/all_types_4.gop", test::build_gop(test::gop_all_types_table(4, 2)));
    return ok ? 0 : 1;
}
