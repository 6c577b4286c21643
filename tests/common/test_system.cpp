/*
 * Checks the Utils helpers that make temporary files and find the APPDATA folder, all run inside
 * the scratch folder of the test::InTempDir fixture. GetTempFileLocal and CreateTempFileIn must
 * create the file they name, so a returned name is already in use, and they report failure with an
 * empty string. GetTempFile follows TMPDIR and reports failure with "<NULL>" instead. The APPDATA
 * block sets the variable through test::ScopedEnv. The last part expects the variable to be absent
 * and checks that GetAppData prints and throws one and the same message.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <sys/stat.h>

#include "Utils.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Adds nothing to InTempDir; relative names such as "temp", "tmp" and "roaming" are made beside
// test::current_dir(), which the tests join to build absolute expectations.
class TempNames : public test::InTempDir
{
};

// The emptiness test matters: find_first_not_of on "" returns npos, so without it an empty stem
// would count as all digits.
bool only_digits(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

TEST_F(TempNames, GetTempFileLocalClaimsANewFile)
{
    // Both spellings of the extension must yield exactly one dot, so "bin" and ".bin" both end in
    // ".bin" and never in "..bin".
    for (const char *ext : {"bin", ".bin"})
    {
        std::string name = Utils::GetTempFileLocal(ext);
        ASSERT_TRUE(Utils::EndsWith(name, ".bin")) << name;
        EXPECT_FALSE(Utils::EndsWith(name, "..bin")) << name;
        // Dropping the four characters of ".bin" leaves the stem, which must be decimal digits
        // only; "123.bin" leaves "123".
        EXPECT_TRUE(only_digits(name.substr(0, name.size() - 4))) << name;
        // The name is taken: the file exists, empty.
        EXPECT_TRUE(Utils::FileExists(name));
        EXPECT_EQ(Utils::GetFileSize(name), 0u);
    }

    // With the second argument true the file is made under "temp/", and it must exist as well.
    std::string in_temp = Utils::GetTempFileLocal("dat", true);
    EXPECT_TRUE(Utils::BeginsWith(in_temp, "temp/")) << in_temp;
    EXPECT_TRUE(Utils::EndsWith(in_temp, ".dat")) << in_temp;
    EXPECT_TRUE(Utils::FileExists(in_temp));

    std::set<std::string> names;
    // Fifty calls in a row must give fifty different names, since any repeat would leave the set
    // smaller.
    for (int i = 0; i < 50; i++)
        names.insert(Utils::GetTempFileLocal("x"));
    EXPECT_EQ(names.size(), 50u);
}

TEST_F(TempNames, NoFileWhereNoneCanBeCreated)
{
    // "temp" is a file here, so no folder of that name can hold the new file.
    test::write_file("temp", "x");
    // Both helpers fail with an empty string here, and the file "temp" that blocks the folder must
    // keep its content "x".
    EXPECT_EQ(Utils::GetTempFileLocal("bin", true), "");
    EXPECT_EQ(Utils::CreateTempFileIn("missing/folder", ".x"), "");
    EXPECT_EQ(test::read_file("temp"), "x");
}

TEST_F(TempNames, GetTempFileIsInTheTemporaryFolder)
{
    test::ScopedEnv tmp("TMPDIR", test::current_dir() + "/tmp/");
    mkdir("tmp", 0777);
    std::string name = Utils::GetTempFile("abcdef", ".bin");
    std::string folder = test::current_dir() + "/tmp/abc";
    ASSERT_TRUE(Utils::BeginsWith(name, folder)) << name;
    ASSERT_TRUE(Utils::EndsWith(name, ".TMP.bin")) << name;
    // The part between the folder plus "abc" and the 8 characters of ".TMP.bin" is the counter:
    // one to four upper-case hex digits. Only the first three characters of "abcdef" appear in the
    // name.
    std::string digits = name.substr(folder.size(), name.size() - folder.size() - 8);
    EXPECT_FALSE(digits.empty());
    EXPECT_LE(digits.size(), 4u);
    EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
    EXPECT_TRUE(Utils::FileExists(name));

    test::ScopedEnv gone("TMPDIR", test::current_dir() + "/no_such_folder");
    // A TMPDIR naming a missing folder yields the text "<NULL>", unlike the empty string of
    // GetTempFileLocal.
    EXPECT_EQ(Utils::GetTempFile("abc", ""), "<NULL>");
}

TEST_F(TempNames, AppDataFolder)
{
    {
        test::ScopedEnv appdata("APPDATA", test::current_dir() + "/roaming//");
        test::write_file("roaming/tool/settings.ini", "x");
        // GetAppData returns the variable exactly as set, doubled slash included, while
        // GetAppDataPath joins with a single slash and turns backslashes into slashes.
        EXPECT_EQ(Utils::GetAppData(), test::current_dir() + "/roaming//");
        EXPECT_EQ(Utils::GetAppData16(), Utils::Utf8ToUcs2(test::current_dir() + "/roaming//"));
        EXPECT_TRUE(Utils::AppDataFileExists("tool/settings.ini"));
        EXPECT_TRUE(Utils::AppDataFileExists(u"tool/settings.ini"));
        EXPECT_FALSE(Utils::AppDataFileExists("tool/other.ini"));
        // "tool" exists as a folder because a file was written beneath it, yet AppDataFileExists
        // must report false for it.
        EXPECT_FALSE(Utils::AppDataFileExists("tool"));
        EXPECT_EQ(Utils::GetAppDataPath("tool\\settings.ini"), test::current_dir() + "/roaming/tool/settings.ini");
        EXPECT_EQ(Utils::GetAppDataPath(u"tool\\a.ini"), Utils::Utf8ToUcs2(test::current_dir() + "/roaming/tool/a.ini"));
    }

    test::ScopedEnv appdata("APPDATA", "", true);
    const char *message = "APPDATA doesn't exist in this system.\n";
    // Stderr is captured before the call so that the printed text can be compared with e.what();
    // both must equal the message.
    CaptureStderr();
    try
    {
        Utils::GetAppData();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(GetCapturedStderr(), message);
    EXPECT_THROW(Utils::GetAppData16(), std::runtime_error);
    EXPECT_THROW(Utils::AppDataFileExists("x"), std::runtime_error);
    EXPECT_THROW(Utils::GetAppDataPath(u"x"), std::runtime_error);
}
