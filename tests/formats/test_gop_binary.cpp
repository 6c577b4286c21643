// Parameter tables: the binary form, loaded and saved byte for byte, what
// Save refuses, and every way a damaged image fails to load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "GopFile.h"
#include "gop_writer.h"
#include "gop_test_util.h"
#include "test_util.h"

using test::GopImageInfo;
using test::GopTestTable;
using test::GopTestValue;
using test::capture_errors;
using test::text_column;
using test::gop_load;
using test::gop_save;

namespace
{

// Each expected message starts with the signature of the function that printed it, spelled as the
// compiler's pretty function name with std::string written out. Changing a reader's or writer's
// parameters changes these strings.
const std::string LOAD = "virtual bool GopFile::Load(const uint8_t*, size_t): ";
const std::string READ_GMET =
    "bool GopFile::ReadGmet(FixedMemoryStream&, uint64_t, size_t, const std::vector<std::basic_string<char> >&): ";
const std::string READ_GREC =
    "bool GopFile::ReadGrec(FixedMemoryStream&, uint64_t, size_t, const std::vector<std::basic_string<char> >&): ";
const std::string READ_GDAT = "bool GopFile::ReadGdat(FixedMemoryStream&, uint64_t, size_t, const "
                              "std::vector<std::basic_string<char> >&, const std::vector<GopType>&): ";
const std::string WRITE_GMET =
    "bool GopFile::WriteGmet(Stream&, const std::unordered_map<std::basic_string<char>, unsigned int>&) const: ";
const std::string WRITE_GREC =
    "bool GopFile::WriteGrec(Stream&, const std::unordered_map<std::basic_string<char>, unsigned int>&) const: ";
const std::string WRITE_GDAT =
    "bool GopFile::WriteGdat(Stream&, const std::unordered_map<std::basic_string<char>, unsigned int>&) const: ";
const std::string READ_STRINGS = "bool GopFile::ReadStrings(FixedMemoryStream&, uint64_t, const GENESTRTHeader&, "
                                 "std::vector<std::basic_string<char> >&): ";
const std::string GET_TYPES = "bool GopFile::GetTypes(std::vector<GopType>&) const: ";

std::string bytes(std::initializer_list<int> list)
{
    // Builds a string from byte values given as ints, each narrowed to a char.
    std::string s;
    for (int b : list)
        s += (char)b;
    return s;
}

std::string zeros(size_t n)
{
    return std::string(n, '\0');
}

std::string u32s(std::initializer_list<uint32_t> list)
{
    // Appends each value's four bytes as memcpy copies them from memory, so the images match the
    // machine's byte order.
    std::string s;
    for (uint32_t v : list)
        s.append((const char *)&v, 4);
    return s;
}

void put16(std::string &image, uint64_t pos, uint16_t v)
{
    // The put helpers overwrite bytes in place with no bounds check. pos plus the width must lie
    // inside the image.
    memcpy(&image[pos], &v, 2);
}

void put32(std::string &image, uint64_t pos, uint32_t v)
{
    memcpy(&image[pos], &v, 4);
}

void put64(std::string &image, uint64_t pos, uint64_t v)
{
    memcpy(&image[pos], &v, 8);
}

// The smallest table: a TYPE column without entries and nothing else.
const std::string SMALLEST = std::string("GOP GFIN") + u32s({16, 0, 2, 1, 0, 0}) +
                             "GOP GMET" + u32s({16, 0}) + bytes({2, 0, 0, 0}) + zeros(12) +
                             "GOP GREC" + u32s({16, 0, 0}) + zeros(12) +
                             "GENESTRT" + u32s({80, 0, 4, 16, 48, 80}) + u32s({0, 1, 8, 13, 23}) + zeros(12) +
                             std::string("\0SelfId\0TYPE\0ENDSWPSTR\0", 23) + zeros(9) +
                             "GOP GDAT" + u32s({16, 0, 0, 0, 16, 16}) +
                             "GENEEOF " + zeros(8);

// A small table of mixed types with names and a record.
GopTestTable small_table()
{
    GopTestTable t;
    // Three text columns: TYPE gives each row value's type, and NAME and INFO are ordinary
    // entries.
    t.column("TYPE", {"Int32", "String", "bool", "Int16"})
        .column("NAME", {"hp", "label", "flag", "small"})
        .column("INFO", {"", "", "", ""});
    t.records.push_back({0, 1, "SelfId", 0});
    // Row 0 carries per-row number 0 and row 1 carries 9. 0xFFFF is the largest Int16 bit pattern
    // and 0xFFFFFFFF fills the Int32.
    t.row(0, {GopTestValue::of_int(100), GopTestValue::of_text("abc"), GopTestValue::of_int(1),
              GopTestValue::of_int(0xFFFF)});
    t.row(9, {GopTestValue::of_int(0xFFFFFFFF), GopTestValue::of_text(""), GopTestValue::of_int(0),
              GopTestValue::of_int(7)});
    return t;
}

} // namespace

