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

// A running allowance of bytes that several reads of one file draw from, so
// that tables which point at the same bytes again and again cannot make the
// reader hold more than the allowance. Copyable; it holds nothing else.
class ByteBudget
{
public:
    explicit ByteBudget(uint64_t bytes = UINT64_MAX) : left(bytes) {}

    uint64_t Left() const { return left; }
    // Takes n bytes; false, taking nothing, when fewer are left.
    bool Take(uint64_t n)
    {
        if (n > left)
            return false;
        left -= n;
        return true;
    }
    void Reset(uint64_t bytes) { left = bytes; }

private:
    uint64_t left;
};

// Why a string table could not be read. The readers report it; each caller
// words its own message for it.
enum class StringsFailure
{
    None,
    SeekToTable,    // the chunk's position lies outside the stream
    Header,         // the 32-byte header cannot be read
    Signature,      // the signature is not "GENESTRT"
    OffsetTable,    // the offset table cannot be read (or the count cannot fit)
    SeekToString,   // a string's offset lies past the end of the stream
    StringByte,     // a string runs into the end of the stream before its NUL
    TooLong,        // a string is longer than the caller's limit
    OverBudget,     // the strings together are more than the pool or the budget can hold
};

struct StringsResult
{
    StringsFailure failure = StringsFailure::None;
    uint32_t index = 0;     // the string that failed, for the per-string failures

    bool Ok() const { return failure == StringsFailure::None; }
};

void BuildNamesTable(const std::vector<std::string> &list, NameMap &map);

// Writes the GENESTRT chunk of the list and the GENEEOF chunk at the stream's
// position. The map must be the one built from the same list. Fails without a
// message on any failed write, align or seek.
bool WriteNamesTable(Stream *stream, const std::vector<std::string> &list, const NameMap &map);

// The number of bytes WriteNamesTable writes for the list at a position that
// is a multiple of 16: the GENESTRT chunk with its padding and the GENEEOF
// chunk. Computed in 64 bits.
uint64_t NamesTableSize(const std::vector<std::string> &list);

// Reads the GENESTRT chunk at an absolute position into list (which the caller
// passes empty). Prints nothing. Nothing is sized beyond what the stream can
// hold: the offset table must fit in the stream, and all strings together,
// each with its NUL, cannot be longer than the bytes from the pool's start to
// the end of the stream. A string longer than max_length bytes fails the read
// (0: no limit). With a budget, the strings must also fit in what it has
// left, and a successful read takes what they used from it. On failure the
// list's content is unspecified and the budget is unchanged.
StringsResult ReadStrings(Stream *stream, uint64_t position, std::vector<std::string> &list,
                          uint64_t max_length = 0, ByteBudget *budget = nullptr);

} // namespace Chunks

#endif
