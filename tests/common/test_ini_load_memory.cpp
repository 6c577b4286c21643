// What loading an INI text costs in memory: a small multiple of the text's
// size, whatever the length of its section names.
//
// The global allocation functions of this test program count the bytes in
// use, so that the peak of a load is known exactly rather than measured. While
// a budget is set, an allocation beyond it fails as when memory runs out, so a
// load that would need gigabytes fails quickly instead of taking them.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "IniFile.h"

namespace
{

std::atomic<size_t> bytes_in_use{0};
std::atomic<size_t> peak_in_use{0};
std::atomic<size_t> budget{SIZE_MAX};

void *counted_alloc(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (!p)
        return nullptr;
    size_t usable = malloc_usable_size(p);
    size_t now = bytes_in_use.fetch_add(usable) + usable;
    if (now > budget.load())
    {
        bytes_in_use.fetch_sub(usable);
        free(p);
        return nullptr;
    }
    size_t peak = peak_in_use.load();
    while (now > peak && !peak_in_use.compare_exchange_weak(peak, now))
    {
    }
    return p;
}

void counted_free(void *p)
{
    if (!p)
        return;
    bytes_in_use.fetch_sub(malloc_usable_size(p));
    free(p);
}

void *counted_new(size_t size)
{
    void *p = counted_alloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void *operator new(size_t size)
{
    return counted_new(size);
}

void *operator new[](size_t size)
{
    return counted_new(size);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return counted_alloc(size);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return counted_alloc(size);
}

void operator delete(void *p) noexcept
{
    counted_free(p);
}

void operator delete[](void *p) noexcept
{
    counted_free(p);
}

void operator delete(void *p, size_t) noexcept
{
    counted_free(p);
}

void operator delete[](void *p, size_t) noexcept
{
    counted_free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    counted_free(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    counted_free(p);
}

namespace
{

// Bytes of memory a load may hold for each byte of text: one stored line
// per LF byte at worst.
const size_t BYTES_PER_TEXT_BYTE = 64;

struct LoadCost
{
    bool loaded = false;
    size_t peak = 0; // the most bytes in use at once during the load, beyond those before it
};

// Loads the text with at most allowance bytes more in use than before.
LoadCost load_cost(const std::string &text, size_t allowance)
{
    IniFile ini;
    size_t before = bytes_in_use.load();
    peak_in_use.store(before);
    budget.store(before + allowance);
    LoadCost cost;
    cost.loaded = ini.Load((const uint8_t *)text.data(), text.size());
    budget.store(SIZE_MAX);
    cost.peak = peak_in_use.load() - before;
    return cost;
}

// One header with a name of that length, then the body repeated.
std::string one_section(size_t name_length, const std::string &body, size_t repeats)
{
    std::string text = "[" + std::string(name_length, 's') + "]\n";
    text.reserve(text.size() + body.size() * repeats);
    for (size_t i = 0; i < repeats; i++)
        text += body;
    return text;
}

} // namespace

TEST(IniLoadMemory, LongSectionNameIsKeptOnceForAllItsLines)
{
    struct
    {
        const char *shape;
        size_t name_length;
        std::string body;
        size_t repeats;
    } cases[] = {
        {"empty lines", 4096, "\n", 256 * 1024},
        {"entries", 4096, "key = value ; note\r\n", 16 * 1024},
        {"comments", 65536, "; a comment\n", 64 * 1024},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.shape);
        std::string text = one_section(c.name_length, c.body, c.repeats);
        std::string short_named = one_section(1, c.body, c.repeats);
        size_t allowance = BYTES_PER_TEXT_BYTE * text.size();

        LoadCost cost = load_cost(text, allowance);
        LoadCost short_cost = load_cost(short_named, allowance);
        EXPECT_TRUE(cost.loaded);
        EXPECT_TRUE(short_cost.loaded);
        EXPECT_LE(cost.peak, allowance);
        // The long name costs a few copies of itself, not one per line.
        EXPECT_LE(cost.peak, short_cost.peak + 8 * c.name_length);
    }
}
