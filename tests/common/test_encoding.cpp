// UCS-2 and UTF-8, Base64, and half floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UtilsEncoding.h"
#include "test_util.h"

using test::bits_of;
using test::float_of;

namespace
{

// Builds a string from byte values given as numbers, so bytes such as 0xC3 need no escapes; a 0 in
// the list becomes an embedded NUL that a string literal would end at.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += (char)b;
    return s;
}

// Byte i is (i * 37 + 11) mod 256: 0 gives 11, 1 gives 48, 7 gives 270 - 256 = 14. Because 37 is
// odd, any 256 consecutive indices give every byte value once.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (uint8_t)(i * 37 + 11);
    return v;
}

} // namespace

// The table expects units from 0x80 to 0x7FF to give two bytes and 0x800 and up to give three.
// Conversion stops at the first surrogate or 0xFFFF and keeps the text before it. A zero unit is
// dropped and conversion goes on. 0xFFFE still converts.
TEST(Utf, Ucs2ToUtf8)
{
    struct
    {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"A", "A"},
        {u"\u00E9", bytes({0xC3, 0xA9})},
        {u"\u3042", bytes({0xE3, 0x81, 0x82})},
        {u"\uFFFE", bytes({0xEF, 0xBF, 0xBE})},
        {u"\u0080\u07FF\u0800", bytes({0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80})},
        {std::u16string{u'a', (char16_t)0xD800, u'b'}, "a"},
        {std::u16string{u'a', (char16_t)0xDFFF, u'b'}, "a"},
        {std::u16string{(char16_t)0xFFFF}, ""},
        {std::u16string{u'x', (char16_t)0xFFFF, u'y'}, "x"},
        {std::u16string{u'a', 0, u'b'}, "ab"},
        {u"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils::Ucs2ToUtf8(c.in), c.out);
}

// The table expects decoding to stop at a stray continuation byte, a four-byte or longer lead, a
// NUL, a sequence cut short by the end, or a sequence interrupted by a non-continuation byte. Each
// case keeps only the units before the fault.
TEST(Utf, Utf8ToUcs2)
{
    struct
    {
        std::string in;
        std::u16string out;
    } cases[] = {
        {bytes({0x41, 0xC3, 0xA9, 0xE3, 0x81, 0x82}), u"A\u00E9\u3042"},
        {bytes({'a', 0x80, 'b'}), u"a"},
        {bytes({'a', 0xF0, 0x9F, 0x98, 0x80}), u"a"},
        {bytes({'a', 'b', 0, 'c'}), u"ab"},
        {bytes({'a', 0xC3}), u"a"},
        {bytes({'a', 0xE3, 0x81}), u"a"},
        {bytes({'a', 0xE3, 0x81, 'x'}), u"a"},
        {bytes({'a', 0xC3, 'x'}), u"a"},
        {bytes({0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}), u"\u0080\u07FF\u0800\uFFFF"},
        {bytes({0xF8, 'a'}), u""},
        {bytes({0xFF}), u""},
        {"", u""},
        // Overlong forms are refused: they would hide "/", NUL and others.
        {bytes({'a', 0xC0, 0x80, 'b'}), u"a"},
        {bytes({'a', 0xC0, 0xAF, 'b'}), u"a"},
        {bytes({'a', 0xC1, 0xBF}), u"a"},
        {bytes({'a', 0xE0, 0x80, 0xAF}), u"a"},
        {bytes({'a', 0xE0, 0x9F, 0xBF}), u"a"},
        // A three-byte form of a surrogate gives that unit.
        {bytes({0xED, 0xA0, 0x80}), std::u16string{(char16_t)0xD800}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils::Utf8ToUcs2(c.in), c.out);
}

// Each unit sits between '<' and '>', so a conversion that stops early or drops the unit shows up
// as a shorter string. Zero, surrogates and 0xFFFF are left out because Ucs2ToUtf8 drops or stops
// at them.
TEST(Utf, EveryConvertibleUnitRoundTrips)
{
    for (uint32_t c = 1; c < 0xFFFF; c++)
    {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::u16string s{u'<', (char16_t)c, u'>'};
        ASSERT_EQ(Utils::Utf8ToUcs2(Utils::Ucs2ToUtf8(s)), s) << c;
    }
}

// With the flag set, the text is wrapped in a leading and a trailing newline, even when the input
// is empty.
TEST(Base64, EncodesWithLineBreaks)
{
    EXPECT_EQ(Utils::Base64Encode(nullptr, 0, false), "");
    EXPECT_EQ(Utils::Base64Encode(nullptr, 0, true), "\n");
    const uint8_t man[] = {'M', 'a', 'n'};
    EXPECT_EQ(Utils::Base64Encode(man, 3, false), "TWFu");
    EXPECT_EQ(Utils::Base64Encode(man, 3, true), "\nTWFu\n");
    EXPECT_EQ(Utils::Base64Encode(man, 2, false), "TWE=");
    EXPECT_EQ(Utils::Base64Encode(man, 1, false), "TQ==");
    const uint8_t all[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Utils::Base64Encode(all, 3, false), "+/+/");

    std::vector<uint8_t> data = pattern(200);
    // 57 bytes make 19 groups of three, which is 76 characters: exactly one full line, with no
    // break inside.
    std::string s57 = Utils::Base64Encode(data.data(), 57, false);
    EXPECT_EQ(s57.size(), 76u);
    EXPECT_EQ(s57.find('\n'), std::string::npos);
    EXPECT_EQ(Utils::Base64Encode(data.data(), 57, true), "\n" + s57 + "\n");

    // 58 bytes fill one line of 76, then a newline, then one byte padded to four characters: 76 +
    // 1 + 4 = 81.
    std::string s58 = Utils::Base64Encode(data.data(), 58, false);
    ASSERT_EQ(s58.size(), 81u);
    EXPECT_EQ(s58.substr(0, 76), s57);
    EXPECT_EQ(s58[76], '\n');
    EXPECT_EQ(s58.find('\n', 77), std::string::npos);
    EXPECT_EQ(Utils::Base64Encode(data.data(), 58, true), "\n" + s58 + "\n");

    // 114 bytes are two full lines: 76 + 1 + 76 = 153. No break follows the last line.
    std::string s114 = Utils::Base64Encode(data.data(), 114, false);
    EXPECT_EQ(s114.size(), 153u);
    EXPECT_EQ(s114[76], '\n');
    EXPECT_NE(s114.back(), '\n');
}

// Every length from 0 to 300 is tried, so each padding case (length mod 3) and each line break at
// multiples of 57 is decoded. The size starts at 12345 to show that Decode overwrites it.
TEST(Base64, DecodesWhatItEncodes)
{
    std::vector<uint8_t> data = pattern(300);
    for (size_t n = 0; n <= 300; n++)
    {
        for (bool nl : {false, true})
        {
            std::string text = Utils::Base64Encode(data.data(), n, nl);
            uint64_t size = 12345;
            std::unique_ptr<uint8_t[]> out(Utils::Base64Decode(text, &size));
            ASSERT_NE(out, nullptr) << n;
            ASSERT_EQ(size, n);
            ASSERT_EQ(memcmp(out.get(), data.data(), n), 0) << n;
        }
    }

    // All 256 byte values make the encoder emit every one of the 64 symbols, including '+' and
    // '/'.
    std::vector<uint8_t> every(256);
    for (int i = 0; i < 256; i++)
        every[i] = (uint8_t)i;
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> out(Utils::Base64Decode(Utils::Base64Encode(every.data(), 256, false), &size));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(size, 256u);
    EXPECT_EQ(memcmp(out.get(), every.data(), 256), 0);
}

// Whitespace between whole groups is skipped, and data after a padded group is ignored. Whitespace
// inside a group, a bad character, or a length that is not a multiple of four fails. Where the
// failing case expects a size other than 7, the size was written before the fault was found.
TEST(Base64, DecodingCases)
{
    struct
    {
        std::string text;
        bool ok;
        std::string result;    // when ok
        uint64_t size;         // the size afterwards (7 means left as it was)
    } cases[] = {
        {"", true, "", 0},
        {" \n\t ", true, "", 0},
        {"TQ==", true, "M", 1},
        {"TWE=", true, "Ma", 2},
        {"TQ=A", true, "M", 1},
        {"TWFu TWFu\r\n", true, "ManMan", 6},
        {"\nTWFu\nTQ==\n", true, "ManM", 4},
        {"====", false, "", 7},
        {"TWFu====", false, "", 7},
        {"TW==TWFu", false, "", 7},
        {"=AAA", false, "", 7},
        {"TWF", false, "", 7},
        {"TWFuT", false, "", 7},
        {"TQ\n==", false, "", 1},
        {"TWFuT\nWFu", false, "", 6},
        {"T=Fu", false, "", 7},
        {"TWFu\xA0TWF", false, "", 6},
        {std::string("TWFu\0TWF", 8), false, "", 6},
        {"TWFuTW-u", false, "", 6},
        {"TWFu\x7FTWF", false, "", 6},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\"");
        uint64_t size = 7;
        std::unique_ptr<uint8_t[]> out(Utils::Base64Decode(c.text, &size));
        EXPECT_EQ(out != nullptr, c.ok);
        EXPECT_EQ(size, c.size);
        if (out && c.ok)
        {
            EXPECT_EQ(std::string((const char *)out.get(), size), c.result);
        }
    }
}

// 1 + 2^-11 lies exactly between 0x3C00 and 0x3C01, since the half's step at 1 is 2^-10. The tie
// goes to the even 0x3C00. 1 + 3 * 2^-11 goes to 0x3C02. Any NaN becomes 0x7FFF with its sign
// kept. Below 2^-14 the same ties-to-even rule applies to the subnormal unit 2^-24.
TEST(HalfFloat, FromFloat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct
    {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},
        {65503.0f, 0x7BFF},
        {65505.0f, 0x7C00},
        {65519.0f, 0x7C00},
        {70000.0f, 0x7C00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {nan, 0x7FFF},
        {-nan, 0xFFFF},
        {float_of(0x7F800001), 0x7FFF},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {std::ldexp(1.0f, -46), 0x0000},
        {1e-20f, 0x0000},
        {-1e-30f, 0x8000},
        {float_of(0x00000001), 0x0000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C00},       // tie, to even
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},   // tie, to even
        {float_of(0x3F801001), 0x3C01},               // just above a tie
        {float_of(0x3F800FFF), 0x3C00},               // just below a tie
        {1.0f + std::ldexp(1.0f, -10), 0x3C01},
        {2.0f - std::ldexp(1.0f, -11), 0x4000},       // the carry raises the exponent
        {0.1f, 0x2E66},
        {-65504.0f, 0xFBFF},
        {float_of(0x387FFFFF), 0x0400},               // rounds up into the normals
        {1023 * std::ldexp(1.0f, -24), 0x03FF},       // largest subnormal
        {3 * std::ldexp(1.0f, -25), 0x0002},          // 1.5 units: tie, to even
        {5 * std::ldexp(1.0f, -25), 0x0002},          // 2.5 units: tie, to even
        {7 * std::ldexp(1.0f, -25), 0x0004},          // 3.5 units: tie, to even
        {float_of(0x33000001), 0x0000},               // excess only in dropped bits
        {float_of(0x33400000), 0x0001},               // 0.75 units
        {float_of(0x38000000), 0x0200},               // 2^-15
        {-std::ldexp(1.0f, -24), 0x8001},
    };
    for (const auto &c : cases)
    {
        // The raw bits are shown because nearby floats print alike in decimal.
        SCOPED_TRACE(testing::Message() << "bits 0x" << std::hex << bits_of(c.in));
        EXPECT_EQ(Utils::FloatToHalf(c.in), c.out);
    }
}