TEST(GopBinary, SmallestTableIs240Bytes)
{
    // Chunks of 32 (GFIN), 32 (GMET), 32 (GREC), 96 (GENESTRT), 32 (GDAT) and 16 (end) bytes add
    // up to 240.
    ASSERT_EQ(SMALLEST.size(), 240u);
    GopTestTable t;
    t.column("TYPE", {});
    EXPECT_EQ(test::build_gop(t), SMALLEST);

    GopFile gop;
    // A GopFile built by hand with only an empty TYPE column must save to the same bytes as the
    // test builder's image.
    gop.columns.push_back(text_column("TYPE", {}));
    EXPECT_EQ(gop_save(gop), SMALLEST);

    GopFile back;
    ASSERT_TRUE(gop_load(back, SMALLEST));
    ASSERT_EQ(back.columns.size(), 1u);
    EXPECT_EQ(back.columns[0].name, "TYPE");
    EXPECT_TRUE(back.records.empty());
    EXPECT_TRUE(back.rows.empty());
    // Loading the smallest image and saving it again must also give it back unchanged.
    EXPECT_EQ(gop_save(back), SMALLEST);
}

TEST(GopBinary, DataChunkOfOneInt8Row)
{
    GopFile gop;
    gop.columns.push_back(text_column("TYPE", {"Int8"}));
    GDatValue v;
    v.type = GT_Int8;
    v.value[0] = 5;
    GDatRow row;
    row.Append(v);
    gop.rows.push_back(row);
    // row_unks holds one number per row and is written into GDAT, shown here as the 7.
    gop.row_unks.push_back(7);

    std::string image = gop_save(gop);
    GopTestTable t;
    t.column("TYPE", {"Int8"}).row(7, {GopTestValue::of_int(5)});
    GopImageInfo info;
    ASSERT_EQ(image, test::build_gop(t, &info));
    // After the 16-byte chunk header come the row count 1, the data offset 32 and the row's number
    // 7. Then 12 zero bytes, the single Int8 row padded to four bytes, and 12 more zeros make up
    // the chunk's 48 data bytes.
    EXPECT_EQ(image.substr(info.gdat, 64),
              "GOP GDAT" + u32s({48, 0}) + u32s({4, 1, 16, 32, 7}) + zeros(12) + bytes({5, 0, 0, 0}) + zeros(12));
}

TEST(GopBinary, BoolRowsArePaddedToFourBytes)
{
    GopTestTable t;
    t.column("TYPE", {"bool"}).row(0, {GopTestValue::of_int(0)}).row(0, {GopTestValue::of_int(1)});
    GopImageInfo info;
    std::string image = test::build_gop(t, &info);
    // Padding bytes are not read, and written back as zeros.
    std::string dirty = image;
    // Bytes 1 and 3 of the first row lie in its padding after the one-byte bool. Load must ignore
    // them, and Save must write zeros there.
    dirty[info.gdat_rows + 1] = 9;
    dirty[info.gdat_rows + 3] = 2;

    GopFile gop;
    ASSERT_TRUE(gop_load(gop, dirty));
    ASSERT_EQ(gop.rows.size(), 2u);
    EXPECT_EQ(gop.rows[0].Values()[0].value[0], 0);
    EXPECT_EQ(gop.rows[1].Values()[0].value[0], 1);
    EXPECT_EQ(gop_save(gop), image);
}

