/*
 * Checks the registry emulation in Utils, which keeps values in one store file per root, named
 * after the root, under translation_tool in the configuration folder. The Registry fixture runs
 * each test in a temporary directory and points XDG_CONFIG_HOME at its config subfolder, so
 * store_file can name a store by a relative path. Values normally go in through
 * SetRegistryValueBinary. write_store instead serializes a prepared list with WriteRegistryStore
 * and saves it where the getters look, which lets a test plant string values and oversized ones.
 * The last test drives WriteRegistryStore and ReadRegistryStore directly on memory streams to
 * check that altered or truncated images are refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MemoryStream.h"
#include "Utils.h"
#include "test_util.h"

namespace
{

class Registry : public test::InTempDir
{
protected:
    void SetUp() override
    {
        // The folder must be absolute, because ConfigurationFolderFallsBackToHome shows that a
        // relative XDG_CONFIG_HOME is ignored. The variable is held by the fixture so it stays set
        // for the whole test.
        config.reset(new test::ScopedEnv("XDG_CONFIG_HOME", test::current_dir() + "/config"));
    }

    std::string store_file(const char *root = "HKEY_CURRENT_USER")
    {
        // The path is relative to the working directory, which is where current_dir pointed the
        // configuration folder. For the default root this gives
        // config/translation_tool/HKEY_CURRENT_USER.
        return "config/translation_tool/" + std::string(root);
    }

    void write_store(const std::vector<Utils::RegistryValue> &values)
    {
        MemoryStream ms;
        // An ASSERT in this void helper returns only from the helper, so the calling test carries
        // on after a failure here.
        ASSERT_TRUE(Utils::WriteRegistryStore(&ms, values));
        // CreatePath runs on the store path before saving so that the folders of a fresh directory
        // exist when SaveToFile writes the file.
        ASSERT_TRUE(Utils::CreatePath(store_file(), false));
        ASSERT_TRUE(ms.SaveToFile(store_file(), true));
    }

    std::unique_ptr<test::ScopedEnv> config;
};

// The eight bytes all differ, so a short, long or offset copy such as EIGHT + 4 shows up as a
// mismatch.
const uint8_t EIGHT[8] = {1, 2, 3, 4, 5, 6, 7, 8};

} // namespace

TEST_F(Registry, BinaryRoundTripAndSizeRules)
{
    // The first write creates the store file for the root.
    ASSERT_TRUE(Utils::SetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", EIGHT, 8));
    EXPECT_TRUE(test::exists(store_file()));

    uint8_t out[16];
    // Filling with 0xEE before an 8-byte read makes any overrun visible in out[8].
    memset(out, 0xEE, sizeof(out));
    ASSERT_TRUE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 8));
    EXPECT_EQ(memcmp(out, EIGHT, 8), 0);
    EXPECT_EQ(out[8], 0xEE);

    // Forward slashes and other letter case address the same value.
    memset(out, 0, sizeof(out));
    EXPECT_TRUE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "software/TOOL/data", out, 8));
    EXPECT_EQ(memcmp(out, EIGHT, 8), 0);

    // Exactly the stored size, and nothing is copied otherwise.
    memset(out, 0xEE, sizeof(out));
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 4));
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 16));
    EXPECT_EQ(out[0], 0xEE);

    // Missing value, key and root; the roots are separate stores.
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Other", out, 8));
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Else\\Data", out, 8));
    // HKEY_LOCAL_MACHINE has its own store, which does not exist yet, so the value set under
    // HKEY_CURRENT_USER is not found there.
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_LOCAL_MACHINE, "Software\\Tool\\Data", out, 8));
    // A handle that is no known root is refused for reading and for writing alike.
    EXPECT_FALSE(Utils::GetRegistryValueBinary(0x1234, "Software\\Tool\\Data", out, 8));
    EXPECT_FALSE(Utils::SetRegistryValueBinary(0x1234, "Software\\Tool\\Data", EIGHT, 8));

    // A new value replaces the old one, in whatever size.
    ASSERT_TRUE(Utils::SetRegistryValueBinary(HKEY_CURRENT_USER, "SOFTWARE/tool/DATA", EIGHT + 4, 4));
    // After the 4-byte replacement, the old 8-byte size no longer matches.
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 8));
    ASSERT_TRUE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 4));
    EXPECT_EQ(memcmp(out, EIGHT + 4, 4), 0);

    // An empty value.
    ASSERT_TRUE(Utils::SetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Empty", nullptr, 0));
    EXPECT_TRUE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Empty", out, 0));

    // Only the store itself is left in its folder.
    std::vector<std::string> files;
    // The lambda gets the list back through the void* parameter and records each path it is
    // handed.
    Utils::VisitDirectory("config/translation_tool", true, false, false,
                          [](const std::string &p, bool, void *param) {
                              ((std::vector<std::string> *)param)->push_back(p);
                              return true;
                          },
                          &files);
    // Several writes have run by this point, so this shows they leave no other file beside the
    // store.
    EXPECT_EQ(files, std::vector<std::string>{"config/translation_tool/HKEY_CURRENT_USER"});
}

TEST_F(Registry, DefaultValueAndPathsWithoutSeparator)
{
    // A path ending in a separator has an empty value name, which addresses the key's default
    // value.
    ASSERT_TRUE(Utils::SetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\", EIGHT, 2));
    uint8_t out[8] = {};
    EXPECT_TRUE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software/Tool/", out, 2));
    // The default value is distinct from named values. Without the trailing separator, the last
    // part is read as a value name under Software, so neither of these reads finds it.
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 2));
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool", out, 2));

    // A path with no separator at all names no key and value pair, so it is refused before any
    // store file is created, as the next check shows.
    EXPECT_FALSE(Utils::SetRegistryValueBinary(HKEY_USERS, "NoSeparator", EIGHT, 8));
    EXPECT_FALSE(test::exists(store_file("HKEY_USERS")));
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_USERS, "NoSeparator", out, 8));
}

TEST_F(Registry, StringValues)
{
    // A 256-byte value is read back as 255 characters with the final y dropped, while 257 bytes
    // are refused. The stored a, b, NUL, c, d comes back as ab, so the result ends at the first
    // NUL.
    std::string long_text(256, 'x');
    long_text[255] = 'y';
    write_store({
        {REG_SZ, "Software\\Tool", "Name", "hello"},
        {REG_SZ, "Software\\Tool", "WithNul", std::string("ab\0cd", 5)},
        {REG_SZ, "Software\\Tool", "Full", long_text},
        {REG_SZ, "Software\\Tool", "TooLong", std::string(257, 'x')},
        {REG_BINARY, "Software\\Tool", "Bytes", "text"},
    });
    std::string s = "untouched";
    // A non-string type, an oversized value and a missing value all fail without touching s.
    EXPECT_FALSE(Utils::GetRegistryValueString(HKEY_CURRENT_USER, "Software\\Tool\\Bytes", s));
    EXPECT_FALSE(Utils::GetRegistryValueString(HKEY_CURRENT_USER, "Software\\Tool\\TooLong", s));
    EXPECT_FALSE(Utils::GetRegistryValueString(HKEY_CURRENT_USER, "Software\\Tool\\Missing", s));
    EXPECT_EQ(s, "untouched");
    ASSERT_TRUE(Utils::GetRegistryValueString(HKEY_CURRENT_USER, "Software\\Tool\\Name", s));
    EXPECT_EQ(s, "hello");
    ASSERT_TRUE(Utils::GetRegistryValueString(HKEY_CURRENT_USER, "Software\\Tool\\WithNul", s));
    EXPECT_EQ(s, "ab");
    ASSERT_TRUE(Utils::GetRegistryValueString(HKEY_CURRENT_USER, "Software\\Tool\\Full", s));
    EXPECT_EQ(s, std::string(255, 'x'));

    // The binary reader takes a value of any type.
    char out[5];
    // Because of the exact-size rule, this shows that the stored string hello is five bytes with
    // no terminator.
    EXPECT_TRUE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Name", out, 5));
    EXPECT_EQ(std::string(out, 5), "hello");
}

TEST_F(Registry, DamagedStoreIsNeitherReadNorOverwritten)
{
    // The eight-byte magic is followed by bytes that cannot be parsed.
    test::write_file(store_file(), "TTREGST1\x05garbage");
    uint8_t out[8];
    EXPECT_FALSE(Utils::GetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", out, 8));
    // The setter reads the existing store first and refuses to replace one it cannot read, so the
    // file stays byte for byte as it was written.
    EXPECT_FALSE(Utils::SetRegistryValueBinary(HKEY_CURRENT_USER, "Software\\Tool\\Data", EIGHT, 8));
    EXPECT_EQ(test::read_file(store_file()), "TTREGST1\x05garbage");
}

TEST_F(Registry, ConfigurationFolderFallsBackToHome)
{
    // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used instead, and nothing is made
    // under the relative path.
    test::ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    test::ScopedEnv home("HOME", test::current_dir() + "/home");
    ASSERT_TRUE(Utils::SetRegistryValueBinary(HKEY_CURRENT_USER, "K\\V", EIGHT, 1));
    EXPECT_TRUE(test::exists("home/.config/translation_tool/HKEY_CURRENT_USER"));
    EXPECT_FALSE(test::exists("relative"));
}

TEST(RegistryStore, DamagedImagesAreRefused)
{
    MemoryStream good;
    // The second value has an empty key, name and data, so empty fields go through the format too.
    ASSERT_TRUE(Utils::WriteRegistryStore(&good, {{REG_BINARY, "k", "n", "data"}, {REG_SZ, "", "", ""}}));
    uint64_t size = 0;
    // Save hands back a new[] buffer, which the caller frees with delete[].
    uint8_t *raw = good.Save(&size);
    std::string image((const char *)raw, (size_t)size);
    delete[] raw;

    // Parses a byte image through a MemoryStream loaded from it.
    auto read = [](const std::string &bytes, std::vector<Utils::RegistryValue> &values) {
        MemoryStream ms;
        ms.Load((const uint8_t *)bytes.data(), bytes.size());
        return Utils::ReadRegistryStore(&ms, values);
    };
    std::vector<Utils::RegistryValue> values;
    ASSERT_TRUE(read(image, values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].key, "k");
    EXPECT_EQ(values[0].name, "n");
    EXPECT_EQ(values[0].data, "data");
    EXPECT_EQ(values[1].type, REG_SZ);

    // Each shorter prefix of the good image fails. Each time, values (which held two entries from
    // the good read) is left empty, so a failed parse clears the output.
    for (size_t n = 0; n < image.size(); n++)
    {
        EXPECT_FALSE(read(image.substr(0, n), values)) << n;
        EXPECT_TRUE(values.empty());
    }
    // A single byte after the last value is refused, so the reader must use up the whole input.
    EXPECT_FALSE(read(image + "x", values));
    std::string wrong_magic = image;
    // Index 7 is the last of the eight magic bytes.
    wrong_magic[7] = '2';
    EXPECT_FALSE(read(wrong_magic, values));
    std::string huge_count = image;
    // Bytes 8 to 11 follow the magic and hold the value count. Setting all four to 0xFF claims far
    // more values than the image holds.
    huge_count[8] = huge_count[9] = huge_count[10] = huge_count[11] = '\xFF';
    EXPECT_FALSE(read(huge_count, values));
    // The first key length starts after the 12-byte header and the first value's 4-byte leading
    // field. Raising its byte at offset 19 to 0x7F claims a key longer than the image.
    std::string huge_length = image;
    huge_length[12 + 4 + 3] = '\x7F';   // the first key length
    EXPECT_FALSE(read(huge_length, values));
}
