// Lays out package archives byte by byte for tests and benchmarks, so that
// intact and damaged archives of any shape can be made without game files.
//
// Two levels:
// - ApkLayout describes the tables directly (entries, name indices, child
//   ranges, sub-archive records), so a test can make any table it likes,
//   including inconsistent ones;
// - ApkTree builds a consistent layout from member paths.
// write_apk turns a layout into the archive's bytes and reports where every
// chunk and record landed, so tests can damage exactly one field.
#ifndef APK_WRITER_H
#define APK_WRITER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test
{

struct ApkLayoutEntry
{
    uint32_t attributes = 0;        // 0 stored, 0x200 compressed, 1 directory
    uint32_t name_idx = 0;          // index into ApkLayout::names
    uint32_t pack_idx = 0;
    uint32_t first_child = 0;       // directories
    uint32_t child_count = 0;
    std::string data;               // members: the stored bytes (the zlib stream when compressed)
    uint64_t size = 0;              // members: uncompressed size as recorded
};

struct ApkLayoutSubMember
{
    uint32_t name_idx = 0;          // index into the sub-archive's names
    uint32_t flags = 2;
    std::string data;               // stored bytes
    uint64_t size = 0;              // recorded uncompressed size
    bool compressed = false;        // records compressed_size = data.size() when true
};

struct ApkLayoutSub
{
    uint32_t name_idx = 0;          // index into the main names
    uint32_t pack_idx = 0;
    std::vector<std::string> names; // full member paths
    std::vector<ApkLayoutSubMember> members;
};

struct ApkLayout
{
    uint32_t header_tag = 0x01020304;
    uint8_t header_ident[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    std::vector<std::string> names;
    std::vector<ApkLayoutEntry> entries;
    std::vector<ApkLayoutSub> subs;
};

// Where write_apk put things (absolute offsets in the archive).
struct ApkImageInfo
{
    uint64_t toc_pos = 0;                       // PACKTOC chunk
    std::vector<uint64_t> toc_records;          // one per entry
    uint64_t fsls_pos = 0;                      // PACKFSLS chunk
    std::vector<uint64_t> fsls_records;         // one per sub-archive
    uint64_t strt_pos = 0;                      // main GENESTRT chunk
    std::vector<uint64_t> member_data;          // data position per entry (0 for directories)
    std::vector<uint64_t> sub_start;            // per sub-archive
    std::vector<uint64_t> sub_length;
    std::vector<uint64_t> sub_strt_pos;         // per sub-archive: its GENESTRT chunk
    std::vector<std::vector<uint64_t>> sub_records;   // per sub-archive: FSHD record positions
    std::vector<std::vector<uint64_t>> sub_data;      // per sub-archive: absolute data positions
    uint64_t total_size = 0;
};

// Receives the archive's bytes in file order.
typedef std::function<void(const void *data, size_t size)> ByteSink;

// Lays the archive out in the written order: ENDILTLE at 0, PACKHEDR at 16,
// PACKTOC at 64 with its records, PACKFSLS with its records, the main
// GENESTRT and GENEEOF, member data each at a multiple of 512, sub-archives
// each at a multiple of 2048. Sub-archive digests are MD5 of their bytes.
void write_apk(const ApkLayout &layout, const ByteSink &sink, ApkImageInfo *info = nullptr);
std::string build_apk(const ApkLayout &layout, ApkImageInfo *info = nullptr);

// Reads an archive image back into a layout, independently of the program's
// loader, and checks that it is laid out exactly in the written order:
// every chunk where the one before it ends (padded to 16), member data at
// multiples of 512 in table order from the end of the tables, sub-archives
// at multiples of 2048 after them, their member data at multiples of 16,
// data_start, data_area, every chunk size, the sub-archives' lengths and
// digests, and nothing after the end. Entries and sub-archive members get
// their stored bytes as data. False with the first deviation in *why.
bool read_apk(const std::string &image, ApkLayout *layout, std::string *why, ApkImageInfo *info = nullptr);


// The GENESTRT and GENEEOF chunks of a list as they stand at an absolute
// position (a multiple of 16): each string's offset points at its own copy.
std::string names_table(const std::vector<std::string> &list, uint64_t position);

// A zlib stream of the bytes (window bits 15).
std::string zlib_compress(const std::string &data, int level = 9);

// Little-endian field patches on an archive image.
void put32(std::string &image, uint64_t pos, uint32_t value);
void put64(std::string &image, uint64_t pos, uint64_t value);
uint32_t get32(const std::string &image, uint64_t pos);
uint64_t get64(const std::string &image, uint64_t pos);

// Builds a consistent layout from member paths: directories are made from
// the "/"-separated path components, every directory's children are
// consecutive, the root is entry 0.
class ApkTree
{
public:
    ApkTree();
    ~ApkTree();
    ApkTree(ApkTree &&other) noexcept;

    void set_root_name(const std::string &name);
    // A member of the archive's own table; "a/b/c.txt" makes directories a and a/b.
    void add_file(const std::string &path, const std::string &content, bool compressed = false,
                  uint32_t pack_idx = 0);
    // An empty directory.
    void add_dir(const std::string &path);
    // A member of the sub-archive with the given name (made on first use).
    void add_sub_file(const std::string &sub, const std::string &path, const std::string &content,
                      bool compressed = false);
    void add_sub(const std::string &sub, uint32_t pack_idx = 0);

    ApkLayout layout() const;

private:
    struct Node;
    std::unique_ptr<Node> root;
    std::vector<std::pair<std::string, ApkLayoutSub>> subs;
    ApkLayoutSub &sub(const std::string &name);
};

// A small archive with every kind of entry: members stored and compressed
// in folders, an empty directory, a member of pack 1, and a sub-archive
// "sub.apk" of pack 7 with a compressed and a stored member.
ApkTree sample_tree();

// A few small intact archives of different shapes (every kind of entry,
// no members, repeated names, hostile member paths), written as files into
// the folder, for seeds of the fuzz targets. False when one cannot be written.
bool write_sample_archives(const std::string &folder);

} // namespace test

#endif