TEST(GopBinary, EveryTypeRoundTripsByteForByte)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        // Each seed gives a 40-row table with every one of the 57 types as a column. Several seeds
        // vary the values.
        GopTestTable t = test::gop_all_types_table(40, seed);
        std::string image = test::build_gop(t);
        GopFile gop;
        ASSERT_TRUE(gop_load(gop, image)) << seed;
        EXPECT_EQ(gop_save(gop), image) << seed;

        // Spot-check that values keep their exact bits, NaN payloads and -0.0 included.
        for (size_t r = 0; r < t.rows.size(); r++)
        {
            std::vector<GDatValue> values = gop.rows[r].Values();
            ASSERT_EQ(values.size(), 57u);
            for (size_t k = 0; k < 57; k++)
            {
                // Types are numbered from 1 in column order.
                EXPECT_EQ(values[k].type, (GopType)(k + 1));
                // The first three types hold text and are compared as strings. The rest compare
                // all 16 raw value bytes with memcmp, so any conversion that changed a NaN payload
                // or the sign of zero would fail.
                if (k < 3)
                    EXPECT_EQ(values[k].str, t.rows[r][k].text);
                else
                    EXPECT_EQ(memcmp(values[k].value, t.rows[r][k].bytes, 16), 0) << r << " " << k;
            }
            EXPECT_EQ(gop.row_unks[r], t.unks[r]);
        }
    }
}

TEST(GopBinary, StringOrderOfSave)
{
    GopTestTable t;
    t.column("TYPE", {"RecId", "Int8"}).column("NAME", {"ENDSWPSTR", "b"});
    t.records.push_back({1, 2, "SelfId", 3});
    t.records.push_back({4, 5, "rec", 6});
    t.row(0, {GopTestValue::of_text("rec"), GopTestValue::of_int(1)})
        .row(0, {GopTestValue::of_text("val"), GopTestValue::of_int(2)});
    GopImageInfo info;
    std::string image = test::build_gop(t, &info);
    // Save's order: the empty string, record names, value texts ("rec" from a value reuses the
    // record's entry), then each column's name and entries. Each text appears once.
    EXPECT_EQ(info.strings, (std::vector<std::string>{"", "SelfId", "rec", "val", "TYPE", "RecId", "Int8", "NAME",
                                                      "ENDSWPSTR", "b", "ic3c"}));
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, image));
    EXPECT_EQ(gop_save(gop), image);
}

TEST(GopBinary, HeaderWordsAndStringOffsetsAreNotRead)
{
    GopTestTable t = small_table();
    std::string canonical = test::build_gop(t);
    // These options change header words, write wrong string offsets and add unused strings. Load
    // reads none of them, so the image saves as the plain build.
    test::GopImageOptions odd;
    odd.gfin_words[0] = 3;
    odd.gfin_words[1] = 4;
    odd.gfin_tail = 5;
    odd.wrong_offsets = true;
    odd.extra_strings = {"never used", "nor this"};

    GopFile gop;
    ASSERT_TRUE(gop_load(gop, test::build_gop(t, nullptr, odd)));
    EXPECT_EQ(gop_save(gop), canonical);
}

TEST(GopBinary, ChunksAtOddPlacesAreReadThroughCopies)
{
    // A file header one byte longer moves every later chunk to an odd offset.
    std::string image = test::build_gop(small_table());
    // One byte is inserted after the 32-byte file header chunk, and its size at offset 8 goes from
    // 16 to 17, so every later chunk starts at an odd address. Save writes the plain layout again.
    std::string shifted = image.substr(0, 32) + '\0' + image.substr(32);
    put64(shifted, 8, 17);
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, shifted));
    EXPECT_EQ(gop_save(gop), image);
}

TEST(GopBinary, ColumnWithoutRowsAndColumnAfterAnEmptyName)
{
    GopTestTable t = small_table();
    t.number_column("EMPTY", {});
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, test::build_gop(t)));
    // The added column has no entries but still loads as the fourth column, with an empty row
    // list.
    ASSERT_EQ(gop.columns.size(), 4u);
    EXPECT_TRUE(gop.columns[3].rows.empty());

    // Read back, an empty name (index 0) ends the column list.
    GopTestTable lost = small_table();
    // The unnamed column is inserted right after TYPE, so reading stops there and only TYPE is
    // kept.
    lost.columns.insert(lost.columns.begin() + 1, GopTestTable().column("", {"x"}).columns[0]);
    ASSERT_TRUE(gop_load(gop, test::build_gop(lost)));
    ASSERT_EQ(gop.columns.size(), 1u);
    EXPECT_EQ(gop.columns[0].name, "TYPE");
}

