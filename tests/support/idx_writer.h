// Lays out pack indexes byte by byte for tests and fuzz seeds, so that
// intact and damaged indexes of any shape can be made without game files.
//
// IdxLayout describes the tables directly (pack headers, entries with their
// name indices, child ranges and member values, sub-archive records);
// build_idx turns it into the index's bytes and reports where every chunk
// and record landed, so tests can damage exactly one field.
#ifndef IDX_WRITER_H
#define IDX_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "apk_writer.h"

class IdxFile;
struct PACKHEDRHeader;

namespace test
{

struct IdxLayoutEntry
{
    uint32_t attributes = 0;        // 0 stored, 0x200 compressed, 1 directory
    uint32_t name_idx = 0;          // index into IdxLayout::names
    uint32_t pack_idx = 0;
    uint32_t first_child = 0;       // directories
    uint32_t child_count = 0;
    uint64_t offset = 0;            // members: where the stored bytes lie in the pack's archive
    uint64_t size = 0;
    uint64_t compressed_size = 0;
};

struct IdxLayoutFsls
{
    uint32_t name_idx = 0;
    uint32_t pack_idx = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint8_t md5[16] = {};
};

struct IdxLayout
{
    std::vector<std::string> packs;     // 48-byte pack headers, as stored
    std::vector<std::string> names;
    std::vector<IdxLayoutEntry> entries;
    std::vector<IdxLayoutFsls> fsls;
};

// Where build_idx put things (offsets in the image).
struct IdxImageInfo
{
    uint64_t toc_pos = 0;
    std::vector<uint64_t> toc_records;
    uint64_t fsls_pos = 0;
    std::vector<uint64_t> fsls_records;
    uint64_t strt_pos = 0;
    uint64_t total_size = 0;
};

// A PACKHEDR chunk as archives and the index store it.
std::string pack_header(uint32_t header_tag, uint32_t data_start, const uint8_t ident[16]);

// ENDILTLE, the pack headers, PACKTOC with its records, padding to 16,
// PACKFSLS with its records, padding to 16, GENESTRT (each string's offset
// pointing at its own copy) and GENEEOF.
std::string build_idx(const IdxLayout &layout, IdxImageInfo *info = nullptr);

// An index over one archive layout: its names, its entries with the member
// positions that info gives (0 without it), its sub-archives with their
// starts and lengths from info, and one pack header from its tag and
// identity. Digests are left zero.
IdxLayout idx_layout(const ApkLayout &archive, const ApkImageInfo *info = nullptr);

// The image that the index saves; empty when its Save fails.
std::string saved_idx(IdxFile &idx);
// The 48 bytes of a pack header as the index keeps it.
std::string header_bytes(const PACKHEDRHeader &header);

} // namespace test

#endif