// Exact bits are compared, so subnormal halves must come out as the exact normal floats, e.g.
// 0x0001 is 2^-24. The NaN 0x7E00 keeps its fraction shifted up by 13: 0x200 << 13 = 0x400000,
// giving 0x7FC00000.
TEST(HalfFloat, ToFloat)
{
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x0001)), bits_of(std::ldexp(1.0f, -24)));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x03FF)), bits_of(1023 * std::ldexp(1.0f, -24)));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x0200)), bits_of(std::ldexp(1.0f, -15)));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x0400)), bits_of(std::ldexp(1.0f, -14)));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x3C00)), 0x3F800000u);
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x0000)), 0x00000000u);
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x7C00)), 0x7F800000u);
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0xFC00)), 0xFF800000u);
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x7E00)), 0x7FC00000u);
    EXPECT_TRUE(std::isnan(Utils::HalfToFloat(0x7C01)));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x7BFF)), bits_of(65504.0f));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0xC000)), bits_of(-2.0f));
    EXPECT_EQ(bits_of(Utils::HalfToFloat(0x8001)), bits_of(-std::ldexp(1.0f, -24)));
}

// Every one of the 65536 halves is checked. A NaN (exponent all ones, fraction not zero) must only
// stay a NaN, because FloatToHalf maps every NaN to 0x7FFF or 0xFFFF. All the others, zeros,
// subnormals and infinities included, must come back to the same bits.
TEST(HalfFloat, EveryHalfRoundTrips)
{
    for (uint32_t h = 0; h <= 0xFFFF; h++)
    {
        float f = Utils::HalfToFloat((uint16_t)h);
        bool is_nan = ((h >> 10) & 0x1F) == 0x1F && (h & 0x3FF) != 0;
        if (is_nan)
        {
            ASSERT_TRUE(std::isnan(f)) << h;
            continue;
        }
        ASSERT_EQ(Utils::FloatToHalf(f), h) << h;
    }
}

