#include <gtest/gtest.h>

#include "FixedMemoryStream.h"
#include "Utils.h"
#include "pe_builder.h"
#include "test_util.h"

namespace
{

class ExeVersion : public test::InTempDir
{
};

// The vector is taken by value, so its bytes stay alive for the whole time the stream reads them.
float version_of(std::vector<uint8_t> image)
{
    FixedMemoryStream s(image.data(), image.size());
    return Utils::GetExeVersion(&s);
}

// Writes v little-endian: 0x12345678 puts 78 56 34 12 at at..at+3. The caller must keep at+3
// inside the buffer.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

} // namespace

TEST_F(ExeVersion, ReadsTheVersionResourceOfAFile)
{
    test::write_file("tool.exe", test::build_pe(test::PeOptions()));
    EXPECT_FLOAT_EQ(Utils::GetExeVersion("tool.exe"), 1.023f);
    // A missing file, an empty file and a folder all give 0, not an error.
    EXPECT_EQ(Utils::GetExeVersion("missing.exe"), 0.0f);
    test::write_file("empty.exe", "");
    EXPECT_EQ(Utils::GetExeVersion("empty.exe"), 0.0f);
    EXPECT_EQ(Utils::GetExeVersion("."), 0.0f);
}

TEST_F(ExeVersion, HeaderFormsAndVersionNumbers)
{
    struct Case
    {
        bool pe32plus;
        bool named_entry_first;
        uint16_t v[4];
        float expected;
    } cases[] = {
        {false, false, {1, 2, 3, 4}, 1.023f},
        {true, false, {1, 2, 3, 4}, 1.023f},
        {false, true, {1, 2, 3, 4}, 1.023f},
        {false, false, {2, 0, 0, 9}, 2.0f},
        {false, false, {0, 5, 10, 0}, 0.06f},
        {false, false, {65535, 65535, 65535, 65535}, 65535.0f + 655.35f + 65.535f},
    };
    for (const Case &c : cases)
    {
        test::PeOptions o;
        o.pe32plus = c.pe32plus;
        o.named_entry_first = c.named_entry_first;
        for (int i = 0; i < 4; i++)
            o.version[i] = c.v[i];
        // Only the first three numbers go into the failure message, because only they shape the
        // expected value.
        EXPECT_FLOAT_EQ(version_of(test::build_pe(o)), c.expected) << c.v[0] << "." << c.v[1] << "." << c.v[2];
    }
}

TEST_F(ExeVersion, AnythingElseGivesZero)
{
    test::PeOptions none;
    none.with_version = false;
    EXPECT_EQ(version_of(test::build_pe(none)), 0.0f);

    test::PeOptions bad_signature;
    bad_signature.signature = 0xFEEF04BC;
    EXPECT_EQ(version_of(test::build_pe(bad_signature)), 0.0f);

    // Both an empty image and a two-byte one must be refused before any header read runs past the
    // end.
    EXPECT_EQ(version_of({}), 0.0f);
    EXPECT_EQ(version_of({'M', 'Z'}), 0.0f);

    const std::vector<uint8_t> good = test::build_pe(test::PeOptions());
    const uint32_t r = test::PE_RESOURCE_FILE;
    struct Damage
    {
        const char *what;
        size_t at;
        uint32_t value;
    } damages[] = {
        {"no MZ", 0, 0x905A4C},
        {"PE header past the end", 0x3C, 0xFFFFFFF0},
        {"no PE signature", test::PE_HEADER, 0x4551},
        {"unknown optional header", test::PE_HEADER + 24, 0x10C},
        {"too few data directories", test::PE_HEADER + 24 + 92, 2},
        {"resource outside every section", test::PE_HEADER + 24 + 96 + 16, 0x5000},
        {"resource larger than its section", test::PE_HEADER + 24 + 96 + 20, 0x201},
        {"section data past the end of the file", test::PE_HEADER + 24 + 224 + 20, 0x300},
        {"no entries", r + 12, 0},
        {"no version type", r + 16, 17},
        {"type entry not a folder", r + 20, 0x20},
        {"type folder outside the tree", r + 20, 0x80000000 | 0x1FF8},
        {"no version name", r + 0x30, 2},
        {"data entry outside the tree", r + 0x54, 0x1FF4},
        {"language entry is a folder", r + 0x54, 0x80000060},
        {"data outside the section", r + 0x60, 0x1000 + 0x1F0},
        {"data size past the section", r + 0x64, 0x1000},
        {"no value", r + 0x70, 0},
        {"short value", r + 0x70, 92 | (51u << 16)},
        {"resource too short for the value", r + 0x70, 91 | (52u << 16)},
        {"key without end", r + 0x64, 30},
    };
    // The undamaged image must pass first, so that each 0 below comes from the one damaged field
    // alone.
    EXPECT_FLOAT_EQ(version_of(good), 1.023f);
    for (const Damage &d : damages)
    {
        // Each case starts from a fresh copy, so the damage never adds up from one case to the
        // next.
        std::vector<uint8_t> img = good;
        put32(img, d.at, d.value);
        EXPECT_EQ(version_of(img), 0.0f) << d.what;
    }
    // Cut anywhere before the end of the version fields, the image gives 0;
    // what lies behind them is not read.
    const size_t needed = r + 0x70 + 40 + 16;
    EXPECT_FLOAT_EQ(version_of(std::vector<uint8_t>(good.begin(), good.begin() + needed)), 1.023f);
    // Every third length is sampled, from 0 up to needed-1.
    for (size_t n = 0; n < needed; n += 3)
        EXPECT_EQ(version_of(std::vector<uint8_t>(good.begin(), good.begin() + n)), 0.0f) << n;
}