TEST(GopBinary, SaveRefusesWhatTheFieldsCannotHold)
{
    GopFile base;
    ASSERT_TRUE(gop_load(base, test::build_gop(small_table())));

    GopFile empty_name = base;
    empty_name.columns.push_back(text_column("", {"x"}));
    std::string err = capture_errors([&] { EXPECT_EQ(gop_save(empty_name), ""); });
    // Save refuses the image rather than write something that would read back differently. The
    // message names the column by index because it has no name.
    EXPECT_EQ(err, WRITE_GMET + "GMET cannot hold column 3: its name is empty, and read back an empty name ends "
                                "the column list, losing it and every later column.\n");

    GopFile long_column = base;
    long_column.columns.push_back(text_column("LONG", std::vector<std::string>(65536, "x")));
    err = capture_errors([&] { EXPECT_EQ(gop_save(long_column), ""); });
    EXPECT_EQ(err, WRITE_GMET + "GMET cannot hold column \"LONG\": it has 65536 rows, and GMET stores row counts "
                                "in 16 bits, at most 65535.\n");
    // 65535 rows is the largest count the 16-bit field holds, so removing one row makes Save
    // succeed.
    long_column.columns.back().rows.pop_back();
    EXPECT_NE(gop_save(long_column), "");

    // Value texts come before the column strings, which then lie above 65535.
    GopFile many_texts;
    many_texts.columns.push_back(text_column("TYPE", {"String"}));
    // Index 0 is the empty string and 1 is "SelfId", as in SMALLEST. Texts t0 to t65533 then take
    // 2 to 65535, so "TYPE" lands at 65536.
    for (uint32_t i = 0; i < 65534; i++)
    {
        GDatValue v;
        v.type = GT_String;
        v.str = "t" + std::to_string(i);
        GDatRow row;
        row.Append(v);
        many_texts.rows.push_back(row);
        many_texts.row_unks.push_back(0);
    }
    err = capture_errors([&] { EXPECT_EQ(gop_save(many_texts), ""); });
    EXPECT_EQ(err, WRITE_GMET + "GMET cannot refer to string 65536 (\"TYPE\"): it stores string indices in 16 "
                                "bits, at most 65535.\n");
    // Two fewer texts move "TYPE" to 65534 and its entry "String" to 65535, the last index that
    // fits.
    for (int i = 0; i < 2; i++)
    {
        many_texts.rows.pop_back();
        many_texts.row_unks.pop_back();
    }
    EXPECT_NE(gop_save(many_texts), "");

    // Record names come first; the TYPE strings among them keep GMET within range.
    GopFile many_records;
    many_records.columns.push_back(text_column("TYPE", {"Int8"}));
    for (const char *name : {"TYPE", "Int8"})
        many_records.records.push_back({0, 0, name, 0});
    // Records named "TYPE" and "Int8" give those strings indices 2 and 3, which GMET reuses. r0
    // then starts at 4, so r65532 is the first index past 65535, and only GREC refuses.
    for (uint32_t i = 0; i < 65534; i++)
        many_records.records.push_back({0, 0, "r" + std::to_string(i), 0});
    err = capture_errors([&] { EXPECT_EQ(gop_save(many_records), ""); });
    EXPECT_EQ(err, WRITE_GREC + "GREC cannot refer to string 65536 (\"r65532\"): it stores string indices in 16 "
                                "bits, at most 65535.\n");
}

