/*
 * Checks the path-text helpers in both 8-bit and 16-bit forms: separator normalizing, joining and
 * swapping the file name. It also checks Utils::VisitDirectory, CountFiles and IsDirectoryEmpty.
 * Walks run through record, a plain callback that appends each visit to the Recorder passed as its
 * void pointer. It returns false on a chosen call so the walk stops. DirectoryWalk::walk wraps
 * this and returns the visits in the order made.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "UtilsPath.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

struct Visit
{
    std::string path;
    bool is_dir;
    bool operator==(const Visit &o) const { return path == o.path && is_dir == o.is_dir; }
};

// Lets gtest print each visit readably when a vector comparison fails.
std::ostream &operator<<(std::ostream &os, const Visit &v)
{
    return os << (v.is_dir ? "dir " : "file ") << v.path;
}

struct Recorder
{
    std::vector<Visit> seen;
    // The default never equals any count a walk reaches, so no call stops the walk.
    size_t stop_after = (size_t)-1;   // return false on this call (1-based)
};

// With stop_after 3, the first two calls return true and the third returns false.
bool record(const std::string &path, bool is_dir, void *param)
{
    Recorder *r = (Recorder *)param;
    r->seen.push_back({path, is_dir});
    return r->seen.size() != r->stop_after;
}

class DirectoryWalk : public test::InTempDir
{
protected:

    // t/f, t/g/h
    void make_small_tree()
    {
        test::write_file("t/f", "1");
        test::write_file("t/g/h", "2");
    }

    // Passes false for the last two flags, so a failed open prints nothing and yields false. The
    // tests below show these roles.
    std::vector<Visit> walk(const std::string &path, bool files, bool dirs, bool recursive,
                            bool *result = nullptr, size_t stop_after = (size_t)-1)
    {
        Recorder r;
        r.stop_after = stop_after;
        bool ok = Utils::VisitDirectory(path, files, dirs, recursive, record, &r, false, false);
        if (result)
            *result = ok;
        return r.seen;
    }
};

} // namespace

TEST(PathText, NormalizePath)
{
    // Both separators become '/' and runs collapse to one. "." and ".." stay as they are, and so
    // does a trailing separator.
    const std::pair<const char *, const char *> cases[] = {
        {"a\\b//c", "a/b/c"},
        {"a//", "a/"},
        {"//x", "/x"},
        {"", ""},
        {"\\\\server\\\\share", "/server/share"},
        {"a/./b/../c", "a/./b/../c"},
        {"Mixed\\/Case/", "Mixed/Case/"},
        {"/", "/"},
        {"\\", "/"},
        {"no_separator", "no_separator"},
    };
    for (auto &c : cases)
        EXPECT_EQ(Utils::NormalizePath(std::string(c.first)), c.second) << "input " << c.first;
}

TEST(PathText, WindowsPathOnlySwapsSlashes)
{
    // Each '/' becomes '\\' one for one. Doubled separators are not collapsed.
    EXPECT_EQ(Utils::WindowsPath(std::string("a/b//c\\d")), "a\\b\\\\c\\d");
    EXPECT_EQ(Utils::WindowsPath(std::string("")), "");
}

TEST(PathText, MakePathString)
{
    // dir and name are joined with exactly one '/', e.g. "out//deep" + "/x" gives "out/deep/x". An
    // empty dir yields the normalized name, and an empty name leaves the trailing '/'.
    const struct
    {
        const char *dir, *name, *expect;
    } cases[] = {
        {"", "x.bin", "x.bin"},
        {"", "a\\\\x.bin", "a/x.bin"},
        {"out/", "x.bin", "out/x.bin"},
        {"out\\", "x.bin", "out/x.bin"},
        {"out", "sub\\x.bin", "out/sub/x.bin"},
        {"out//deep", "/x", "out/deep/x"},
        {"out", "", "out/"},
    };
    for (auto &c : cases)
        EXPECT_EQ(Utils::MakePathString(c.dir, c.name), c.expect) << c.dir << " + " << c.name;
}

TEST(PathText, SamePath)
{
    // The part after the last separator is replaced: "a\\b\\c.txt" keeps "a/b/" and adds "d.txt".
    // A path without any separator gives the name alone.
    EXPECT_EQ(Utils::SamePath(std::string("a\\b\\c.txt"), std::string("d.txt")), "a/b/d.txt");
    EXPECT_EQ(Utils::SamePath(std::string("c.txt"), std::string("d.txt")), "d.txt");
    EXPECT_EQ(Utils::SamePath(std::string("dir/"), std::string("d.txt")), "dir/d.txt");
    // The name is taken unchanged.
    EXPECT_EQ(Utils::SamePath(std::string("a//b"), std::string("x\\\\y")), "a/x\\\\y");
}

TEST(PathText, SixteenBitTwinsBehaveAlike)
{
    EXPECT_EQ(Utils::NormalizePath(std::u16string(u"a\\b//c\u3042")), u"a/b/c\u3042");
    EXPECT_EQ(Utils::NormalizePath(std::u16string(u"")), u"");
    EXPECT_EQ(Utils::WindowsPath(std::u16string(u"a/b")), u"a\\b");
    EXPECT_EQ(Utils::SamePath(std::u16string(u"a\\b\\c.txt"), std::u16string(u"d.txt")), u"a/b/d.txt");
    EXPECT_EQ(Utils::SamePath(std::u16string(u"c.txt"), std::u16string(u"d.txt")), u"d.txt");
    // A unit whose low byte is '/' or '\\' is not a separator.
    EXPECT_EQ(Utils::NormalizePath(std::u16string(u"\u012F\u015C")), u"\u012F\u015C");
}

// 'f' sorts before 'g', and a folder is reported before its contents.
TEST_F(DirectoryWalk, RecursiveWalkIsDepthFirstInByteOrder)
{
    make_small_tree();
    std::vector<Visit> expect = {{"t/f", false}, {"t/g", true}, {"t/g/h", false}};
    bool ok = false;
    EXPECT_EQ(walk("t", true, true, true, &ok), expect);
    EXPECT_TRUE(ok);

    // A trailing separator or backslashes give the same entry paths.
    EXPECT_EQ(walk("t/", true, true, true), expect);
    EXPECT_EQ(walk("t\\", true, true, true), expect);
}

TEST_F(DirectoryWalk, EntriesSortedByTheirBytes)
{
    test::write_file("s/b", "");
    test::write_file("s/B", "");
    test::write_file("s/a/x", "");
    test::write_file("s/\xE3\x81\x82", "");
    test::write_file("s/_", "");
    // Order is by raw bytes, not case-folded: 'B' (0x42) < '_' (0x5F) < 'a' (0x61) < 'b'. The last
    // name starts with byte 0xE3, which is above every ASCII byte.
    std::vector<Visit> expect = {{"s/B", false}, {"s/_", false}, {"s/a", true}, {"s/a/x", false},
                                 {"s/b", false}, {"s/\xE3\x81\x82", false}};
    EXPECT_EQ(walk("s", true, true, true), expect);
}

TEST_F(DirectoryWalk, FlagCombinations)
{
    make_small_tree();
    test::write_file("t/g/k/deep", "3");

    EXPECT_EQ(walk("t", false, true, false), (std::vector<Visit>{{"t/g", true}}));
    EXPECT_EQ(walk("t", true, false, false), (std::vector<Visit>{{"t/f", false}}));
    // With folders unreported the walk still descends, so files in g and g/k appear.
    EXPECT_EQ(walk("t", true, false, true),
              (std::vector<Visit>{{"t/f", false}, {"t/g/h", false}, {"t/g/k/deep", false}}));
    EXPECT_EQ(walk("t", false, true, true), (std::vector<Visit>{{"t/g", true}, {"t/g/k", true}}));
}

TEST_F(DirectoryWalk, VisitorStopsTheWholeWalk)
{
    make_small_tree();
    test::write_file("t/z", "after");

    bool ok = true;
    // The first visit, t/f, returns false, so the walk ends at once and reports failure.
    EXPECT_EQ(walk("t", true, true, true, &ok, 1).size(), 1u);
    EXPECT_FALSE(ok);

    // Stopped inside the sub-folder: nothing of the parent follows.
    ok = true;
    // The visits are t/f, t/g and t/g/h. The third stops the walk, so t/z is never seen.
    std::vector<Visit> seen = walk("t", true, true, true, &ok, 3);
    EXPECT_FALSE(ok);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back().path, "t/g/h");

    // A visitor that only ever sees the sub-folder's file stops there too.
    ok = true;
    seen = walk("t/g", true, false, true, &ok, 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DirectoryWalk, MissingFolderGivesCallersResultSilently)
{
    Recorder r;
    CaptureStderr();
    EXPECT_FALSE(Utils::VisitDirectory("missing", true, true, true, record, &r, false, false));
    // For a missing folder the last argument becomes the result, and nothing is printed either
    // way.
    EXPECT_TRUE(Utils::VisitDirectory("missing", true, true, true, record, &r, false, true));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(r.seen.empty());

    test::write_file("plain", "x");
    // A plain file where a folder is expected fails.
    EXPECT_FALSE(Utils::VisitDirectory("plain", true, true, true, record, &r, false, false));
}

TEST_F(DirectoryWalk, UnopenableFolderMessageUnderShowError)
{
    // The pattern shows the path as given, only with "\\" for "/".
    const std::pair<const char *, const char *> cases[] = {
        {"no/such", "no\\such\\*"},
        {"no//such/", "no\\\\such\\*"},
        {"no\\such\\", "no\\such\\*"},
    };
    // Each '/' becomes '\\' and "\\*" is appended after exactly one separator. A doubled separator
    // in the middle survives.
    for (auto &c : cases)
    {
        Recorder r;
        CaptureStderr();
        EXPECT_FALSE(Utils::VisitDirectory(c.first, true, true, true, record, &r, true, false));
        EXPECT_EQ(GetCapturedStderr(),
                  std::string("bool Utils::VisitDirectory(const string&, bool, bool, bool, bool (*)(const string&, "
                              "bool, void*), void*, bool, bool): FindFirstFileExA failed on \"") +
                      c.second + "\". Windows error=0x2\n")
            << c.first;
    }
}

TEST_F(DirectoryWalk, SymlinkedFolderIsListedButNeverEntered)
{
    make_small_tree();
    test::write_file("outside/secret", "s");
    ASSERT_EQ(symlink("../outside", "t/link"), 0);
    ASSERT_EQ(symlink("f", "t/file_link"), 0);
    ASSERT_EQ(symlink("missing", "t/broken"), 0);
    // A link back up would loop forever if it were followed.
    ASSERT_EQ(symlink("..", "t/g/up"), 0);

    // Links to folders, even one pointing upward, are listed as folders but not entered. The file
    // link and the dangling link are listed as files.
    std::vector<Visit> expect = {{"t/broken", false}, {"t/f", false},    {"t/file_link", false}, {"t/g", true},
                                 {"t/g/h", false},    {"t/g/up", true},  {"t/link", true}};
    EXPECT_EQ(walk("t", true, true, true), expect);
    // The four are t/broken, t/f, t/file_link and t/g/h. Nothing under "outside" counts.
    EXPECT_EQ(Utils::CountFiles("t", true), 4u);

    // A listing of one folder's folders (how translations are found) shows
    // the linked folder among the real ones.
    EXPECT_EQ(walk("t", false, true, false), (std::vector<Visit>{{"t/g", true}, {"t/link", true}}));
}

TEST_F(DirectoryWalk, CurrentFolderGivesBareNames)
{
    test::write_file("only", "x");
    // An empty path walks the current folder with no prefix on names.
    EXPECT_EQ(walk("", true, true, false), (std::vector<Visit>{{"only", false}}));
}

TEST_F(DirectoryWalk, DeepTreeIsWalkedWithoutRecursion)
{
    // Deep enough that a frame per level would be noticeable, within PATH_MAX.
    std::string p = "d";
    // Builds "d" followed by 1000 "/d" components, 1001 levels in all.
    for (int i = 0; i < 1000; i++)
        p += "/d";
    test::write_file(p + "/leaf", "x");
    // Only files are asked for, so the one leaf is the only visit.
    std::vector<Visit> seen = walk("d", true, false, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, p + "/leaf");
}

TEST_F(DirectoryWalk, CountFilesAndIsDirectoryEmpty)
{
    make_small_tree();
    // Non-recursively only t/f counts. Recursively t/g/h is added, and a missing folder counts 0.
    EXPECT_EQ(Utils::CountFiles("t", false), 1u);
    EXPECT_EQ(Utils::CountFiles("t", true), 2u);
    EXPECT_EQ(Utils::CountFiles("missing", true), 0u);

    test::write_file("e/sub/.keep", "");
    // Unlinking the only file leaves e/sub as an empty folder.
    ASSERT_EQ(unlink("e/sub/.keep"), 0);
    // Recursively, a tree holding only empty folders is empty. Non-recursively, the subfolder
    // itself counts as content.
    EXPECT_TRUE(Utils::IsDirectoryEmpty("e", true));
    EXPECT_FALSE(Utils::IsDirectoryEmpty("e", false));
    EXPECT_TRUE(Utils::IsDirectoryEmpty("e/sub", false));
    EXPECT_FALSE(Utils::IsDirectoryEmpty("t", true));
    EXPECT_FALSE(Utils::IsDirectoryEmpty("t", false));
    // A missing folder is never reported empty.
    EXPECT_FALSE(Utils::IsDirectoryEmpty("missing", false));
    EXPECT_FALSE(Utils::IsDirectoryEmpty("missing", true));
}
