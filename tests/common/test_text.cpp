// Number readers and writers, byte-string tests and edits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "UtilsText.h"
#include "test_util.h"

using test::bits_of;
using test::float_of;

namespace
{

// Sentinel defaults that differ from every expected parsed value in the table, so a returned
// default is visible as such.
const uint32_t UDEF = 0xDEFA;
const int32_t SDEF = -777;

// One input with the expected result of each reader; a true *_default flag means the reader must
// return its default, and the number beside it is then ignored.
struct IntCase
{
    std::string text;
    bool u_default;
    uint32_t u;
    bool s_default;
    int32_t s;
};

} // namespace

TEST(TextNumbers, UnsignedAndSignedReadersFollowTheirRules)
{
    // GetUnsigned accepts leading zeros before decimal digits ("007" gives 7), while GetSigned
    // returns its default for them. Both need a lower-case "0x", reject "00" and a bare "0x", skip
    // only the C whitespace bytes, and reject a leading high byte such as \xA0. Values wrap modulo
    // 2^32: "4294967297" gives 1 and "2147483648" reads as INT32_MIN when signed. " 0x10" stops at
    // the "x" and yields 0, not the default.
    const IntCase cases[] = {
        {"", true, 0, true, 0},
        {"0", false, 0, false, 0},
        {"00", true, 0, true, 0},
        {"000", true, 0, true, 0},
        {"007", false, 7, true, 0},
        {"07", false, 7, true, 0},
        {"0 5", false, 5, true, 0},
        {"0x", true, 0, true, 0},
        {"0x1F", false, 31, false, 31},
        {"0x1f", false, 31, false, 31},
        {"0X1F", true, 0, true, 0},
        {"0xZZ", true, 0, true, 0},
        {" 0x10", false, 0, false, 0},
        {"12abc", false, 12, false, 12},
        {"+7", false, 7, false, 7},
        {"-1", false, 4294967295u, false, -1},
        {"0xFFFFFFFF", false, 4294967295u, false, -1},
        {"0x80000000", false, 0x80000000u, false, INT32_MIN},
        {"4294967296", false, 0, false, 0},
        {"4294967297", false, 1, false, 1},
        {"2147483648", false, 2147483648u, false, INT32_MIN},
        {"0x100000001", false, 1, false, 1},
        {"abc", true, 0, true, 0},
        {"-", true, 0, true, 0},
        {"+", true, 0, true, 0},
        {" \t\n\v\f\r42", false, 42, false, 42},
        {"\xA0" "5", true, 0, true, 0},
        {"0x+5", false, 5, false, 5},
        {"0x-1", false, 4294967295u, false, -1},
        {"0x0x10", false, 16, false, 16},
        {"00x10", true, 0, true, 0},
        {"- 5", true, 0, true, 0},
    };

    for (const IntCase &c : cases)
    {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        // The ternary picks the default when the row expects one, so a single row covers both
        // outcomes of both readers.
        EXPECT_EQ(Utils::GetUnsigned(c.text, UDEF), c.u_default ? UDEF : c.u);
        EXPECT_EQ(Utils::GetSigned(c.text, SDEF), c.s_default ? SDEF : c.s);
    }
}

TEST(TextNumbers, Unsigned64ReadsTheFullRangeAndWraps)
{
    // 0x1234 is distinct from 0 and UINT64_MAX, so a fallback cannot be mistaken for a wrapped
    // result.
    const uint64_t def = 0x1234;
    // The 64-bit reader wraps the same way: 2^64 gives 0, "-1" gives all ones, and an over-long
    // hex value keeps its low 64 bits, so "0x1FFFFFFFFFFFFFFFF" gives UINT64_MAX. It keeps
    // GetUnsigned's rules for leading zeros and a lower-case "0x".
    struct
    {
        const char *text;
        uint64_t expected;
    } cases[] = {
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 0},
        {"4294967296", 4294967296ull},
        {"-1", UINT64_MAX},
        {"0xffffffffffffffff", UINT64_MAX},
        {"0x1FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"007", 7},
        {"00", def},
        {"0", 0},
        {"0x", def},
        {"0X10", def},
        {"", def},
        {"zz", def},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::GetUnsigned64(c.text, def), c.expected);
    }
}

