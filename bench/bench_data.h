// Deterministic member contents for the archive benchmarks: text-like
// bytes (deflate about 3:1) and noise (does not deflate).
#ifndef BENCH_DATA_H
#define BENCH_DATA_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench
{

// Deterministic content: text-like bytes (compress about 3:1) or noise.
struct Rng
{
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

inline std::string text_bytes(Rng &r, size_t n)
{
    static const char *const words[] = {"stage", "enemy", "player", "attack", "dialog", "item", "shop",
                                        "return", "local", "function", "value", "table", "name", "end",
                                        "0x1f", "42", "\n", "\t", "= ", "(", ")", ", "};
    std::string s;
    s.reserve(n + 16);
    while (s.size() < n)
    {
        s += words[r.next() % (sizeof(words) / sizeof(words[0]))];
        if (r.next() % 4 == 0)
            s += (char)('a' + r.next() % 26);
        s += ' ';
    }
    s.resize(n);
    return s;
}

inline std::string noise_bytes(Rng &r, size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8)
    {
        uint64_t v = r.next();
        memcpy(&s[i], &v, 8);
    }
    return s;
}

// Adds the sub-archives "voice0.apk" to "voice3.apk" to an archive tree,
// each with per_sub small members (every third one text, stored compressed;
// the rest noise). Returns the uncompressed bytes added.
template <class Tree>
uint64_t add_voice_archives(Tree &tree, Rng &r, int per_sub)
{
    uint64_t total = 0;
    for (int s = 0; s < 4; s++)
    {
        char sub[32];
        snprintf(sub, sizeof(sub), "voice%d.apk", s);
        for (int i = 0; i < per_sub; i++)
        {
            size_t n = 2048 + r.next() % (16 * 1024);
            char path[64];
            snprintf(path, sizeof(path), "v%02d/line%04d.at9", i % 20, i);
            tree.add_sub_file(sub, path, i % 3 ? noise_bytes(r, n) : text_bytes(r, n), i % 3 == 0);
            total += n;
        }
    }
    return total;
}

} // namespace bench

#endif
