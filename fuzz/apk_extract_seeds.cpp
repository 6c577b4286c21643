// Seeds of the archive extraction target: intact archives of several shapes
// made by the tests' archive writer, and a few with member paths that try
// to leave the output folder.
#include <cstdio>
#include <string>

#include "apk_writer.h"

namespace
{

bool put(const std::string &folder, const std::string &name, const std::string &bytes)
{
    std::string path = folder + "/" + name;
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
        return 2;
    const std::string out = argv[1];
    bool ok = true;

    test::ApkTree full;
    full.add_file("script/a.asb", "asb bytes");
    full.add_file("script/b.gop", std::string(3000, 'g'), true);
    full.add_dir("empty");
    full.add_file("top.txt", "top", false, 1);
    full.add_sub_file("sub.apk", "path/x.lua", "print(1)", true);
    full.add_sub_file("sub.apk", "y.txt", "why");
    full.add_sub("sub.apk", 7);
    ok = put(out, "full.apk", test::build_apk(full.layout())) && ok;

    test::ApkTree plain;
    plain.set_root_name("root");
    plain.add_file("a/b/c.txt", "c");
    ok = put(out, "plain.apk", test::build_apk(plain.layout())) && ok;

    test::ApkTree subs_only;
    subs_only.add_sub_file("s1", "a.txt", "1");
    subs_only.add_sub_file("s2", "b/c.txt", std::string(100, 'z'), true);
    subs_only.add_sub("empty_sub");
    ok = put(out, "subs.apk", test::build_apk(subs_only.layout())) && ok;

    // Member and sub-archive names that would leave the folder.
    test::ApkTree hostile;
    hostile.add_file("ok.txt", "ok");
    hostile.add_sub_file("..", "x.txt", "up");
    hostile.add_sub_file("/abs", "y.txt", "abs");
    test::ApkLayout layout = hostile.layout();
    for (std::string &name : layout.names)
    {
        if (name == "ok.txt")
            name = "..\\escape.txt";
    }
    ok = put(out, "hostile.apk", test::build_apk(layout)) && ok;

    return ok ? 0 : 1;
}