TEST(TextNumbers, BooleanReader)
{
    // The words true and false are read in any case. Other text is read as a number, where
    // non-zero means true ("2", "-1", "0x10"). Text that is neither, such as "yes", "00", "0X10"
    // or "truex", returns the caller's default; those rows show it by giving the default even when
    // it differs from any parsed result.
    struct
    {
        const char *text;
        bool def;
        bool expected;
    } cases[] = {
        {"TRUE", false, true},  {"true", false, true}, {"2", false, true},   {"0x10", false, true},
        {"False", true, false}, {"0", true, false},    {"yes", true, true},  {"yes", false, false},
        {"00", true, true},     {"00", false, false},  {"", true, true},     {"fALSE", true, false},
        {"-1", false, true},    {"0X10", true, true},  {"truex", false, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::GetBoolean(c.text, c.def), c.expected);
    }
}

TEST(TextNumbers, FloatReaderIsCorrectlyRoundedAndStopsAtTheFirstOtherByte)
{
    // An exact float that no valid row produces, so any fallback shows up plainly in the bit
    // pattern.
    const float def = -12345.0f;
    // Results are compared as IEEE-754 single-precision bit patterns so that +0, -0 and the
    // smallest subnormal stay apart. 0x3F800000 is 1.0f, 0x80000000 is -0.0f, 0x00000001 is the
    // least subnormal and 0x7F800000 is +infinity. Out-of-range text saturates to an infinity or a
    // signed zero instead of failing.
    struct
    {
        const char *text;
        uint32_t bits;
    } cases[] = {
        {"1", 0x3F800000},
        {"1.5", 0x3FC00000},
        {" \t-2.5e3x", bits_of(-2500.0f)},
        {"+.5", 0x3F000000},
        {"5.", 0x40A00000},
        {"1e", 0x3F800000},        // an exponent without digits is not read
        {"1e+", 0x3F800000},
        {"2E2", bits_of(200.0f)},
        {"0.1", 0x3DCCCCCD},
        {"-0", 0x80000000},
        {"0.0e0", 0x00000000},
        {"3.40282347e+38", 0x7F7FFFFF},
        {"1e50", 0x7F800000},
        {"-1e50", 0xFF800000},
        {"1e-50", 0x00000000},
        {"-1e-50", 0x80000000},
        {"0.0000000000000000000000000000000000000000000014", 0x00000001},
        {"1.40129846e-45", 0x00000001},
        {"1.17549435e-38", 0x00800000},
        // Halfway between 1 and the next float: ties go to the even neighbour.
        {"1.000000059604644775390625", 0x3F800000},
        {"1.000000059604644775390626", 0x3F800001},
        {"16777217", 0x4B800000},
        {"123456789", 0x4CEB79A3},
        {"1,5", 0x3F800000},       // the decimal point is "." whatever the locale
        {"100000000000000000000000000000000000000000000000000", 0x7F800000},
        {"0e99999999999999999", 0x00000000},
        {"1e99999999999999999", 0x7F800000},
        {"1e-99999999999999999", 0x00000000},
    };
    // A worked tie: 16777217 lies halfway between the floats 16777216 and 16777218, so it rounds
    // to the even one, 0x4B800000. The 17-digit exponents check that an exponent overflow
    // saturates and does not wrap.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bits_of(Utils::GetFloat(c.text, def)), c.bits);
    }

    // Each of these has no digit before its exponent or end, is a word such as inf or nan, or
    // starts with a high byte, so each must give exactly the default's bits.
    for (const char *bad : {"", " ", "abc", ".", "-", "+.", "e5", ".e1", "inf", "nan", "\xA0" "1"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(bits_of(Utils::GetFloat(bad, def)), bits_of(def));
    }
}

TEST(TextNumbers, FloatToStringUsesNineDigitsAndThreeDigitExponents)
{
    // Output has at most nine significant digits and a trailing ".0" when integral. It uses fixed
    // notation when the decimal exponent lies from -4 to 8, and otherwise the exponent form with
    // at least three exponent digits. 0.0001f is just below 1e-4, so it prints as
    // "9.99999975e-005", while 0.001f stays fixed. 123456789 prints as 123456792.0 because that is
    // the nearest float.
    struct
    {
        uint32_t bits;
        const char *text;
    } cases[] = {
        {bits_of(1.0f), "1.0"},
        {0x80000000, "-0.0"},
        {0x00000000, "0.0"},
        {bits_of(0.5f), "0.5"},
        {bits_of(-2.25f), "-2.25"},
        {bits_of(123456789.0f), "123456792.0"},
        {bits_of(100.0f), "100.0"},
        {bits_of(1e10f), "1e+010"},
        {bits_of(1e9f), "1e+009"},
        {bits_of(1e8f), "100000000.0"},
        {bits_of(0.1f), "0.100000001"},
        {bits_of(0.0001f), "9.99999975e-005"},
        {bits_of(0.001f), "0.00100000005"},
        {0x7F7FFFFF, "3.40282347e+038"},
        {0x00000001, "1.40129846e-045"},
        {bits_of(-1.5e-20f), "-1.49999995e-020"},
        {bits_of(16777216.0f), "16777216.0"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::FloatToString(float_of(c.bits)), c.text);
    }
}

