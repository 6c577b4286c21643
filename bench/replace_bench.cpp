// Time of Utils::Replace over a large text with many matches, as the Lua
// string patcher meets it: replace_bench [MiB] [matches]; prints the seconds
// per pair of texts (longer, shorter and equal replacement).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "UtilsText.h"

namespace
{

// A text of size bytes in which "<>" stands matches times, evenly spread.
std::string make_text(size_t size, size_t matches)
{
    std::string s(size, 'x');
    for (size_t i = 0; i < size; i++)
        s[i] = (char)('a' + i % 26);
    size_t step = matches ? size / matches : size;
    for (size_t i = 0; i < matches && step >= 2; i++)
        s.replace(i * step, 2, "<>");
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const size_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 16;
    const size_t matches = argc > 2 ? strtoull(argv[2], nullptr, 10) : (size_t)1 << 20;
    const std::string text = make_text(mib << 20, matches);

    const char *const pairs[][2] = {{"<>", "[[["}, {"<>", "-"}, {"<>", "()"}};
    for (const auto &pair : pairs)
    {
        std::string s = text;
        auto t0 = std::chrono::steady_clock::now();
        size_t n = Utils::Replace(s, pair[0], pair[1]);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        printf("%zu MiB, %-4s -> %-4s %9zu replacements in %9.3f s\n", mib, pair[0], pair[1], n, secs);
    }
    return 0;
}
