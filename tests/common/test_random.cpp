#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Utils.h"

namespace
{

bool all_letters(const std::string &s)
{
    for (char c : s)
    {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

} // namespace

TEST(Random, RandomIntStaysInsideItsBounds)
{
    std::set<uint64_t> seen;
    for (int i = 0; i < 3000; i++)
    {
        uint64_t v = Utils::RandomInt(65, 90);
        ASSERT_GE(v, 65u);
        ASSERT_LT(v, 90u);
        seen.insert(v);
    }
    // Both ends of the range occur; 90 itself never does.
    EXPECT_EQ(seen.size(), 25u);

    for (int i = 0; i < 1000; i++)
        ASSERT_LT(Utils::RandomInt(0, 0x10000), 0x10000u);

    // The whole 64-bit range and the degenerate bounds.
    Utils::RandomInt(0, 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(Utils::RandomInt(7, 7), 7u);
    EXPECT_EQ(Utils::RandomInt(9, 3), 9u);
}

TEST(Random, RandomLettersOfBothCases)
{
    // The system's source and the runtime's generator.
    for (auto make : {Utils::RandomString, Utils::GetRandomString})
    {
        EXPECT_EQ(make(0), "");
        std::set<char> seen;
        for (int i = 0; i < 400; i++)
        {
            std::string s = make(5);
            ASSERT_EQ(s.size(), 5u);
            ASSERT_TRUE(all_letters(s)) << s;
            seen.insert(s.begin(), s.end());
        }
        EXPECT_EQ(seen.size(), 52u);
    }
}

TEST(Random, RandomProbabilityIsBetweenZeroAndOne)
{
    for (int i = 0; i < 1000; i++)
    {
        float p = Utils::RandomProbability();
        ASSERT_GE(p, 0.0f);
        ASSERT_LE(p, 1.0f);
    }
}

TEST(Random, GetRandomDataFillsTheWholeBuffer)
{
    // Every byte is written: a buffer of 64 KiB holds no run of 64 bytes that
    // kept the marker it was prefilled with.
    std::vector<uint8_t> a(65536, 0xA5), b(65536, 0xA5);
    Utils::GetRandomData(a.data(), a.size());
    Utils::GetRandomData(b.data(), b.size());
    EXPECT_NE(a, b);
    for (size_t i = 0; i + 64 <= a.size(); i += 64)
        ASSERT_NE(std::vector<uint8_t>(a.begin() + i, a.begin() + i + 64), std::vector<uint8_t>(64, 0xA5));
    Utils::GetRandomData(nullptr, 0);
}