TEST(GopBinary, SaveRefusesRowsThatDoNotMatchTheTypes)
{
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, test::build_gop(small_table())));
    GDatValue extra;
    extra.type = GT_Int8;
    // Row 1 now holds five values for four types, which WriteGdat refuses.
    gop.rows[1].Append(extra);
    std::string err = capture_errors([&] { EXPECT_EQ(gop_save(gop), ""); });
    EXPECT_EQ(err, WRITE_GDAT + "mismatch between types size and gdat values size.\n");

    GopFile no_type;
    // A table with no columns at all fails to save, and no message is printed.
    err = capture_errors([&] { EXPECT_EQ(gop_save(no_type), ""); });
    EXPECT_EQ(err, "");

    GopFile unknown;
    unknown.columns.push_back(text_column("TYPE", {"Int64"}));
    err = capture_errors([&] { EXPECT_EQ(gop_save(unknown), ""); });
    // Int64 is no recognised type name. GetTypes prints the whole list of the table's types after
    // the message.
    EXPECT_EQ(err, GET_TYPES + "unrecognized type \"Int64\"\nSignature is Int64\n");
}

TEST(GopBinary, DamagedImagesFailToLoad)
{
    GopImageInfo info;
    const std::string image = test::build_gop(small_table(), &info);
    // Chunk start offsets in the intact image. gdat_rows is where GDAT's row bytes begin.
    const uint64_t strt = info.strt, gdat = info.gdat, gmet = info.gmet, grec = info.grec;
    const uint64_t rows = info.gdat_rows;

    // Gives the chunk at start a data size of size, moving every later chunk.
    auto resize_chunk = [](std::string &m, uint64_t start, uint64_t size) {
        uint64_t old_size;
        memcpy(&old_size, &m[start + 8], 8);
        if (size < old_size)
            m.erase(start + 16 + size, old_size - size);
        else
            m.insert(start + 16 + old_size, size - old_size, '\0');
        put64(m, start + 8, size);
    };

    const std::string runs_past = " chunk runs past the end of the file.\n";
    struct Case
    {
        const char *what;
        std::function<void(std::string &)> damage;
        std::string message;
    } cases[] = {
        {"empty image", [](std::string &m) { m.clear(); }, LOAD + "The GFIN" + runs_past},
        {"cut inside the file header", [](std::string &m) { m.resize(31); }, LOAD + "The GFIN" + runs_past},
        {"file header signature", [](std::string &m) { m[4] = 'X'; }, LOAD + "unrecognized GOPGFIN signature.\n"},
        {"file header size past the end", [](std::string &m) { put64(m, 8, m.size() - 15); },
         LOAD + "The GFIN" + runs_past},
        {"file header size that would wrap", [](std::string &m) { put64(m, 8, ~0ull - 15); },
         LOAD + "The GFIN" + runs_past},
        {"GMET signature", [&](std::string &m) { m[gmet + 7] = 'X'; }, LOAD + "unrecognized GOPGMET signature.\n"},
        {"GMET size past the end", [&](std::string &m) { put64(m, gmet + 8, m.size()); },
         LOAD + "The GMET" + runs_past},
        {"GREC signature", [&](std::string &m) { m[grec] = 'X'; }, LOAD + "unrecognized GOPGREC signature.\n"},
        {"GREC size that would wrap", [&](std::string &m) { put64(m, grec + 8, ~0ull - grec); },
         LOAD + "The GREC" + runs_past},
        {"string table signature", [&](std::string &m) { m[strt + 1] = 'X'; },
         LOAD + "unrecognized GENESTRT signature.\n"},
        {"string table size below 16", [&](std::string &m) { put32(m, strt + 8, 8); },
         LOAD + "The GENESTRT chunk is too short for its header.\n"},
        {"string table size past the end", [&](std::string &m) { put32(m, strt + 8, 0xFFFFFFF0u); },
         LOAD + "The GENESTRT" + runs_past},
        {"string count larger than its chunk", [&](std::string &m) { put32(m, strt + 16, 0x40000000u); },
         READ_STRINGS + "The string offsets of GENESTRT run past the end of their chunk.\n"},
        {"strings offset below 16", [&](std::string &m) { put32(m, strt + 24, 8); },
         READ_STRINGS + "The string pool of GENESTRT starts outside its chunk.\n"},
        {"strings offset past the chunk", [&](std::string &m) { put32(m, strt + 24, 0x10000); },
         READ_STRINGS + "The string pool of GENESTRT starts outside its chunk.\n"},
        {"string without its NUL", [&](std::string &m) { m.replace(gdat - 16, 16, std::string(16, 'z')); },
         READ_STRINGS + "The strings of GENESTRT run past the end of their chunk.\n"},
        // The pool's padding reads as empty strings, but cannot hold 16 of them.
        {"more strings than the pool holds",
         [&](std::string &m) { put32(m, strt + 16, (uint32_t)info.strings.size() + 16); },
         READ_STRINGS + "The strings of GENESTRT run past the end of their chunk.\n"},
        {"GDAT signature", [&](std::string &m) { m[gdat + 4] = 'x'; }, LOAD + "unrecognized GOPGDAT signature.\n"},
        {"cut inside GDAT", [&](std::string &m) { m.resize(gdat + 20); }, LOAD + "The GDAT" + runs_past},
        {"GDAT size past the end", [&](std::string &m) { put64(m, gdat + 8, m.size() - gdat - 15); },
         LOAD + "The GDAT" + runs_past},
        {"column name index", [&](std::string &m) { put16(m, gmet + 16, 200); }, READ_GMET + "column_name out of bounds.\n"},
        {"column entry kind", [&](std::string &m) { put16(m, gmet + 20, 2); }, READ_GMET + "Unrecognized type 2.\n"},
        {"column entry string", [&](std::string &m) { put16(m, gmet + 22, 200); },
         READ_GMET + "row value string out of bounds.\n"},
        // Read on, the next column's name index 8 ("NAME") and row count stand as an entry.
        {"column longer than its chunk", [&](std::string &m) { put16(m, gmet + 18, 60000); },
         READ_GMET + "Unrecognized type 8.\n"},
        {"column longer than its chunk, bad entry first",
         [&](std::string &m) {
             // 60000 makes the first column run past GMET, but the bad string index in its first
             // entry is checked first, so that message wins.
             put16(m, gmet + 18, 60000);
             put16(m, gmet + 22, 200);
         },
         READ_GMET + "row value string out of bounds.\n"},
        {"last column longer than its chunk", [&](std::string &m) { put16(m, gmet + 16 + 42, 60000); },
         READ_GMET + "The rows of GMET run past the end of their chunk.\n"},
        {"row count cut off by the end of GMET",
         [&](std::string &m) {
             // With GMET's data cut to 62 bytes, the 16-bit field at 60 is read as a row count of
             // 5, and its entries would lie past the chunk's end.
             resize_chunk(m, gmet, 62);
             put16(m, gmet + 16 + 60, 5);
         },
         READ_GMET + "The rows of GMET run past the end of their chunk.\n"},
        {"record count cut off by the end of GREC", [&](std::string &m) { resize_chunk(m, grec, 2); },
         READ_GREC + "The record count of GREC runs past the end of its chunk.\n"},
        {"record count larger than its chunk", [&](std::string &m) { put32(m, grec + 16, 0x20000000u); },
         READ_GREC + "The records of GREC run past the end of their chunk.\n"},
        {"record name index", [&](std::string &m) { put16(m, grec + 28, 99); }, READ_GREC + "name idx out of bounds.\n"},
        {"GDAT too short for its fields", [&](std::string &m) { resize_chunk(m, gdat, 8); },
         READ_GDAT + "The row count and data offset of GDAT run past the end of their chunk.\n"},
        {"row count larger than its chunk", [&](std::string &m) { put32(m, gdat + 20, 0x10000000u); },
         READ_GDAT + "The per-row numbers of GDAT run past the end of their chunk.\n"},
        {"rows larger than their chunk", [&](std::string &m) { put32(m, gdat + 20, 5); },
         READ_GDAT + "The rows of GDAT run past the end of their chunk.\n"},
        // The third row (in the chunk's padding) holds a bad string index before the cut.
        {"rows larger than their chunk, bad string first",
         [&](std::string &m) {
             // Rows here are 12 bytes: Int32, string index, bool and Int16, padded. The third row
             // starts at rows + 24 and its string index is at rows + 28, which is read before the
             // claimed five rows run out.
             put32(m, gdat + 20, 5);
             put32(m, rows + 28, 1000);
         },
         READ_GDAT + "str_idx out of bounds.\n"},
        // Rows from offset 20: the third one reads the second row's bool byte.
        {"rows larger than their chunk, bad bool first",
         [&](std::string &m) {
             // A data offset of 20 starts the rows 12 bytes earlier, one row before rows. The
             // third row read is then the original second row, and its bool at rows + 20 is 2.
             put32(m, gdat + 20, 4);
             put32(m, gdat + 28, 20);
             m[rows + 20] = 2;
         },
         READ_GDAT + "Invalid bool value 2.\n"},
        {"data offset past the chunk", [&](std::string &m) { put32(m, gdat + 28, 0x100000u); },
         READ_GDAT + "The data offset of GDAT lies past the end of its chunk.\n"},
        {"value string index", [&](std::string &m) { put32(m, rows + 4, 1000); }, READ_GDAT + "str_idx out of bounds.\n"},
        {"bool above 1", [&](std::string &m) { m[rows + 8] = 2; }, READ_GDAT + "Invalid bool value 2.\n"},
        {"unknown type name", [&](std::string &m) { m.replace(m.find("Int16"), 5, "Int64"); },
         GET_TYPES + "unrecognized type \"Int64\"\nSignature is Int32, String, bool, Int64\n"},
        {"no TYPE column", [&](std::string &m) { m.replace(m.find("TYPE"), 4, "TYPO"); },
         LOAD + "The table has no TYPE column.\n"},
        {"TYPE entry that is a number", [&](std::string &m) { put16(m, gmet + 20, 1); },
         LOAD + "The TYPE column holds a number, not a type name.\n"},
    };

    // Every case damages its own copy of the full image and loads into a new GopFile.
    for (const Case &c : cases)
    {
        std::string damaged = image;
        c.damage(damaged);
        GopFile gop;
        bool ok = true;
        std::string err = capture_errors([&] { ok = gop_load(gop, damaged); });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        // Nothing half-read stays behind for Save.
        EXPECT_TRUE(gop.columns.empty() && gop.records.empty() && gop.rows.empty()) << c.what;
    }
}

