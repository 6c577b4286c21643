// Throughput of the stream copies, the file copy, the digests and zlib over
// large members: streams_bench work_folder [MiB]; prints MiB/s per operation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileStream.h"
#include "MemoryStream.h"
#include "UtilsCrypto.h"
#include "UtilsFile.h"

namespace
{

// Wall time from t0 to now, in seconds, on the steady clock, so a change of the system clock
// during a run does not disturb a row.
double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char *what, uint64_t bytes, double secs)
{
    printf("%-40s %8.1f MiB in %6.3f s  %8.1f MiB/s\n", what, bytes / 1048576.0, secs,
           bytes / 1048576.0 / (secs > 0 ? secs : 1e-9));
}

// The fill changes every 4096 bytes, chosen by bit 12 of the index: bytes 0..4095 are i >> 12 (all
// 0), bytes 4096..8191 take bits 16..23 of the generator, bytes 8192..12287 are all 2, and so on.
// The seed is fixed, so every run writes the same bytes.
std::vector<uint8_t> make_data(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 1;
    for (size_t i = 0; i < n; i++)
    {
        // The generator steps on every index, also inside the run blocks, so each random block
        // draws from a later part of the sequence.
        x = x * 1103515245u + 12345u;
        // Half random, half runs: something between text and packed data.
        v[i] = (i & 0x1000) ? (uint8_t)(x >> 16) : (uint8_t)(i >> 12);
    }
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s work_folder [MiB]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    // The second argument is read as a decimal count of MiB; 256 when it is absent.
    const uint64_t mib = argc > 2 ? strtoull(argv[2], nullptr, 10) : 256;
    // Shifting by 20 turns MiB into bytes: 256 << 20 = 268435456.
    const uint64_t size = mib << 20;

    std::vector<uint8_t> data = make_data((size_t)size);
    std::string src_path = dir + "/src.bin", dst_path = dir + "/dst.bin";

    // src.bin is written first because every later file step reads it; dst.bin is written by each
    // copy and checked against src.bin near the end.
    auto t0 = std::chrono::steady_clock::now();
    if (!Utils::WriteFileBool(src_path, data.data(), size))
        return 1;
    report("WriteFileBool", size, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    if (!Utils::DoCopyFile(src_path, dst_path))
        return 1;
    report("Utils::DoCopyFile (file to file)", size, seconds_since(t0));

    {
        // Both files are opened before t0 is taken, so the open cost stays out of the copy time.
        FileStream in("rb"), out("wb");
        if (!in.LoadFromFile(src_path) || !out.LoadFromFile(dst_path))
            return 1;
        t0 = std::chrono::steady_clock::now();
        // Close is inside the timed step, so the final write-out is counted. The row is printed
        // before the result is checked; a failed copy still prints, then exits with 1.
        bool ok = out.Copy(&in, size) && out.Close();
        report("FileStream -> FileStream Copy", size, seconds_since(t0));
        if (!ok)
            return 1;
    }

    {
        FileStream in("rb");
        MemoryStream mem;
        if (!in.LoadFromFile(src_path))
            return 1;
        t0 = std::chrono::steady_clock::now();
        bool ok = mem.Copy(&in, size);
        report("FileStream -> MemoryStream Copy", size, seconds_since(t0));
        if (!ok)
            return 1;

        FileStream out("wb");
        // mem is rewound with Seek(0, 0) before it is read again as the copy source.
        if (!out.LoadFromFile(dst_path) || !mem.Seek(0, 0))
            return 1;
        t0 = std::chrono::steady_clock::now();
        ok = out.Copy(&mem, size) && out.Close();
        report("MemoryStream -> FileStream Copy", size, seconds_since(t0));
        if (!ok)
            return 1;

        MemoryStream mem2;
        // Rewinds mem again, since the previous copy read through it.
        mem.Seek(0, 0);
        uint8_t digest[20];
        t0 = std::chrono::steady_clock::now();
        // SHA-1 is computed while copying; both cipher slots are none with a null key of length 0,
        // so the row times copying plus hashing.
        ok = mem2.CopyEx(&mem, size, Stream::HASH_SHA1, digest, Stream::CIPHER_NONE, nullptr, 0,
                         Stream::CIPHER_NONE, nullptr, 0);
        report("MemoryStream CopyEx with SHA-1", size, seconds_since(t0));
        if (!ok)
            return 1;
    }

    // Caps the growth, zlib and AES rows at 64 MiB: the default 256 MiB gives 64 MiB, a 16 MiB run
    // gives 16 MiB.
    const uint64_t zsize = size < (64ULL << 20) ? size : (64ULL << 20);
    {
        // The buffer grows by a fixed step, so the cost of growth rises with
        // the square of the size; measured over at most 64 MiB.
        MemoryStream grow;
        t0 = std::chrono::steady_clock::now();
        // zsize is a whole number of MiB, so the 4 KiB blocks cover it exactly: 64 MiB is 16384
        // writes.
        for (uint64_t off = 0; off + 4096 <= zsize; off += 4096)
            grow.Write(data.data() + off, 4096);
        report("MemoryStream 4 KiB writes (growth)", zsize, seconds_since(t0));
    }

    // 20 bytes hold both the 16-byte MD5 and the 20-byte SHA-1 digest.
    uint8_t digest[20];
    t0 = std::chrono::steady_clock::now();
    Utils::Md5(data.data(), (uint32_t)size, digest);
    report("Utils::Md5", size, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    Utils::Sha1(data.data(), (uint32_t)size, digest);
    report("Utils::Sha1", size, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    // Reads src.bin from disk, so against the Utils::Md5 row it shows the cost of reading.
    if (!Utils::FileMd5(src_path, digest))
        return 1;
    report("Utils::FileMd5", size, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    // dst.bin was last written by the MemoryStream-to-FileStream copy; a mismatch exits with 1
    // after its row.
    bool same = Utils::CompareFiles(src_path, dst_path);
    report("Utils::CompareFiles", size, seconds_since(t0));
    if (!same)
        return 1;

    uint64_t csize = 0;
    t0 = std::chrono::steady_clock::now();
    // Compresses the first zsize bytes at level 9 into a new[] buffer and stores its length in
    // csize; the buffer is freed with delete[] after the round trip.
    uint8_t *comp = Utils::CompressZlib(data.data(), zsize, &csize, 9);
    report("Utils::CompressZlib level 9", zsize, seconds_since(t0));
    if (!comp)
        return 1;
    std::vector<uint8_t> back((size_t)zsize);
    // back_size goes in as the room in back and is expected to come out as the decompressed
    // length; it must equal zsize exactly.
    uint32_t back_size = (uint32_t)zsize;
    t0 = std::chrono::steady_clock::now();
    bool ok = Utils::UncompressZlib(back.data(), &back_size, comp, (uint32_t)csize, 15);
    report("Utils::UncompressZlib", zsize, seconds_since(t0));
    delete[] comp;
    if (!ok || back_size != zsize)
        return 1;

    // Takes zsize rounded down to whole 16-byte AES blocks, since ECB works block by block; 64 MiB
    // is already a multiple of 16.
    std::vector<uint8_t> aes(data.begin(), data.begin() + (size_t)(zsize & ~15ULL));
    // Only the first three key bytes are given; the other thirteen are zero.
    const uint8_t key[16] = {1, 2, 3};
    t0 = std::chrono::steady_clock::now();
    // Encrypts the copy in place.
    Utils::AesEcbEncrypt(aes.data(), aes.size(), key, 128);
    report("Utils::AesEcbEncrypt (128-bit)", aes.size(), seconds_since(t0));

    // Both work files are removed; the results are not checked.
    Utils::RemoveFile(src_path);
    Utils::RemoveFile(dst_path);
    return 0;
}