TEST(HalfFloat, NormalRangeRoundsToNearestEven)
{
    // Every float from 2^-14 to 65504 goes to the nearest half, ties to the even one.
    for (uint32_t bits = 0x38800000; bits <= 0x477FE000; bits += 0x3F1)
    {
        // The loop runs from 2^-14 (0x38800000) to 65504 (0x477FE000) in odd steps of 0x3F1. The
        // low bits therefore keep changing, and samples fall above, below and on ties.
        float x = float_of(bits);
        uint16_t h = Utils::FloatToHalf(x);
        double d = x;
        double here = Utils::HalfToFloat(h);
        // For h = 0x0400 the neighbour below is the largest subnormal, 0x03FF, which is still the
        // next smaller half.
        double below = Utils::HalfToFloat((uint16_t)(h - 1));
        // Above 0x7BFF lies infinity, so that neighbour is treated as infinitely far and can never
        // be nearer.
        double above = h < 0x7BFF ? (double)Utils::HalfToFloat((uint16_t)(h + 1)) : INFINITY;
        double err = std::fabs(d - here);
        ASSERT_LE(err, std::fabs(d - below)) << std::hex << bits;
        ASSERT_LE(err, std::fabs(d - above)) << std::hex << bits;
        // An error equal to a neighbour's means x was exactly halfway, so the chosen half must
        // have an even last bit.
        if (err == std::fabs(d - below) || err == std::fabs(d - above))
        {
            ASSERT_EQ(h & 1, 0) << std::hex << bits;
        }
    }
}