TEST(GopBinary, ImagesCutAnywhereFailWithOneLine)
{
    GopImageInfo info;
    const std::string image = test::build_gop(small_table(), &info);
    // Every cut before the end chunk, which nothing reads.
    for (size_t cut = 0; cut < info.eof; cut++)
    {
        GopFile gop;
        std::string err = capture_errors([&] { EXPECT_FALSE(gop_load(gop, image.substr(0, cut))) << cut; });
        // The single message comes either from Load itself or from one of the chunk readers.
        EXPECT_TRUE(err.rfind(LOAD, 0) == 0 || err.rfind("bool GopFile::Read", 0) == 0) << cut << ": " << err;
        // The only newline must be the last character. An empty message is caught by the check
        // above, because npos equals size() - 1 when size is 0.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << cut << ": " << err;
    }
    GopFile gop;
    EXPECT_TRUE(gop_load(gop, image.substr(0, info.eof)));
}

// Rows whose first one starts at a data offset that is no multiple of 4: the
// first row is laid out from there, every later one from a multiple of 4.
TEST(GopBinary, RowsAtAnUnalignedDataOffset)
{
    struct Case
    {
        std::vector<std::string> types;
        // The offset is counted from the start of GDAT's data, which runs to the end chunk.
        uint32_t data_offset;   // the GDAT data is then 48 bytes long
        // The bytes between the first row and the chunk's end.
        uint32_t room;          // 48 - data_offset, as the fixture is meant
    } fits[] = {
        {{"Int8"}, 41, 7},
        {{"Int8"}, 42, 6},
        {{"Int8"}, 43, 5},
        {{"Int8", "Int16"}, 41, 7},
        {{"UInt8", "bool", "UInt8"}, 41, 7},
        {{"Int16", "Int8"}, 37, 11},
    };
    for (const Case &c : fits)
    {
        GopTestTable t;
        t.column("TYPE", c.types);
        std::vector<GopTestValue> first, second;
        for (size_t k = 0; k < c.types.size(); k++)
        {
            // Bools must be 0 or 1. Other types get values that differ by column and by row, so a
            // row read from the wrong place shows up.
            first.push_back(GopTestValue::of_int(c.types[k] == "bool" ? 1 : 0xF0 + k));
            second.push_back(GopTestValue::of_int(c.types[k] == "bool" ? 0 : 5 + k));
        }
        t.row(3, first).row(4, second);
        test::GopImageOptions at;
        at.data_offset = c.data_offset;
        GopImageInfo info;
        const std::string image = test::build_gop(t, &info, at);
        // The chunk's data ends where the end chunk starts. Its length minus the data offset must
        // leave the room the case expects.
        ASSERT_EQ(info.eof - info.gdat - 16 - c.data_offset, c.room) << c.types[0];

        GopFile gop;
        std::string err = capture_errors([&] { EXPECT_TRUE(gop_load(gop, image)) << c.types[0]; });
        EXPECT_EQ(err, "") << c.types[0];
        ASSERT_EQ(gop.rows.size(), 2u) << c.types[0];
        EXPECT_EQ(gop.row_unks, (std::vector<uint32_t>{3, 4}));
        for (size_t k = 0; k < c.types.size(); k++)
        {
            // Only the first byte of each value is compared, which is the whole value for the
            // one-byte types used.
            EXPECT_EQ(gop.rows[0].Values()[k].value[0], first[k].bytes[0]) << c.types[0] << k;
            EXPECT_EQ(gop.rows[1].Values()[k].value[0], second[k].bytes[0]) << c.types[0] << k;
        }
        // Saved, the rows are where the writer puts them; that file saves back byte for byte.
        const std::string canonical = test::build_gop(t);
        // Save writes rows at its own data offset, not the loaded one, so the result matches a
        // build without the data_offset option.
        EXPECT_EQ(gop_save(gop), canonical) << c.types[0];
        GopFile again;
        ASSERT_TRUE(gop_load(again, gop_save(gop)));
        EXPECT_EQ(gop_save(again), canonical);
    }

    // Neighbours that truly run past the chunk's end.
    auto fixture = [](const std::vector<std::string> &types, uint32_t data_offset, GopImageInfo *info) {
        GopTestTable t;
        t.column("TYPE", types);
        std::vector<GopTestValue> values(types.size(), GopTestValue::of_int(1));
        t.row(0, values).row(0, values);
        test::GopImageOptions at;
        at.data_offset = data_offset;
        return test::build_gop(t, info, at);
    };
    GopImageInfo one, two;
    const std::string int8 = fixture({"Int8"}, 41, &one);
    const std::string int16_int8 = fixture({"Int16", "Int8"}, 37, &two);
    struct Damage
    {
        const char *what;
        std::string image;
        std::function<void(std::string &)> damage;
    } past[] = {
        {"two Int8 rows 4 bytes before the end", int8, [&](std::string &m) { put32(m, one.gdat + 28, 44); }},
        {"three Int8 rows 7 bytes before the end", int8, [&](std::string &m) { put32(m, one.gdat + 20, 3); }},
        // The first row takes 7 bytes from offset 41, the second would start at 48.
        {"a longer first row", int16_int8, [&](std::string &m) { put32(m, two.gdat + 28, 41); }},
        // As before, in a chunk of 50 bytes: 8 rows' bytes fit, the second row does not.
        {"a longer first row in a chunk of 50 bytes", int16_int8,
         [&](std::string &m) {
             put32(m, two.gdat + 28, 41);
             m.insert(two.eof, 2, '\0');
             put64(m, two.gdat + 8, 50);
         }},
    };
    for (const Damage &d : past)
    {
        std::string image = d.image;
        d.damage(image);
        GopFile gop;
        bool ok = true;
        std::string err = capture_errors([&] { ok = gop_load(gop, image); });
        EXPECT_FALSE(ok) << d.what;
        EXPECT_EQ(err, READ_GDAT + "The rows of GDAT run past the end of their chunk.\n") << d.what;
    }
}

class GopFiles : public test::InTempDir
{
};

TEST_F(GopFiles, LoadAndSaveThroughTheBaseClass)
{
    const std::string image = test::build_gop(small_table());
    test::write_file("t.gop", image);
    GopFile gop;
    BaseFile &file = gop;
    ASSERT_TRUE(file.LoadFromFile("t.gop"));
    ASSERT_TRUE(file.SaveToFile("out/t.gop", true, true));
    EXPECT_EQ(test::read_file("out/t.gop"), image);

    // A table that cannot be saved leaves no file.
    GopFile empty;
    EXPECT_FALSE(empty.SaveToFile("none.gop"));
    EXPECT_FALSE(test::exists("none.gop"));
}
