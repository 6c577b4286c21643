// The output folder: which relative paths stay inside it, and its writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "OutputFolder.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Adds nothing to test::InTempDir. The relative paths these tests create, such as "o/p", depend on
// the folder that fixture sets up.
class OutputFolderTest : public test::InTempDir
{
};

} // namespace

TEST_F(OutputFolderTest, SafeRelativePaths)
{
    // One path with the verdict both checks must give and, for safe paths, the components
    // SplitRelative must yield in order.
    struct Case
    {
        std::string path;
        bool safe;
        std::vector<std::string> parts;
    };
    // Empty is safe with no parts. Either separator and doubled separators split, and a trailing
    // separator adds nothing. Dots, colons, percent signs or non-ASCII bytes inside a name pass.
    // Rejected are a leading separator, a drive-letter prefix, any "." or ".." component, a
    // newline, or an embedded NUL (kept by the explicit length 3).
    const Case cases[] = {
        {"", true, {}},
        {"a.txt", true, {"a.txt"}},
        {"a/b/c.txt", true, {"a", "b", "c.txt"}},
        {"a\\b//c.txt", true, {"a", "b", "c.txt"}},
        {"a/", true, {"a"}},
        {"..a/b..", true, {"..a", "b.."}},
        {"dir:x/y%z", true, {"dir:x", "y%z"}},
        {"\x82\xa0/x", true, {"\x82\xa0", "x"}},
        {"/abs", false, {}},
        {"\\abs", false, {}},
        {"C:/x", false, {}},
        {"c:x", false, {}},
        {"..", false, {}},
        {"a/../b", false, {}},
        {"a\\..\\b", false, {}},
        {"./a", false, {}},
        {"a/.", false, {}},
        {"a\nb", false, {}},
        {std::string("a\0b", 3), false, {}},
    };
    for (const Case &c : cases)
    {
        std::vector<std::string> parts;
        EXPECT_EQ(OutputFolder::SplitRelative(c.path, parts), c.safe) << c.path;
        EXPECT_EQ(OutputFolder::IsSafeRelative(c.path), c.safe) << c.path;
        // Parts are compared only for safe paths, since the test expects nothing of them after a
        // rejection.
        if (c.safe)
        {
            EXPECT_EQ(parts, c.parts) << c.path;
        }
    }
}

TEST_F(OutputFolderTest, WritesBelowAndReportsWhatItCannotWrite)
{
    // The test makes no folders itself, so the write at "a\\b.txt" must create everything down to
    // "o/p/a". FullPath turns the backslash into '/'.
    OutputFolder out("o/p");
    EXPECT_EQ(out.FullPath("a\\b.txt"), "o/p/a/b.txt");
    EXPECT_TRUE(out.WriteFile("a\\b.txt", "xy", 2));
    EXPECT_EQ(test::read_file("o/p/a/b.txt"), "xy");
    EXPECT_TRUE(out.MakeDir("d"));
    // Making a folder that already exists still counts as success.
    EXPECT_TRUE(out.MakeDir("d"));

    // "o/p/up" points at "o", so "up/x.txt" would land outside the root. The check for "o/x.txt"
    // below proves that nothing did.
    ASSERT_EQ(symlink("..", "o/p/up"), 0);
    for (const char *bad : {"up/x.txt", "../x.txt", "", "d/"})
    {
        CaptureStderr();
        EXPECT_FALSE(out.WriteFile(bad, "z", 1)) << bad;
        std::string err = GetCapturedStderr();
        // rfind at position 0 tests only that the message begins with this text and the full path.
        // Any further text on the line is ignored.
        EXPECT_EQ(err.rfind("Cannot open for overwrite/create, the file \"" + out.FullPath(bad) + "\"\n", 0), 0u)
            << bad << ": " << err;
    }
    EXPECT_FALSE(test::exists("o/x.txt"));

    CaptureStderr();
    // The fourth argument turns the message off while the write is still refused.
    EXPECT_FALSE(out.WriteFile("up/y.txt", "z", 1, false));
    EXPECT_EQ(GetCapturedStderr(), "");
}
