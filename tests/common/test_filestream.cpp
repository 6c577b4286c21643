/*
 * Tests FileStream, a stream over one open file whose mode string is given at construction and
 * used by LoadFromFile. The file f100.bin, holding 100 digits where byte k is '0' + k % 10, is
 * rewritten before each test, so any offset can be checked by its digit. The stream keeps its own
 * size and position, which Resize and SetRegion can narrow below the file's real extent. Reads,
 * writes, seeks, Save and SaveToFile all work inside that view. Seek takes 0, 1 or 2 as from the
 * start, the current position or the end. Failed calls leave the position where it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "FileStream.h"
#include "MemoryStream.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

std::string digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += (char)('0' + i % 10);
    return s;
}

// Exposes the open handle's position to check that it follows the stream.
class InspectFileStream : public FileStream
{
public:
    using FileStream::FileStream;
    // Reads the position of the protected FILE handle, to check that it matches Tell after turns
    // between reading and writing.
    int64_t HandlePos() const { return ftello(fp); }
};

class FileStreamTest : public test::InTempDir
{
protected:
    const std::string hundred = digits(100);

    void SetUp() override { test::write_file("f100.bin", hundred); }
};

} // namespace

TEST_F(FileStreamTest, WriteModeCreatesMissingFolders)
{
    FileStream s("wb");
    // In "wb" mode the missing folders a/b are created, and the new file starts with size 0.
    ASSERT_TRUE(s.LoadFromFile("a/b/new.bin"));
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_TRUE(s.Write("xyz", 3));
    EXPECT_EQ(s.GetSize(), 3u);
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(test::read_file("a/b/new.bin"), "xyz");
}

TEST_F(FileStreamTest, ReadModeBoundsAndFailedReadKeepsPosition)
{
    FileStream s("rb");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    EXPECT_EQ(s.GetSize(), 100u);
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_TRUE(s.Seek(100, 0));
    // Seeking to the size itself is allowed, but one byte past it fails and leaves the position at
    // 100.
    EXPECT_FALSE(s.Seek(101, 0));
    EXPECT_EQ(s.Tell(), 100u);
    ASSERT_TRUE(s.Seek(-10, 2));
    EXPECT_EQ(s.Tell(), 90u);

    ASSERT_TRUE(s.Seek(95, 0));
    char buf[16];
    // Reading 10 bytes from 95 would need 105 of 100, so the read fails and the position stays at
    // 95.
    EXPECT_FALSE(s.Read(buf, 10));
    EXPECT_EQ(s.Tell(), 95u);
    // Still usable at the old position.
    ASSERT_TRUE(s.Read(buf, 5));
    EXPECT_EQ(std::string(buf, 5), "56789");

    // A read-only file refuses writes and stays where it was.
    ASSERT_TRUE(s.Seek(10, 0));
    // In "rb" mode a write fails, and the next read still starts at 10.
    EXPECT_FALSE(s.Write("zz", 2));
    EXPECT_EQ(s.Tell(), 10u);
    ASSERT_TRUE(s.Read(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(test::read_file("f100.bin"), hundred);
}

TEST_F(FileStreamTest, UpdateModeExtendsAndAligns)
{
    FileStream s("r+b");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    ASSERT_TRUE(s.Seek(95, 0));
    // Writing 10 bytes at 95 runs past the end, so the size grows to 105.
    ASSERT_TRUE(s.Write("ABCDEFGHIJ", 10));
    EXPECT_EQ(s.GetSize(), 105u);
    EXPECT_EQ(s.Tell(), 105u);

    // Pads with zero bytes to the next multiple of 16: from 105 that is 112, so 7 NULs are added.
    ASSERT_TRUE(s.Align(16));
    EXPECT_EQ(s.Tell(), 112u);
    EXPECT_EQ(s.GetSize(), 112u);
    EXPECT_TRUE(s.Close());

    EXPECT_EQ(test::read_file("f100.bin"), hundred.substr(0, 95) + "ABCDEFGHIJ" + std::string(7, '\0'));
}

TEST_F(FileStreamTest, UpdateModeTurnsBetweenReadingAndWriting)
{
    test::write_file("rw.bin", "abcdefghij");
    InspectFileStream s("r+b");
    ASSERT_TRUE(s.LoadFromFile("rw.bin"));

    char buf[16];
    ASSERT_TRUE(s.Read(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "ab");
    // Positions: the read of "ab" ends at 2, "XY" overwrites 2..3, and the read gives "ef" from
    // 4..5. HandlePos 6 checks that the handle followed.
    ASSERT_TRUE(s.Write("XY", 2));      // read -> write
    ASSERT_TRUE(s.Read(buf, 2));        // write -> read
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(s.HandlePos(), 6);
    ASSERT_TRUE(s.Write("Z", 1));
    ASSERT_TRUE(s.Read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "hij");
    // After "Z" at 6 and reading "hij" to 10, writing at the end grows the file to 12.
    ASSERT_TRUE(s.Write("++", 2));      // read -> write at the end extends
    EXPECT_EQ(s.GetSize(), 12u);
    EXPECT_EQ(s.HandlePos(), 12);

    ASSERT_TRUE(s.Seek(0, 0));
    ASSERT_TRUE(s.Read(buf, 12));
    EXPECT_EQ(std::string(buf, 12), "abXYefZhij++");
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(test::read_file("rw.bin"), "abXYefZhij++");
}

TEST_F(FileStreamTest, SaveAndSaveToFileKeepThePosition)
{
    FileStream s("r+b");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    ASSERT_TRUE(s.Seek(37, 0));

    uint64_t size = 0;
    // Save returns a new[] copy of the whole stream and keeps the position at 37.
    uint8_t *buf = s.Save(&size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(std::string((char *)buf, 100), hundred);
    delete[] buf;
    EXPECT_EQ(s.Tell(), 37u);

    // The trailing true, true prints errors and creates the copies folder.
    ASSERT_TRUE(s.SaveToFile("copies/one.bin", true, true));
    EXPECT_EQ(test::read_file("copies/one.bin"), hundred);
    EXPECT_EQ(s.Tell(), 37u);

    // The next transfer continues at the remembered position.
    char c[3];
    ASSERT_TRUE(s.Read(c, 3));
    EXPECT_EQ(std::string(c, 3), "789");
    // The read of "789" covers 37..39, so "!" lands at 40.
    ASSERT_TRUE(s.Write("!", 1));
    ASSERT_TRUE(s.SaveToFile("copies/two.bin"));
    EXPECT_EQ(test::read_file("copies/two.bin"), hundred.substr(0, 40) + "!" + hundred.substr(41));

    // Only GetSize bytes are copied.
    ASSERT_TRUE(s.Resize(50));
    ASSERT_TRUE(s.SaveToFile("copies/half.bin"));
    EXPECT_EQ(test::read_file("copies/half.bin").size(), 50u);

    CaptureStderr();
    EXPECT_FALSE(s.SaveToFile("nofolder/x.bin", true, false));
    // Fails both for a missing folder and for a target that is a folder.
    EXPECT_FALSE(s.SaveToFile("copies", true, false));
    EXPECT_EQ(GetCapturedStderr(),
              "virtual bool FileStream::SaveToFile(const string&, bool, bool): Cannot open/create file \"nofolder/x.bin\"\n"
              "virtual bool FileStream::SaveToFile(const string&, bool, bool): Cannot open/create file \"copies\"\n");
    EXPECT_TRUE(s.Close());
}

TEST_F(FileStreamTest, ResizeChangesOnlyTheStreamSize)
{
    FileStream s("r+b");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    ASSERT_TRUE(s.Seek(80, 0));
    // Shrinking below the position moves the position down to the new end: 80 becomes 50.
    ASSERT_TRUE(s.Resize(50));
    EXPECT_EQ(s.GetSize(), 50u);
    EXPECT_EQ(s.Tell(), 50u);
    // Resize cannot grow the stream past the file's 100 bytes.
    EXPECT_FALSE(s.Resize(150));

    // Reads stay inside the stream's size.
    char buf[8];
    // At 50, the new end, nothing can be read, although the file has bytes there.
    EXPECT_FALSE(s.Read(buf, 1));
    ASSERT_TRUE(s.Seek(-2, 1));
    // Seek(-2, 1) from 50 lands at 48, whose bytes are "89".
    ASSERT_TRUE(s.Read(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_TRUE(s.Close());
    // Resize never cuts the file on disk.
    EXPECT_EQ(test::read_file("f100.bin"), hundred);

    // Writing at the clamped position goes there, not where the handle was.
    FileStream w("r+b");
    ASSERT_TRUE(w.LoadFromFile("f100.bin"));
    ASSERT_TRUE(w.Seek(0, 2));
    ASSERT_TRUE(w.Resize(10));
    ASSERT_TRUE(w.Write("#", 1));
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(test::read_file("f100.bin"), hundred.substr(0, 10) + "#" + hundred.substr(11));
}

TEST_F(FileStreamTest, RegionsCountFromTheirStart)
{
    FileStream s("rb");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    ASSERT_TRUE(s.Seek(50, 0));
    // The region's start is a file offset, so the earlier seek to 50 has no effect. Tell is then 0
    // inside the region.
    ASSERT_TRUE(s.SetRegion(13, 20));
    EXPECT_EQ(s.GetSize(), 20u);
    EXPECT_EQ(s.Tell(), 0u);

    char buf[32];
    ASSERT_TRUE(s.Read(buf, 4));
    // Region offset 0 is file byte 13, so 4 bytes read "3456".
    EXPECT_EQ(std::string(buf, 4), "3456");
    // From region offset 4, 17 bytes would reach 21 of 20, so the read fails.
    EXPECT_FALSE(s.Read(buf, 17));
    ASSERT_TRUE(s.Seek(-1, 2));
    ASSERT_TRUE(s.Read(buf, 1));
    EXPECT_EQ(buf[0], '2');   // byte 32 of the file
    EXPECT_FALSE(s.Seek(21, 0));

    uint64_t size = 0;
    uint8_t *saved = s.Save(&size);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(std::string((char *)saved, (size_t)size), hundred.substr(13, 20));
    delete[] saved;
    ASSERT_TRUE(s.SaveToFile("region.bin"));
    EXPECT_EQ(test::read_file("region.bin"), hundred.substr(13, 20));

    // A region ending past the file fails, as do start + size sums that would overflow.
    EXPECT_FALSE(s.SetRegion(90, 20));
    EXPECT_FALSE(s.SetRegion(UINT64_MAX, 2));
    EXPECT_FALSE(s.SetRegion(2, UINT64_MAX));
    // A full region (0, 100) gives the file's size back.
    EXPECT_TRUE(s.SetRegion(0, 100));
    EXPECT_EQ(s.GetSize(), 100u);
    // An empty region at the very end is accepted.
    EXPECT_TRUE(s.SetRegion(100, 0));
}

TEST_F(FileStreamTest, NoOpenFileMeansEveryOperationFails)
{
    test::write_file("folder/inner", "x");
    for (const char *mode : {"rb", "r+b"})
    {
        for (const char *path : {"missing.bin", "folder"})
        {
            FileStream s(mode);
            CaptureStderr();
            // Both a missing file and a folder fail, in both modes. The message starts with the
            // function's full signature.
            EXPECT_FALSE(s.LoadFromFile(path)) << mode << " " << path;
            EXPECT_EQ(GetCapturedStderr(), std::string("virtual bool FileStream::LoadFromFile(const string&, bool): "
                                                       "Cannot open file \"") + path + "\"\n");
            EXPECT_FALSE(s.IsOpen());
            EXPECT_EQ(s.GetSize(), 0u);

            char buf[4];
            uint64_t size = 0;
            EXPECT_FALSE(s.Read(buf, 1));
            EXPECT_FALSE(s.Write("x", 1));
            EXPECT_FALSE(s.Seek(0, 0));
            EXPECT_EQ(s.Save(&size), nullptr);
            EXPECT_FALSE(s.SaveToFile("never.bin"));
            EXPECT_FALSE(s.Reopen("rb"));
            // With no open file, every call fails except Close, which gives true.
            EXPECT_TRUE(s.Close());
        }
    }
    EXPECT_FALSE(test::exists("never.bin"));
    EXPECT_FALSE(test::exists("missing.bin"));

    CaptureStderr();
    FileStream quiet("rb");
    // The second argument false stops the message.
    EXPECT_FALSE(quiet.LoadFromFile("missing.bin", false));
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(FileStreamTest, ReopenChangesTheMode)
{
    FileStream s("rb");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    EXPECT_FALSE(s.Write("x", 1));
    // The new mode starts again at 0, while the size stays 100.
    ASSERT_TRUE(s.Reopen("r+b"));
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_EQ(s.GetSize(), 100u);
    ASSERT_TRUE(s.Write("x", 1));
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(test::read_file("f100.bin"), "x" + hundred.substr(1));
}

TEST_F(FileStreamTest, LoadingAnotherFileClosesTheFirst)
{
    test::write_file("other.bin", "other");
    FileStream s("r+b");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    ASSERT_TRUE(s.Seek(0, 2));
    ASSERT_TRUE(s.Write("tail", 4));
    // Loading other.bin must close f100.bin first, which writes out the buffered "tail".
    ASSERT_TRUE(s.LoadFromFile("other.bin"));
    EXPECT_EQ(s.GetSize(), 5u);
    EXPECT_EQ(test::read_file("f100.bin"), hundred + "tail");
}

TEST_F(FileStreamTest, FailedCloseIsReported)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";

    FileStream s("wb");
    ASSERT_TRUE(s.LoadFromFile("/dev/full"));
    // Small writes are only buffered; the failure shows when the data is flushed.
    EXPECT_TRUE(s.Write("abc", 3));
    EXPECT_FALSE(s.Close());
    EXPECT_FALSE(s.IsOpen());

    // A write larger than the buffer fails at once and keeps the position.
    FileStream big("wb");
    ASSERT_TRUE(big.LoadFromFile("/dev/full"));
    std::vector<uint8_t> data(1 << 20, 1);
    EXPECT_FALSE(big.Write(data.data(), data.size()));
    // The failed large write leaves both the position and the size at 0.
    EXPECT_EQ(big.Tell(), 0u);
    EXPECT_EQ(big.GetSize(), 0u);
    big.Reset();
}

TEST_F(FileStreamTest, SixtyFourBitOffsets)
{
    // A sparse file of 5 GiB takes no disk space.
    FILE *f = fopen("big.bin", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), 5LL << 30), 0);
    fclose(f);

    // The offset is above 4 GiB, so 32-bit positions would fail here.
    const uint64_t far = (4ULL << 30) + 7;
    FileStream s("r+b");
    ASSERT_TRUE(s.LoadFromFile("big.bin"));
    EXPECT_EQ(s.GetSize(), 5ULL << 30);
    ASSERT_TRUE(s.Seek((int64_t)far, 0));
    ASSERT_TRUE(s.Write("xyz", 3));
    EXPECT_EQ(s.Tell(), far + 3);
    ASSERT_TRUE(s.Seek(-3, 1));
    char buf[4] = {};
    ASSERT_TRUE(s.Read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "xyz");
    // The region starts one byte before "xyz". That byte is from the sparse part, so it reads as
    // NUL.
    ASSERT_TRUE(s.SetRegion(far - 1, 4));
    ASSERT_TRUE(s.Read(buf, 4));
    EXPECT_EQ(std::string(buf, 4), std::string("\0xyz", 4));
    EXPECT_TRUE(s.Close());

    f = fopen("big.bin", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, (off_t)far, SEEK_SET), 0);
    ASSERT_EQ(fread(buf, 1, 3, f), 3u);
    fclose(f);
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(FileStreamTest, RegionCopiesIntoMemoryStream)
{
    FileStream s("rb");
    ASSERT_TRUE(s.LoadFromFile("f100.bin"));
    ASSERT_TRUE(s.Seek(20, 0));
    MemoryStream m;
    // Copy reads 30 bytes from s's position 20, so s ends at 50 and m holds bytes 20..49.
    ASSERT_TRUE(m.Copy(&s, 30));
    EXPECT_EQ(s.Tell(), 50u);
    EXPECT_EQ(std::string((char *)m.GetMemory(false), 30), hundred.substr(20, 30));
    // Only 50 bytes are left in s, so asking for 51 fails and s stays at 50.
    EXPECT_FALSE(m.Copy(&s, 51));
    EXPECT_EQ(s.Tell(), 50u);
}
