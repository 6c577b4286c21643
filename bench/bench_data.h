// Deterministic member contents for the archive benchmarks: text-like
// bytes (deflate about 3:1) and noise (does not deflate).
#ifndef BENCH_DATA_H
#define BENCH_DATA_H

#include <cstdint>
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

} // namespace bench

#endif
