/*
 * Tests the file helpers in Utils, each inside a fresh temporary folder from test::InTempDir. They
 * cover existence, size and date queries, whole-file and ranged reads with and without printed
 * errors, and FileBelow, which reads a path below a base folder only when no link leads out of it.
 * They also cover writes, folder creation, removal and no-replace renames, chunked copies and
 * UTF-16 paths. Platform::Testing hooks make the next close fail or hide no-replace rename
 * support. Each test that sets such a hook sets it back at its end, so later tests see normal
 * behaviour.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "Utils.h"
#include "platform.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

class FileFunctions : public test::InTempDir
{
protected:

    // Uses stat, which follows links, so a link to a folder counts as a folder here.
    static bool is_dir(const std::string &p)
    {
        struct stat s;
        return stat(p.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
    }
};

} // namespace

TEST_F(FileFunctions, ExistenceTests)
{
    test::write_file("f.bin", "abc");
    mkdir("d", 0777);
    symlink("d", "link_to_d");

    EXPECT_TRUE(Utils::FileExists("f.bin"));
    // FileExists is true only for non-folders, so a folder gives false even though the name
    // exists.
    EXPECT_FALSE(Utils::FileExists("d"));
    EXPECT_FALSE(Utils::FileExists("missing"));
    EXPECT_TRUE(Utils::DirExists("d"));
    // A trailing '/' or '\' is accepted, and a link to a folder counts as a folder.
    EXPECT_TRUE(Utils::DirExists("d/"));
    EXPECT_TRUE(Utils::DirExists("d\\"));
    EXPECT_TRUE(Utils::DirExists("link_to_d"));
    EXPECT_FALSE(Utils::DirExists("f.bin"));
    EXPECT_FALSE(Utils::DirExists("missing"));

    EXPECT_EQ(Utils::GetFileSize("f.bin"), 3u);
    // A missing file gives all bits set, not 0, so an empty file stays distinct from a missing
    // one.
    EXPECT_EQ(Utils::GetFileSize("missing"), 0xFFFFFFFFFFFFFFFFULL);
}

TEST_F(FileFunctions, GetFileSizeIsTrue64Bit)
{
    // A sparse file of 5 GiB takes no disk space.
    FILE *f = fopen("big.bin", "wb");
    ASSERT_NE(f, nullptr);
    // ftruncate to 5 GiB checks that sizes above 4 GiB are not cut to 32 bits.
    ASSERT_EQ(ftruncate(fileno(f), 5LL << 30), 0);
    fclose(f);
    EXPECT_EQ(Utils::GetFileSize("big.bin"), 5ULL << 30);
}

TEST_F(FileFunctions, GetFileDate)
{
    test::write_file("f.bin", "x");
    // Null pointers for all three times are accepted, and the call only reports whether the file
    // exists.
    EXPECT_TRUE(Utils::GetFileDate("f.bin", nullptr, nullptr, nullptr));
    int64_t m = 0, c = 0, a = 0;
    EXPECT_TRUE(Utils::GetFileDate("f.bin", &m, &c, &a));
    // The times are only checked against a fixed lower bound, so any current clock passes.
    EXPECT_GT(m, 1600000000);
    EXPECT_GT(c, 1600000000);
    EXPECT_GT(a, 1600000000);
    EXPECT_FALSE(Utils::GetFileDate("missing", &m, nullptr, nullptr));
}

TEST_F(FileFunctions, ReadFileWholeAndEmpty)
{
    test::write_file("f.bin", std::string("a\0b", 3));
    test::write_file("empty.bin", "");

    // The size starts at 99 so that the test sees it overwritten, also with 0 for the empty file.
    uint64_t size = 99;
    uint8_t *buf = Utils::ReadFile("f.bin", &size, true);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string((char *)buf, 3), std::string("a\0b", 3));
    delete[] buf;

    size = 99;
    buf = Utils::ReadFile("empty.bin", &size, true);
    // An empty file still gives a non-null buffer, which the caller frees with delete[].
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 0u);
    delete[] buf;
}

TEST_F(FileFunctions, ReadFailuresAndTheirMessages)
{
    test::write_file("f.bin", "abcdef");
    mkdir("d", 0777);

    struct Case
    {
        const char *name;
        std::function<bool(bool show_error)> call;
        // Expected stderr when show_error is true. With it false, nothing at all may be printed.
        std::string message;   // with show_error true
    };
    uint64_t size = 77;
    std::string text = "keep";
    // ReadFile adds the system's error line, while ReadFileFrom and ReadTextFile print only the
    // short line. A read past the end and a size near 2^64 both end in the same read-failure
    // message.
    const std::vector<Case> cases = {
        {"ReadFile missing",
         [&](bool se) { return Utils::ReadFile("missing", &size, se) != nullptr; },
         "Cannot open file \"missing\" for reading.\nError given by the system: No such file or directory\n"},
        {"ReadFile folder",
         [&](bool se) { return Utils::ReadFile("d", &size, se) != nullptr; },
         "Cannot open file \"d\" for reading.\nError given by the system: Is a directory\n"},
        {"ReadFileFrom missing",
         [&](bool se) { return Utils::ReadFileFrom("missing", 0, 1, se) != nullptr; },
         "Cannot open file \"missing\" for reading.\n"},
        {"ReadFileFrom past end",
         [&](bool se) { return Utils::ReadFileFrom("f.bin", 4, 3, se) != nullptr; },
         "Read failure on file \"f.bin\"\n"},
        {"ReadFileFrom huge size",
         [&](bool se) { return Utils::ReadFileFrom("f.bin", 0, 0xFFFFFFFFFFFFFFF0ULL, se) != nullptr; },
         "Read failure on file \"f.bin\"\n"},
        {"ReadTextFile missing",
         [&](bool se) { return Utils::ReadTextFile("missing", text, se); },
         "Cannot open file \"missing\" for reading.\n"},
    };

    for (const Case &c : cases)
    {
        // Each failure runs twice, quiet and loud, so that show_error only changes the printing
        // and never the result.
        for (bool se : {false, true})
        {
            CaptureStderr();
            EXPECT_FALSE(c.call(se)) << c.name;
            std::string err = GetCapturedStderr();
            EXPECT_EQ(err, se ? c.message : std::string()) << c.name;
        }
    }
    // Failures leave the caller's values untouched.
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(text, "keep");
}

TEST_F(FileFunctions, FileBelowReadsNothingThroughALink)
{
    // A folder t, reached itself through a link, with plain files in
    // sub-folders and links to a folder and to files elsewhere and inside.
    test::write_file("elsewhere/secret.txt", "secret");
    // The embedded NUL shows the difference between Read, which keeps all 10 bytes, and ReadText,
    // which stops at the NUL.
    test::write_file("real/sub/deep/a.txt", std::string("plain\0rest", 10));
    test::write_file("real/b.txt", "b");
    // The base t is itself a link, and the cases show that it is still followed, unlike any link
    // below it.
    ASSERT_EQ(symlink("real", "t"), 0);
    ASSERT_EQ(symlink("../elsewhere", "real/leak"), 0);
    ASSERT_EQ(symlink("../../elsewhere", "real/sub/leak"), 0);
    ASSERT_EQ(symlink("../elsewhere/secret.txt", "real/secret.txt"), 0);
    ASSERT_EQ(symlink("b.txt", "real/alias.txt"), 0);
    ASSERT_EQ(symlink("missing", "real/broken.txt"), 0);

    const std::string SYSTEM = "Error given by the system: ";
    struct Case
    {
        const char *relative;
        bool inside;
        std::string bytes;      // what Read gives when it reads
        std::string message;    // what Read prints when it cannot
    } cases[] = {
        {"sub/deep/a.txt", true, std::string("plain\0rest", 10), ""},
        {"sub\\deep//a.txt", true, std::string("plain\0rest", 10), ""},
        {"b.txt", true, "b", ""},
        {"leak/secret.txt", false, "", ""},
        {"sub/leak/secret.txt", false, "", ""},
        {"leak/", false, "", ""},
        {"secret.txt", false, "", ""},
        {"alias.txt", false, "", ""},
        {"broken.txt", false, "", ""},
        {"../elsewhere/secret.txt", false, "", ""},
        {"/elsewhere/secret.txt", false, "", ""},
        {"missing.txt", true, "", "Cannot open file \"t/missing.txt\" for reading.\n" + SYSTEM +
                                      "No such file or directory\n"},
        {"sub", true, "", "Cannot open file \"t/sub\" for reading.\n" + SYSTEM + "Is a directory\n"},
        {"", true, "", "Cannot open file \"t/\" for reading.\n" + SYSTEM + "Is a directory\n"},
        {"b.txt/", true, "", "Cannot open file \"t/b.txt/\" for reading.\n" + SYSTEM + "Not a directory\n"},
    };
    for (const Case &c : cases)
    {
        // The check is made when the object is built, and the test asks it later through Inside.
        Utils::FileBelow file("t", c.relative);
        EXPECT_EQ(file.Inside(), c.inside) << c.relative;
        // Read is not tried for a path outside, so what Read would do there is not tested.
        if (!c.inside)
            continue;
        // The size starts at 77 so that a failed Read can be seen to leave it untouched.
        uint64_t size = 77;
        CaptureStderr();
        uint8_t *buf = file.Read(&size, true);
        EXPECT_EQ(GetCapturedStderr(), c.message) << c.relative;
        if (!c.message.empty())
        {
            EXPECT_EQ(buf, nullptr) << c.relative;
            EXPECT_EQ(size, 77u) << c.relative;
            continue;
        }
        ASSERT_NE(buf, nullptr) << c.relative;
        EXPECT_EQ(std::string((char *)buf, size), c.bytes) << c.relative;
        delete[] buf;
        // The text form stops at the first NUL, from the same open file.
        std::string text;
        EXPECT_TRUE(file.ReadText(text, true)) << c.relative;
        // Comparing with c_str() cuts the expected bytes at their first NUL, matching what
        // ReadText keeps.
        EXPECT_EQ(text, c.bytes.c_str()) << c.relative;
    }

    // The text form keeps ReadTextFile's short open message.
    Utils::FileBelow missing("t", "missing.asbasm");
    std::string text = "keep";
    CaptureStderr();
    EXPECT_FALSE(missing.ReadText(text, true));
    EXPECT_EQ(GetCapturedStderr(), "Cannot open file \"t/missing.asbasm\" for reading.\n");
    EXPECT_EQ(text, "keep");
}

TEST_F(FileFunctions, FileBelowReadsTheFileThatWasOpened)
{
    test::write_file("t/a.txt", "first");
    Utils::FileBelow file("t", "a.txt");
    ASSERT_TRUE(file.Inside());
    // Another file takes the name after the open: what was opened is read.
    ASSERT_EQ(rename("t/a.txt", "t/old.txt"), 0);
    test::write_file("t/a.txt", "second");
    uint64_t size = 0;
    uint8_t *buf = file.Read(&size, true);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::string((char *)buf, size), "first");
    delete[] buf;
}

TEST_F(FileFunctions, ReadFileFromReadsTheRange)
{
    test::write_file("f.bin", "0123456789");
    uint8_t *buf = Utils::ReadFileFrom("f.bin", 3, 4, true);
    ASSERT_NE(buf, nullptr);
    // Reads the 4 bytes from offset 3: "0123456789" gives "3456".
    EXPECT_EQ(std::string((char *)buf, 4), "3456");
    delete[] buf;
}

TEST_F(FileFunctions, ReadTextFileStopsAtNul)
{
    test::write_file("t.txt", std::string("ab\0cd", 5));
    test::write_file("u.txt", "line\r\n");
    std::string text;
    EXPECT_TRUE(Utils::ReadTextFile("t.txt", text, true));
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(Utils::ReadTextFile("u.txt", text, true));
    EXPECT_EQ(text, "line\r\n");
}

TEST_F(FileFunctions, WriteFileBool)
{
    // Writing 0 bytes still creates the file, with size 0.
    EXPECT_TRUE(Utils::WriteFileBool("empty.bin", "", 0, true, false));
    EXPECT_TRUE(test::exists("empty.bin"));
    EXPECT_EQ(Utils::GetFileSize("empty.bin"), 0u);

    // WriteFileST returns the count written (here 5); on an open failure it returns all bits set
    // instead.
    EXPECT_EQ(Utils::WriteFileST("w.bin", "hello", 5, true, false), 5u);
    EXPECT_EQ(test::read_file("w.bin"), "hello");
    // An existing file is truncated.
    EXPECT_TRUE(Utils::WriteFileBool("w.bin", "hi", 2, true, false));
    EXPECT_EQ(test::read_file("w.bin"), "hi");

    CaptureStderr();
    // The fourth argument switches the printed error, and the fifth creates missing folders.
    // Without the fifth, a missing folder fails.
    EXPECT_FALSE(Utils::WriteFileBool("no/such/dir/x.bin", "x", 1, true, false));
    EXPECT_EQ(GetCapturedStderr(),
              "Cannot open for overwrite/create, the file \"no/such/dir/x.bin\"\n"
              "Error given by the system: No such file or directory\n");
    EXPECT_EQ(Utils::WriteFileST("no/such/dir/x.bin", "x", 1, false, false), 0xFFFFFFFFFFFFFFFFULL);

    CaptureStderr();
    // With folder creation on, the missing folders no/such/dir are made and nothing is printed.
    EXPECT_TRUE(Utils::WriteFileBool("no/such/dir/x.bin", "xyz", 3, true, true));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(test::read_file("no/such/dir/x.bin"), "xyz");
}

TEST_F(FileFunctions, WriteFailureOnAFullDevice)
{
    if (!test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The write or the close fails: the data did not reach the file.
    CaptureStderr();
    EXPECT_FALSE(Utils::WriteFileBool("/dev/full", "abc", 3, true, false));
    // Only the start of the message is checked, since the system's reason is not fixed here.
    EXPECT_NE(GetCapturedStderr().find("Cannot open for overwrite/create, the file \"/dev/full\""),
              std::string::npos);
}

TEST_F(FileFunctions, EmptyFileWhoseCloseFailsIsNotWritten)
{
    // Makes only the next close fail, so the create and the empty write succeed, and the result
    // must still be false.
    Platform::Testing::FailNextCloses(1);
    CaptureStderr();
    EXPECT_FALSE(Utils::WriteFileBool("empty.bin", "", 0, true, false));
    EXPECT_EQ(GetCapturedStderr(),
              "Cannot open for overwrite/create, the file \"empty.bin\"\n"
              "Error given by the system: Input/output error\n");

    // The count of bytes written stays 0 for a failed close, as before.
    Platform::Testing::FailNextCloses(1);
    // A failed close makes WriteFileST give 0 rather than the all-bits-set open-failure value.
    EXPECT_EQ(Utils::WriteFileST("full.bin", "abc", 3, false, false), 0u);
    // Resets the hook so that later closes in other tests succeed.
    Platform::Testing::FailNextCloses(0);
}

TEST_F(FileFunctions, CreatePathCases)
{
    struct Case
    {
        std::string path;
        // When false, the last part is taken as a file name and is not created.
        bool last_is_dir;
        bool result;
        std::vector<std::string> dirs;     // folders that must exist afterwards
        std::vector<std::string> absent;   // paths that must not exist
    };
    // Backslashes and doubled separators split folders like '/'. A drive-letter path and a %NAME%
    // path are refused without creating their first folder.
    const std::vector<Case> cases = {
        {"a/b/c.bin", false, true, {"a", "a/b"}, {"a/b/c.bin"}},
        {"e/f/g.bin", true, true, {"e", "e/f", "e/f/g.bin"}, {}},
        {"h\\i\\j.bin", false, true, {"h", "h/i"}, {"h/i/j.bin"}},
        {"plain.bin", false, true, {}, {"plain.bin"}},
        {"k//l/m.bin", false, true, {"k", "k/l"}, {}},
        {"C:/x/y", false, false, {}, {"C:"}},
        {"%TEMP%/x/y", false, false, {}, {"%TEMP%"}},
    };
    for (const Case &c : cases)
    {
        // Each case runs in the same temporary folder, so folders made by earlier cases stay, and
        // the cases use distinct names.
        EXPECT_EQ(Utils::CreatePath(c.path, c.last_is_dir), c.result) << c.path;
        for (const std::string &d : c.dirs)
            EXPECT_TRUE(is_dir(d)) << c.path << ": " << d;
        for (const std::string &d : c.absent)
            EXPECT_FALSE(test::exists(d)) << c.path << ": " << d;
    }
    // "\" separates folders as "/" does, in every file function.
    EXPECT_TRUE(Utils::WriteFileBool("h\\i\\j.bin", "x", 1, true, false));
    EXPECT_EQ(test::read_file("h/i/j.bin"), "x");
    EXPECT_TRUE(Utils::FileExists("h\\i\\j.bin"));
}

TEST_F(FileFunctions, CreatePathFailsUnderAFile)
{
    test::write_file("file", "x");
    // A plain file where a folder must go makes both CreatePath and fopen_create_path fail, the
    // latter with nullptr.
    EXPECT_FALSE(Utils::CreatePath("file/sub/x.bin", false));
    EXPECT_EQ(Utils::fopen_create_path("file/sub/x.bin", "wb"), nullptr);
}

TEST_F(FileFunctions, FolderManagement)
{
    EXPECT_TRUE(Utils::Mkdir("d"));
    // Mkdir is true when the name already exists, even as a file, and false only when the parent
    // is missing.
    EXPECT_TRUE(Utils::Mkdir("d"));
    test::write_file("f", "x");
    EXPECT_TRUE(Utils::Mkdir("f"));   // the name exists, as a file
    EXPECT_FALSE(Utils::Mkdir("missing/d"));

    // Removing a missing file counts as success.
    EXPECT_TRUE(Utils::RemoveFile("missing"));
    EXPECT_TRUE(Utils::RemoveFile("f"));
    EXPECT_FALSE(test::exists("f"));

    test::write_file("d/inner", "x");
    // A folder with content is kept, and its file survives the refused call.
    EXPECT_FALSE(Utils::RemoveEmptyDir("d"));
    EXPECT_TRUE(test::exists("d/inner"));
    EXPECT_TRUE(Utils::RemoveFile("d/inner"));
    EXPECT_TRUE(Utils::RemoveEmptyDir("d"));
    EXPECT_FALSE(test::exists("d"));
    // A folder that is already gone also counts as removed.
    EXPECT_TRUE(Utils::RemoveEmptyDir("d"));
}

TEST_F(FileFunctions, RenameNeverReplaces)
{
    test::write_file("a", "A");
    test::write_file("b", "B");
    // An existing destination makes the rename fail, and the destination's content stays.
    EXPECT_FALSE(Utils::RenameFile("a", "b"));
    EXPECT_EQ(test::read_file("b"), "B");
    EXPECT_TRUE(Utils::RemoveFile("b"));
    EXPECT_TRUE(Utils::RenameFile("a", "b"));
    EXPECT_EQ(test::read_file("b"), "A");
    EXPECT_FALSE(test::exists("a"));
    EXPECT_FALSE(Utils::RenameFile("missing", "c"));
}

TEST_F(FileFunctions, RenameFallbackNeverReplaces)
{
    // Where the system has no no-replace rename, the fallback must still
    // refuse an existing destination and move the file otherwise.
    Platform::Testing::SetNoReplaceRenameUnsupported(true);
    test::write_file("a", "A");
    test::write_file("b", "B");
    EXPECT_FALSE(Utils::RenameFile("a", "b"));
    EXPECT_EQ(test::read_file("a"), "A");
    EXPECT_EQ(test::read_file("b"), "B");
    EXPECT_TRUE(Utils::RenameFile("a", "c"));
    EXPECT_FALSE(test::exists("a"));
    EXPECT_EQ(test::read_file("c"), "A");
    // A missing source fails without creating the destination.
    EXPECT_FALSE(Utils::RenameFile("missing", "d"));
    EXPECT_FALSE(test::exists("d"));
    Platform::Testing::SetNoReplaceRenameUnsupported(false);
}

TEST_F(FileFunctions, RemoveDirFullRemovesALinkGivenAsThePath)
{
    // Each form names the link, with zero, one or two trailing separators, and the loop rebuilds
    // the link each time. Only the link may go, never target's content.
    for (const char *given : {"w/link", "w/link/", "w/link//"})
    {
        test::write_file("target/precious.txt", "keep me");
        mkdir("w", 0777);
        ASSERT_EQ(symlink("../target", "w/link"), 0);

        EXPECT_TRUE(Utils::RemoveDirFull(given, false, false, false)) << given;
        EXPECT_EQ(test::read_file("target/precious.txt"), "keep me") << given;
        struct stat s;
        // lstat looks at the link itself, so a non-zero result means the link is gone, not only
        // its target.
        EXPECT_NE(lstat("w/link", &s), 0) << given;
    }

    // A real folder given with a trailing separator goes as before.
    test::write_file("gone/x", "x");
    EXPECT_TRUE(Utils::RemoveDirFull("gone/", false, false, false));
    EXPECT_FALSE(test::exists("gone"));
}

TEST_F(FileFunctions, RemoveDirFullDeletesTreeButNotLinkTargets)
{
    // A missing folder counts as removed.
    EXPECT_TRUE(Utils::RemoveDirFull("missing", false, false, false));

    test::write_file("keep/precious.txt", "keep me");
    test::write_file("out/a/b/c.bin", "x");
    test::write_file("out/top.bin", "y");
    mkdir("out/empty", 0777);
    ASSERT_EQ(symlink("../keep", "out/a/link_dir"), 0);
    ASSERT_EQ(symlink("../keep/precious.txt", "out/link_file"), 0);

    // The links inside out are removed as links, so keep/precious.txt, which both reach, survives.
    EXPECT_TRUE(Utils::RemoveDirFull("out", false, false, false));
    EXPECT_FALSE(test::exists("out"));
    EXPECT_EQ(test::read_file("keep/precious.txt"), "keep me");

    // A file is not a folder: nothing happens.
    EXPECT_TRUE(Utils::RemoveDirFull("keep/precious.txt", false, false, false));
    EXPECT_TRUE(test::exists("keep/precious.txt"));
}

TEST_F(FileFunctions, RemoveDirFullOfDeepTree)
{
    std::string p = "deep";
    // Builds a path 200 folders deep, so the removal must handle deep trees.
    for (int i = 0; i < 200; i++)
        p += "/d";
    ASSERT_TRUE(Utils::CreatePath(p, true));
    test::write_file(p + "/f", "x");
    // Uses the default arguments of RemoveDirFull.
    EXPECT_TRUE(Utils::RemoveDirFull("deep"));
    EXPECT_FALSE(test::exists("deep"));
}

TEST_F(FileFunctions, CopyFileInChunks)
{
    // 40 MiB with a pattern that shows a misplaced chunk.
    std::string data(40u << 20, 0);
    // The first byte of each 4 KiB block holds the block's index, cut to a char: the block at 8192
    // holds 2. A block copied to the wrong place then changes the content.
    for (size_t i = 0; i < data.size(); i += 4096)
        data[i] = (char)(i >> 12);
    test::write_file("src.bin", data);
    test::write_file("zero.bin", "");

    // The third argument creates the missing folder copies. Without it, the copy into no/dir below
    // fails.
    EXPECT_TRUE(Utils::DoCopyFile("src.bin", "copies/dst.bin", true));
    EXPECT_TRUE(test::read_file("copies/dst.bin") == data);
    EXPECT_TRUE(Utils::DoCopyFile("zero.bin", "zero_copy.bin", false));
    EXPECT_TRUE(test::exists("zero_copy.bin"));
    EXPECT_EQ(Utils::GetFileSize("zero_copy.bin"), 0u);

    // A missing source leaves no empty destination behind.
    EXPECT_FALSE(Utils::DoCopyFile("missing", "x.bin", false));
    EXPECT_FALSE(test::exists("x.bin"));
    EXPECT_FALSE(Utils::DoCopyFile("src.bin", "no/dir/x.bin", false));
}

TEST_F(FileFunctions, CopyOpenFilesFromCurrentPositions)
{
    test::write_file("src.bin", "0123456789");
    FILE *in = fopen("src.bin", "rb");
    FILE *out = fopen("dst.bin", "wb");
    ASSERT_TRUE(in && out);
    // The copy starts where each handle stands: the source at offset 2, and the destination after
    // the two bytes "ab".
    fseek(in, 2, SEEK_SET);
    fwrite("ab", 1, 2, out);
    // Copies "23456", leaving 3 bytes in the source.
    EXPECT_TRUE(Utils::DoCopyFile(in, out, 5));
    EXPECT_FALSE(Utils::DoCopyFile(in, out, 10));   // only 3 bytes remain
    fclose(in);
    fclose(out);
    // Only the first 7 bytes are checked, because the failing copy may have written part of the
    // last 3.
    EXPECT_EQ(test::read_file("dst.bin").substr(0, 7), "ab23456");
}

TEST_F(FileFunctions, SixteenBitPaths)
{
    const std::u16string dir16 = u"\u00e9t\u00e9";
    const std::u16string file16 = dir16 + u"/\u65e5\u672c.bin";
    // The last true creates the missing folder, named by UTF-16 code units, on disk.
    EXPECT_TRUE(Utils::WriteFileBool(file16, "abc", 3, true, true));
    EXPECT_TRUE(Utils::FileExists(file16));
    EXPECT_TRUE(Utils::DirExists(dir16));
    EXPECT_EQ(Utils::GetFileSize(file16), 3u);
    EXPECT_TRUE(Utils::GetFileDate(file16, nullptr, nullptr, nullptr));
    // The same file under its UTF-8 name.
    EXPECT_EQ(test::read_file("\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.bin"), "abc");

    CaptureStderr();
    // The printed path uses the UTF-8 form of the UTF-16 name.
    EXPECT_EQ(Utils::WriteFileST(u"missing/\u00e9.bin", "x", 1, true, false), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(GetCapturedStderr(),
              "Cannot open for overwrite/create, the file \"missing/\xc3\xa9.bin\"\n"
              "Error given by the system: No such file or directory\n");

    EXPECT_TRUE(Utils::CreatePath(u"x/y/z", true));
    EXPECT_TRUE(is_dir("x/y/z"));
    // The UTF-16 form of fopen_create_path also creates the folder p before opening.
    FILE *f = Utils::fopen_create_path(u"p/q.bin", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(test::exists("p/q.bin"));
}
