// The Lua string patcher on arbitrary script bytes and pairs: the input's
// first line holds the pairs, separated by TAB; the rest is the script. The
// script is patched directly and through the walk over an archive that
// holds it; the bytes from the first NUL on must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ApkFile.h"
#include "UtilsFile.h"
#include "apk_member.h"
#include "apk_writer.h"
#include "fuzz_scratch.h"
#include "lua_patcher.h"

namespace
{

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    std::string input((const char *)data, size);
    size_t eol = input.find('\n');
    std::string pairs = input.substr(0, eol);
    std::string script = eol == std::string::npos ? std::string() : input.substr(eol + 1);

    std::vector<std::string> values;
    size_t start = 0;
    for (;;)
    {
        size_t tab = pairs.find('\t', start);
        values.push_back(pairs.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos || values.size() == 16)
            break;
        start = tab + 1;
    }

    std::string patched = script;
    bool changed = patch_lua_strings(patched, values);
    size_t nul = script.find('\0');
    if (!changed)
        check(patched == script);
    if (nul != std::string::npos)
    {
        std::string tail = script.substr(nul);
        check(patched.size() >= tail.size() && patched.compare(patched.size() - tail.size(), tail.size(), tail) == 0);
    }

    // The same through an archive walk, compressed and stored.
    test::ApkTree tree;
    tree.add_file("lua/a.lua", script, true);
    tree.add_file("lua/b.LUA", script, false);
    tree.add_file("lua/c.txt", script, false);
    std::string image = test::build_apk(tree.layout());
    if (!Utils::WriteFileBool("lua.apk", image.data(), image.size(), false))
        return 0;
    ApkFile apk;
    check(apk.LoadFromFile("lua.apk", false));
    uint64_t count = 0;
    check(apk.VisitFiles(lua_patcher, ".lua", &apk, &values, &count));
    check(count == (changed ? 2u : 0u));
    for (const char *path : {"lua/a.lua", "lua/b.LUA", "lua/c.txt"})
    {
        check(test::member_text(apk, path) == (path[4] == 'c' ? script : patched));
    }
    return 0;
}
