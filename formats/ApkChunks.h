// The chunk framing shared by package archives, their index and parameter
// tables, and the string-table chunk (GENESTRT) that archives and the index
// use for their name lists.
//
// Every chunk starts at a multiple of 16 and opens with a 16-byte header: an
// 8-character signature without NUL, a little-endian 32-bit size of the bytes
// that follow the header up to the next chunk, and a zero word.
#ifndef APKCHUNKS_H
#define APKCHUNKS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Stream;

struct ChunkHeader
{
    char signature[8];
    uint32_t size;
    uint32_t reserved;
};

// Opens archives, sub-archives and the index: "ENDILTLE" and 8 zero bytes.
struct ENDILTLEHeader
{
    char signature[8];
    uint32_t size;
    uint32_t reserved;
};

// The string table: this header, then `count` 32-bit offsets into the pool,
// zero padding to 16, the pool (every string followed by a NUL), padding to 16.
struct GENESTRTHeader
{
    char signature[8];
    uint32_t size;             // bytes from the end of the first 16 header bytes to GENEEOF
    uint32_t reserved;
    uint32_t count;            // number of strings, duplicates included
    uint32_t offsets_offset;   // 16: the offset table follows this header
    uint32_t strings_offset;   // pool start, counted from the end of the first 16 bytes
    uint32_t size_copy;        // same as size
};

// Follows the string table: "GENEEOF " and 8 zero bytes.
struct GENEEOFHeader
{
    char signature[8];
    uint32_t size;
    uint32_t reserved;
};

static_assert(sizeof(ChunkHeader) == 16, "ChunkHeader is 16 bytes");
static_assert(sizeof(ENDILTLEHeader) == 16, "ENDILTLEHeader is 16 bytes");
static_assert(sizeof(GENESTRTHeader) == 32, "GENESTRTHeader is 32 bytes");
static_assert(sizeof(GENEEOFHeader) == 16, "GENEEOFHeader is 16 bytes");

// A writer's lookup from a name to (list index << 32) | pool offset; a name
// that occurs more than once maps to its last occurrence.
typedef std::unordered_map<std::string, uint64_t> NameMap;

// True when the 8 signature bytes equal the 8 characters of sig.
bool ChunkSignatureIs(const char *signature, const char *sig);

namespace Chunks
{

// Which messages a string-table reader prints: those of the archive or those
// of the index (same failures, different wording and numbering).
enum class TableForm
{
    Archive,
    Index,
};

void BuildNamesTable(const std::vector<std::string> &list, NameMap &map);

// Writes the GENESTRT chunk of the list and the GENEEOF chunk at the stream's
// position. The map must be the one built from the same list. Fails without a
// message on any failed write, align or seek.
bool WriteNamesTable(Stream *stream, const std::vector<std::string> &list, const NameMap &map);

// Reads the GENESTRT chunk at an absolute position into list (which the caller
// passes empty). Messages are printed when show_error is true, worded as the
// form says. Nothing is sized beyond what the stream can hold: the offset
// table must fit in the stream, and all strings together cannot be longer
// than the bytes from the pool's start to the end of the stream. A string
// longer than max_length bytes fails the read (0: no limit). With
// shared_room, the strings must also fit in *shared_room bytes, which a
// successful read reduces by what they took (each string with its NUL): a
// reader of several tables of one file so keeps them from claiming the same
// bytes over and over.
bool ReadStrings(Stream *stream, uint64_t position, std::vector<std::string> &list, TableForm form,
                 bool show_error, uint64_t max_length = 0, uint64_t *shared_room = nullptr);

} // namespace Chunks

#endif