TEST(TextNumbers, FloatToStringOfInfinitiesAndNaNs)
{
    // Non-finite values print as lower-case words, with a minus sign on negative infinity; only
    // the default quiet NaN is checked.
    EXPECT_EQ(Utils::FloatToString(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(Utils::FloatToString(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(Utils::FloatToString(std::numeric_limits<float>::quiet_NaN()), "nan");
}

// The step 0x12345 visits about 28,700 patterns below 0x7F800000, covering subnormals and every
// exponent, each with both signs. ASSERT stops at the first mismatch so that a systematic fault
// does not flood the log.
TEST(TextNumbers, FloatTextReadsBackToTheSameBits)
{
    // Nine significant digits identify every float; walk a spread of patterns.
    for (uint64_t u = 0; u < 0x7F800000ull; u += 0x00012345)
    {
        for (uint32_t sign : {0u, 0x80000000u})
        {
            uint32_t bits = (uint32_t)u | sign;
            std::string s = Utils::FloatToString(float_of(bits));
            ASSERT_EQ(bits_of(Utils::GetFloat(s, 7.0f)), bits) << s;
        }
    }
}

TEST(TextNumbers, NumberFormatters)
{
    // Hex output is lower case with "0x" and no padding. INT64_MIN, whose magnitude has no
    // positive int64_t counterpart, must still print in full.
    EXPECT_EQ(Utils::UnsignedToString(255, false), "255");
    EXPECT_EQ(Utils::UnsignedToString(255, true), "0xff");
    EXPECT_EQ(Utils::UnsignedToString(0, true), "0x0");
    EXPECT_EQ(Utils::UnsignedToString(UINT64_MAX, false), "18446744073709551615");
    EXPECT_EQ(Utils::UnsignedToString(UINT64_MAX, true), "0xffffffffffffffff");
    EXPECT_EQ(Utils::SignedToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Utils::SignedToString(-5), "-5");
    EXPECT_EQ(Utils::SignedToString(0), "0");
    EXPECT_EQ(Utils::ToString<int>(-42), "-42");
    EXPECT_EQ(Utils::ToString<int>(INT32_MIN), "-2147483648");
    EXPECT_EQ(Utils::ToString<uint64_t>(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(Utils::ToString<uint64_t>(1000000), "1000000");
}

TEST(TextNumbers, HexStringWidths)
{
    // The first flag pads to the width of the argument type and the second adds "0x"; without the
    // first flag only the digits needed are printed.
    EXPECT_EQ(Utils::UnsignedToHexString((uint8_t)0x5, true, true), "0x05");
    EXPECT_EQ(Utils::UnsignedToHexString((uint8_t)0x5, true, false), "05");
    EXPECT_EQ(Utils::UnsignedToHexString((uint8_t)0xAB, false, false), "ab");
    EXPECT_EQ(Utils::UnsignedToHexString((uint8_t)0x5, false, true), "0x5");
    EXPECT_EQ(Utils::UnsignedToHexString((uint16_t)0x1f, true, false), "001f");
    EXPECT_EQ(Utils::UnsignedToHexString((uint16_t)0x1f, false, true), "0x1f");
    EXPECT_EQ(Utils::UnsignedToHexString((uint32_t)0x1f, true, true), "0x0000001f");
    EXPECT_EQ(Utils::UnsignedToHexString((uint32_t)0xDEADBEEF, false, false), "deadbeef");
    EXPECT_EQ(Utils::UnsignedToHexString((uint64_t)0x1f, true, true), "0x" + std::string(14, ' ') + "1f");
    EXPECT_EQ(Utils::UnsignedToHexString((uint64_t)0x1f, true, false), std::string(14, ' ') + "1f");
    EXPECT_EQ(Utils::UnsignedToHexString((uint64_t)0x1f, false, false), "1f");
    EXPECT_EQ(Utils::UnsignedToHexString((uint64_t)UINT64_MAX, true, true), "0xffffffffffffffff");
}

TEST(TextNumbers, ColoursGuidsAndBinaryText)
{
    // ColorToString writes "#" and upper-case hex: all eight digits with the flag set, else only
    // the low 24 bits, so 0x11223344 gives "#223344" and 0x0A gives "#00000A".
    EXPECT_EQ(Utils::ColorToString(0x11223344, true), "#11223344");
    EXPECT_EQ(Utils::ColorToString(0x11223344, false), "#223344");
    EXPECT_EQ(Utils::ColorToString(0xFFAABBCC, true), "#FFAABBCC");
    EXPECT_EQ(Utils::ColorToString(0x0000000A, false), "#00000A");

    const uint8_t guid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // The 16 bytes print in order, in lower case, grouped 4-2-2-2-6 bytes per dash-separated
    // group.
    EXPECT_EQ(Utils::GUID2String(guid), "00112233-4455-6677-8899-aabbccddeeff");

    const uint8_t two[2] = {0x01, 0xAB};
    // Pairs are upper case; the flags add a space between bytes and a "0x" before each byte.
    EXPECT_EQ(Utils::BinaryString(two, 2, false, false), "01AB");
    EXPECT_EQ(Utils::BinaryString(two, 2, true, false), "01 AB");
    EXPECT_EQ(Utils::BinaryString(two, 2, false, true), "0x010xAB");
    EXPECT_EQ(Utils::BinaryString(two, 2, true, true), "0x01 0xAB");
    // A length of zero gives an empty string whatever the flags.
    EXPECT_EQ(Utils::BinaryString(two, 0, true, true), "");
}

TEST(TextNumbers, StringToGuid)
{
    uint8_t out[16];
    // Upper-case hex is accepted, and the bytes follow the text's order, so byte i holds i*0x11.
    ASSERT_TRUE(Utils::String2GUID(out, "00112233-4455-6677-8899-AABBCCDDEEFF"));
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(out[i], (uint8_t)(i * 0x11));

    uint8_t back[16];
    // The lower-case output of GUID2String must read back to the same bytes.
    ASSERT_TRUE(Utils::String2GUID(back, Utils::GUID2String(out)));
    EXPECT_EQ(memcmp(out, back, 16), 0);

    memset(out, 0xEE, sizeof(out));
    // A wrong length fails before any byte is written, so out[0] keeps the 0xEE fill. A misplaced
    // or missing dash also fails.
    EXPECT_FALSE(Utils::String2GUID(out, "00112233-4455-6677-8899-AABBCCDDEEF"));   // 35 characters
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_FALSE(Utils::String2GUID(out, "00112233-4455-6677-8899-AABBCCDDEEFF0"));
    EXPECT_FALSE(Utils::String2GUID(out, "00112233+4455-6677-8899-AABBCCDDEEFF"));
    EXPECT_FALSE(Utils::String2GUID(out, "0011223344-55-6677-8899-AABBCCDDEEFF"));

    // A late failure leaves the pairs before it written.
    memset(out, 0xEE, sizeof(out));
    // The third group "07zz" fails at its second pair, so bytes 0 to 6 hold 01 through 07 and byte
    // 7 still holds 0xEE.
    EXPECT_FALSE(Utils::String2GUID(out, "01020304-0506-07zz-8899-AABBCCDDEEFF"));
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[5], 0x06);
    EXPECT_EQ(out[6], 0x07);
    EXPECT_EQ(out[7], 0xEE);
}

TEST(TextNumbers, BinaryTextReadsBack)
{
    const uint8_t data[4] = {0x00, 0x7F, 0xAB, 0xFF};
    // Each of the four flag combinations, and its lower-cased copy, must read back to the same
    // four bytes.
    for (bool spaces : {false, true})
    {
        for (bool prefix : {false, true})
        {
            std::string s = Utils::BinaryString(data, 4, spaces, prefix);
            SCOPED_TRACE(s);
            uint8_t out[4] = {};
            ASSERT_TRUE(Utils::BinaryStringToBuf(s, out, 4));
            EXPECT_EQ(memcmp(out, data, 4), 0);
            EXPECT_TRUE(Utils::BinaryStringToBuf(Utils::ToLowerCase(s), out, 4));
        }
    }

    uint8_t out[4] = {};
    // Blanks between pairs may be ASCII whitespace or the byte pair \x82\xA0, and an upper-case
    // "0X" prefix is also accepted.
    EXPECT_TRUE(Utils::BinaryStringToBuf("0X00 \x82\xA0 7f\tab\nFF", out, 4));
    EXPECT_EQ(memcmp(out, data, 4), 0);
    // The digit count must match the buffer exactly. Fewer, more, an odd count, a non-hex
    // character or a comma each fail.
    EXPECT_FALSE(Utils::BinaryStringToBuf("007FAB", out, 4));      // too short
    EXPECT_FALSE(Utils::BinaryStringToBuf("007FABFF00", out, 4));  // too long
    EXPECT_FALSE(Utils::BinaryStringToBuf("007FABF", out, 4));     // half a byte
    EXPECT_FALSE(Utils::BinaryStringToBuf("007FABFG", out, 4));
    EXPECT_FALSE(Utils::BinaryStringToBuf("00,7F,AB,FF", out, 4));
    // A "0x" is a prefix wherever it stands, also between two digits.
    EXPECT_TRUE(Utils::BinaryStringToBuf("0x0 0x0 7 0xf 0xa0xb 0xf0xF", out, 4));
    // In the line above, "0x0" supplies one digit, so single digits combine across prefixes into
    // whole bytes.
    EXPECT_EQ(memcmp(out, data, 4), 0);
    // A "0", a blank and then "x" is no prefix, so the stray "x" makes the read fail.
    EXPECT_FALSE(Utils::BinaryStringToBuf("0 x00 7F AB FF", out, 4));
    // An empty text with a buffer length of zero succeeds.
    EXPECT_TRUE(Utils::BinaryStringToBuf("", out, 0));
}

TEST(TextNumbers, ModelFileNamesAndVersions)
{
    // The name is "0x" plus the first value in lower-case hex, "_", the second value read as a
    // signed 32-bit decimal, and then the extension; 0xFFFFFFFF therefore prints as "-1".
    EXPECT_EQ(Utils::ZORPModelFileName(0x1f, 0xFFFFFFFF, ".dat"), "0x1f_-1.dat");
    EXPECT_EQ(Utils::ZORPModelFileName(0xABCDEF01, 12, ""), "0xabcdef01_12");
    std::string longname = Utils::ZORPModelFileName(0xFFFFFFFF, 0x80000000, std::string(60, 'e').c_str());
    // With a 60-character extension the result is cut to 47 characters: 22 for
    // "0xffffffff_-2147483648" and 25 for the extension.
    EXPECT_EQ(longname.size(), 47u);
    EXPECT_EQ(longname.substr(0, 23), "0xffffffff_-2147483648e");

    // GetLongVersion stores the four decimal digits of 0 to 9999 as four bytes, one digit per byte
    // with the highest first, so 1234 gives 0x31323334. Values above 9999 give 0xFFFFFFFF.
    EXPECT_EQ(Utils::GetLongVersion(7), 0x30303037u);
    EXPECT_EQ(Utils::GetLongVersion(1234), 0x31323334u);
    EXPECT_EQ(Utils::GetLongVersion(10000), 0xFFFFFFFFu);
    // GetShortVersion undoes the mapping and gives 0xFFFFFFFF when a byte falls just outside the
    // range those digit bytes use, as 0x3A and 0x2F show.
    EXPECT_EQ(Utils::GetShortVersion(0x31323334), 1234u);
    EXPECT_EQ(Utils::GetShortVersion(0x3132333A), 0xFFFFFFFFu);
    EXPECT_EQ(Utils::GetShortVersion(0x2F323334), 0xFFFFFFFFu);
    // The round trip is checked for every value from 0 to 9999.
    for (uint32_t n = 0; n <= 9999; n++)
        ASSERT_EQ(Utils::GetShortVersion(Utils::GetLongVersion(n)), n);
}

TEST(TextNumbers, JoiningLists)
{
    // For strings, the flag replaces each empty item with "NULL"; an empty vector gives "" either
    // way.
    EXPECT_EQ(Utils::ToSingleString(std::vector<std::string>{"a", "", "b"}, ", ", true), "a, NULL, b");
    EXPECT_EQ(Utils::ToSingleString(std::vector<std::string>{"a", "", "b"}, "|", false), "a||b");
    EXPECT_EQ(Utils::ToSingleString(std::vector<std::string>{}, ", ", true), "");
    EXPECT_EQ(Utils::ToSingleString(std::vector<std::string>{""}, ", ", true), "NULL");
    // Numbers are joined with ", ", and the flag selects lower-case "0x" hex for 8-, 16- and
    // 32-bit values alike.
    EXPECT_EQ(Utils::ToSingleString(std::vector<uint32_t>{1, 255, 0xFFFFFFFF}, false), "1, 255, 4294967295");
    EXPECT_EQ(Utils::ToSingleString(std::vector<uint32_t>{1, 255}, true), "0x1, 0xff");
    EXPECT_EQ(Utils::ToSingleString(std::vector<uint16_t>{65535, 0}, true), "0xffff, 0x0");
    EXPECT_EQ(Utils::ToSingleString(std::vector<uint8_t>{200, 7}, false), "200, 7");
    // Floats use the FloatToString format, so 1e10f shows as "1e+010".
    EXPECT_EQ(Utils::ToSingleString(std::vector<float>{1.0f, -0.5f, 1e10f}), "1.0, -0.5, 1e+010");
    EXPECT_EQ(Utils::ToSingleString(std::vector<float>{}), "");
}

TEST(TextNumbers, VectorArraysToText)
{
    const float v2[] = {1, 2, 3, 4.5f};
    // Each vector prints as "{ a, b }" using FloatToString, with ", " between vectors; a count of
    // zero gives "".
    EXPECT_EQ(Utils::Vectors2DToString(v2, 2), "{ 1.0, 2.0 }, { 3.0, 4.5 }");
    EXPECT_EQ(Utils::Vectors2DToString(v2, 0), "");
    const float v3[] = {1, 2, 3};
    EXPECT_EQ(Utils::Vectors3DToString(v3, 1), "{ 1.0, 2.0, 3.0 }");
    const float v4[] = {1, 2, 3, 4, -1, -2, -3, 0.25f};
    EXPECT_EQ(Utils::Vectors4DToString(v4, 2), "{ 1.0, 2.0, 3.0, 4.0 }, { -1.0, -2.0, -3.0, 0.25 }");

    std::vector<float> out;
    // The reader returns the number of vectors, and the printed 4D text must come back bit for
    // bit.
    EXPECT_EQ(Utils::GetVectors4DFromString(Utils::Vectors4DToString(v4, 2), out), 2);
    ASSERT_EQ(out.size(), 8u);
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(bits_of(out[i]), bits_of(v4[i]));
}

TEST(TextNumbers, VectorArraysFromText)
{
    // The result is the number of whole vectors, 0 for blank text and -1 on a format error. Every
    // row expects the starting 99 to be gone from out. A value stays only once the "," or "}"
    // after it has matched, so "{1,2,3}" keeps {1}: the 2 is followed by "," where "}" was due.
    // One trailing comma after the last vector is allowed, two are not, and vectors must be
    // separated by commas.
    struct
    {
        const char *text;
        int64_t result;
        std::vector<float> floats;
    } cases[] = {
        {"{1,2},{3,4},", 2, {1, 2, 3, 4}},
        {"{ 1.0, 2.0 }, { 3.0, 4.0 }", 2, {1, 2, 3, 4}},
        {"{1,2}{3,4}", -1, {1, 2}},
        {"{1,2,3}", -1, {1}},
        {"{1,}", -1, {1}},
        {"", 0, {}},
        {"   ", 0, {}},
        {"{1 2, 3}", 1, {12, 3}},
        {"{1,2},,", -1, {1, 2}},
        {"{1,2}", 1, {1, 2}},
        {"{1,2", -1, {1}},
        {"{x,2}", -1, {}},
        {"{1e1junk,-2}", 1, {10, -2}},
        {"x{1,2}", -1, {}},
        {"{\x82\xA0" "1,2}", 1, {1, 2}},
        {"{{1,2}", -1, {}},
        {"{1,{2}", -1, {1}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<float> out = {99.0f};
        EXPECT_EQ(Utils::GetVectors2DFromString(c.text, out), c.result);
        EXPECT_EQ(out, c.floats);
    }

    std::vector<float> out;
    // The 3D and 4D readers follow the same rules with three and four components; a vector of any
    // other size returns -1.
    EXPECT_EQ(Utils::GetVectors3DFromString("{1,2,3},{4,5,6}", out), 2);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Utils::GetVectors3DFromString("{1,2}", out), -1);
    EXPECT_EQ(Utils::GetVectors4DFromString("{1,2,3,4}", out), 1);
    EXPECT_EQ(Utils::GetVectors4DFromString("{1,2,3,4,5}", out), -1);
}

TEST(TextEdits, TrimmingTreatsOnlyLowBytesAsBlank)
{
    // Bytes from 0 to 0x20 count as blank, NUL, 0x01 and 0x1F included, while high bytes such as
    // \xA0, \xFF and the pair \x82\xA0 stay. Each side is trimmed only when its flag is set.
    struct
    {
        std::string text;
        bool left, right;
        std::string expected;
    } cases[] = {
        {" \t\x82\xA0\r\n", true, true, "\x82\xA0"},
        {std::string(1, '\0'), true, true, ""},
        {std::string(1, '\0'), true, false, ""},
        {std::string(1, '\0'), false, true, ""},
        {"  ", false, false, "  "},
        {" a ", true, false, "a "},
        {" a ", false, true, " a"},
        {" a b ", true, true, "a b"},
        {"\xA0 x \xFF", true, true, "\xA0 x \xFF"},
        {std::string("\x01\x20z\x1F", 4), true, true, "z"},
        {"", true, true, ""},
    };
    for (const auto &c : cases)
    {
        std::string s = c.text;
        Utils::TrimString(s, c.left, c.right);
        EXPECT_EQ(s, c.expected);
    }

    // IsEmptyString uses the same blank set, so 0x7F and \xA0 make a string non-empty.
    EXPECT_TRUE(Utils::IsEmptyString(""));
    EXPECT_TRUE(Utils::IsEmptyString(" \t\r\n"));
    EXPECT_TRUE(Utils::IsEmptyString(std::string("\0\x20", 2)));
    EXPECT_FALSE(Utils::IsEmptyString("\xA0"));
    EXPECT_FALSE(Utils::IsEmptyString("  \x7F"));
}

TEST(TextEdits, FileAndFolderParts)
{
    // Both "/" and "\\" split at whichever comes last. With no separator both functions return the
    // whole path, a trailing separator gives an empty file name, and a leading one gives an empty
    // folder.
    struct
    {
        const char *path;
        const char *file;
        const char *dir;
    } cases[] = {
        {"a\\b/c", "c", "a\\b"},
        {"a/b\\c", "c", "a/b"},
        {"dir/", "", "dir"},
        {"a/b", "b", "a"},
        {"/x", "x", ""},
        {"name", "name", "name"},
        {"", "", ""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Utils::GetFileNameString(c.path), c.file);
        EXPECT_EQ(Utils::GetDirNameString(c.path), c.dir);
    }
}

TEST(TextEdits, CaseAndCharacterClassesAreAsciiOnly)
{
    // Only A to Z and a to z change case; the punctuation around those ranges and bytes from 0x80
    // up stay as they are.
    EXPECT_EQ(Utils::ToLowerCase("AbZ@[`{\xC4\xE4"), "abz@[`{\xC4\xE4");
    EXPECT_EQ(Utils::ToUpperCase("aBz@[`{\xC4\xE4"), "ABZ@[`{\xC4\xE4");

    // The empty string passes both class tests, and high bytes such as \xE4 and \xB2 fail because
    // only ASCII classes count.
    EXPECT_TRUE(Utils::IsAlphaNumeric(""));
    EXPECT_TRUE(Utils::IsAlphaNumeric("aZ09"));
    EXPECT_FALSE(Utils::IsAlphaNumeric("a_b"));
    EXPECT_FALSE(Utils::IsAlphaNumeric("\xE4"));
    EXPECT_TRUE(Utils::HasOnlyDigits(""));
    EXPECT_TRUE(Utils::HasOnlyDigits("0123456789"));
    EXPECT_FALSE(Utils::HasOnlyDigits("12a"));
    EXPECT_FALSE(Utils::HasOnlyDigits("\xB2"));
    EXPECT_FALSE(Utils::HasOnlyDigits("-1"));

    // CharCount counts bytes, so a high byte such as \x82 is matched wherever it occurs.
    EXPECT_EQ(Utils::CharCount("a,b,,c", ','), 3u);
    EXPECT_EQ(Utils::CharCount("", ','), 0u);
    EXPECT_EQ(Utils::CharCount("\x82\xA0\x82", '\x82'), 2u);
}

TEST(TextEdits, PrefixAndSuffixTests)
{
    // The third argument true means case-sensitive. Case folding covers ASCII only, so \xC4 never
    // matches \xE4, though it still matches itself. In these rows an empty affix always matches
    // and a longer affix never does.
    struct
    {
        const char *text;
        const char *affix;
        bool begins_cs, begins_ci, ends_cs, ends_ci;
    } cases[] = {
        {"a.GOP.XML", ".gop.xml", false, false, false, true},
        {"a.gop.xml", ".gop.xml", false, false, true, true},
        {"ml", ".xml", false, false, false, false},
        {"abc", "", true, true, true, true},
        {"", "", true, true, true, true},
        {"", "a", false, false, false, false},
        {"ABC", "ab", false, true, false, false},
        {"abc", "abc", true, true, true, true},
        {"x\xC4", "\xE4", false, false, false, false},
        {"\xC4x", "\xC4X", false, true, false, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
        EXPECT_EQ(Utils::BeginsWith(c.text, c.affix, true), c.begins_cs);
        EXPECT_EQ(Utils::BeginsWith(c.text, c.affix, false), c.begins_ci);
        EXPECT_EQ(Utils::EndsWith(c.text, c.affix, true), c.ends_cs);
        EXPECT_EQ(Utils::EndsWith(c.text, c.affix, false), c.ends_ci);
    }
}

TEST(TextEdits, ReplaceGoesLeftToRightAndSkipsInsertedText)
{
    // Matches are taken left to right without overlap, and the search resumes after the inserted
    // text. "a" to "aa" on "aaa" therefore gives six a's from three replacements, and "aa" in
    // "aaa" matches once. An empty search text replaces nothing.
    struct
    {
        const char *text, *from, *to, *result;
        size_t count;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"abc", "", "x", "abc", 0},
        {"abcabc", "abc", "", "", 2},
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "aa", "b", "ba", 1},
        {"xax", "a", "b", "xbx", 1},
        {"hello", "z", "y", "hello", 0},
        {"\"old\" and \"old\"", "\"old\"", "\"new\"", "\"new\" and \"new\"", 2},
        {"abab", "ab", "ba", "baba", 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string s = c.text;
        // Replace edits s in place and returns the number of replacements.
        EXPECT_EQ(Utils::Replace(s, c.from, c.to), c.count);
        EXPECT_EQ(s, c.result);
    }
}

TEST(TextEdits, ReplaceGoesThroughALargeTextOnce)
{
    // 16 MiB holding 4 Mi matches of texts that differ in length: moving the
    // rest of the text at every match would move some 32 TiB per pair, a
    // quarter of an hour or more, while building the result in one pass
    // takes a moment.
    const size_t blocks = (size_t)4 << 20;
    // One replacement is longer than "<>" and one shorter, so growing and shrinking are both
    // covered.
    struct
    {
        const char *from, *to;
    } pairs[] = {{"<>", "[[["}, {"<>", "-"}};
    for (const auto &p : pairs)
    {
        SCOPED_TRACE(p.to);
        std::string text, expected;
        // Each block is 4 bytes (a letter, "<>", "y"), so 4 Mi blocks fill 16 MiB; the cycling
        // letter makes a misplaced block show up in the comparison.
        text.reserve(blocks * 4);
        for (size_t i = 0; i < blocks; i++)
        {
            char c = (char)('a' + i % 26);
            text += c;
            text += p.from;
            text += 'y';
            expected += c;
            expected += p.to;
            expected += 'y';
        }
        EXPECT_EQ(Utils::Replace(text, p.from, p.to), blocks);
        // EXPECT_TRUE on == keeps gtest from printing two 16 MiB strings on failure.
        EXPECT_TRUE(text == expected);
    }

    // Without a match the text keeps its very buffer.
    std::string plain(16 << 20, 'x');
    // The buffer address is taken before the call so it can be compared afterwards; the same
    // address means no reallocation happened.
    const char *data = plain.data();
    EXPECT_EQ(Utils::Replace(plain, "<>", "[[["), 0u);
    EXPECT_EQ(plain.data(), data);
    EXPECT_EQ(plain, std::string(16 << 20, 'x'));
}
