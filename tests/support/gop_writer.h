// Lays out parameter-table images (.gop) byte by byte from the file layout,
// independently of the table class's own writer, so that tests, benchmarks
// and fuzz seeds can make intact tables of every type and damage exactly one
// field. Depends on the standard library only.
//
// The image follows the written layout: GFIN at 0, then GMET, GREC, the
// string table (each string once, in the order of first use: "", "SelfId",
// record names, text values row by row, each column's name and texts,
// "ENDSWPSTR", the row descriptor), GDAT and "GENEEOF ".
#ifndef GOP_WRITER_H
#define GOP_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace test
{

struct GopTestEntry
{
    bool is_string = true;
    uint16_t number = 0;
    std::string str;
};

struct GopTestColumn
{
    std::string name;
    std::vector<GopTestEntry> rows;
};

struct GopTestRecord
{
    uint32_t u00 = 0;
    uint32_t u04 = 0;
    std::string name;
    uint16_t u0a = 0;
};

// One value; its type is the TYPE entry at its position. Text types use
// text, every other type the first bytes of bytes (little-endian).
struct GopTestValue
{
    std::string text;
    uint8_t bytes[16] = {};

    static GopTestValue of_text(const std::string &s);
    // The low bytes of v in little-endian order.
    static GopTestValue of_int(uint64_t v);
    static GopTestValue of_floats(const std::vector<float> &f);
    static GopTestValue of_ints(const std::vector<int32_t> &v);
};

struct GopTestTable
{
    std::vector<GopTestColumn> columns;
    std::vector<GopTestRecord> records;
    std::vector<uint32_t> unks;                         // one per row
    std::vector<std::vector<GopTestValue>> rows;

    // A column of string entries.
    GopTestTable &column(const std::string &name, const std::vector<std::string> &texts);
    // A column of number entries.
    GopTestTable &number_column(const std::string &name, const std::vector<uint16_t> &numbers);
    GopTestTable &row(uint32_t unk, const std::vector<GopTestValue> &values);
};

// Where build_gop put things (absolute offsets in the image).
struct GopImageInfo
{
    uint64_t gmet = 0, grec = 0, strt = 0, gdat = 0, eof = 0;
    uint64_t gdat_rows = 0;                             // first row
    std::vector<std::string> strings;                  // the string table, in index order
    uint64_t size = 0;
};

struct GopImageOptions
{
    uint32_t gfin_words[2] = {2, 1};
    uint64_t gfin_tail = 0;
    // Strings stored after the table's own ones (counted in the header).
    std::vector<std::string> extra_strings;
    // Writes every string offset as 0x7777 instead of its place in the pool.
    bool wrong_offsets = false;
    // Where the rows start, counted from the start of the GDAT data; 0 puts
    // them where the writer does, and a smaller one than that is not
    // supported. Zero bytes fill the gap; every value is aligned within the
    // chunk and every row padded to a multiple of 4, as the rows are read.
    uint32_t data_offset = 0;
};

// A small table: an Int32 column "hp" and a String column "label", one
// SelfId record and one row holding 100 and the label.
GopTestTable gop_label_table(const std::string &label);

std::string build_gop(const GopTestTable &table, GopImageInfo *info = nullptr,
                      const GopImageOptions &options = GopImageOptions());

// Byte size and alignment of a type by name inside a data row (0, 0 for an unknown name).
uint32_t gop_type_size(const std::string &type);
uint32_t gop_type_align(const std::string &type);
bool gop_type_is_text(const std::string &type);
// The 57 type names in code order.
const std::vector<std::string> &gop_type_names();

// A table holding each of the 57 types once per row, with TYPE, NAME and
// INFO columns, two records and the given number of rows of varied values
// (texts of printable ASCII and Shift-JIS bytes, floats of any bit pattern
// but NaN unless with_nan). Deterministic for a seed.
GopTestTable gop_all_types_table(uint32_t num_rows, uint32_t seed, bool with_nan = true);

} // namespace test

#endif
