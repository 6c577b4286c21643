// Parameter tables: the type tables, the TYPE/NAME/INFO getters, row sizes
// and row descriptors, and the packed data rows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "GopFile.h"
#include "gop_test_util.h"
#include "gop_writer.h"

using test::capture_errors;
using test::text_column;

namespace
{

GopRow number_row(uint16_t n)
{
    GopRow r;
    r.number = n;
    return r;
}

std::vector<GopType> types_of(const GopFile &gop, const std::vector<std::string> &names)
{
    std::vector<GopType> t;
    for (const std::string &n : names)
        t.push_back(gop.StringToType(n));
    return t;
}

} // namespace

// Checks each of the 57 type names maps to the number one past its index and back, and that a row
// of one Int8 plus that type shows the type's alignment and size.
TEST(GopTypes, AllFiftySevenInOrderWithTheirLayout)
{
    GopFile gop;
    const std::vector<std::string> &names = test::gop_type_names();
    ASSERT_EQ(names.size(), 57u);
    for (size_t i = 0; i < names.size(); i++)
    {
        GopType t = gop.StringToType(names[i]);
        EXPECT_EQ(t, (GopType)(i + 1)) << names[i];
        EXPECT_EQ(gop.TypeToString(t), names[i]);
        // A single value after one byte shows both its alignment and its size.
        uint32_t align = test::gop_type_align(names[i]), size = test::gop_type_size(names[i]);
        // Pads the one byte up to the type's alignment, then adds the type's size; for align 2 and
        // size 2 this gives (1+1)/2*2+2 = 4.
        uint32_t after_byte = (1 + align - 1) / align * align + size;
        // The row size is rounded up to a multiple of 4, so an 8-byte result stays 8 and a 5-byte
        // result becomes 8.
        EXPECT_EQ(gop.CalculateGDatValueSize({GT_Int8, t}), (after_byte + 3) / 4 * 4) << names[i];
    }
    // Both GT_NONE and 58, one past the last type, print as the empty string.
    EXPECT_EQ(gop.TypeToString(GT_NONE), "");
    EXPECT_EQ(gop.TypeToString((GopType)58), "");
}

TEST(GopTypes, NamesAreCaseSensitive)
{
    GopFile gop;
    EXPECT_EQ(gop.StringToType("RecId"), GT_RecId);
    EXPECT_EQ(gop.StringToType("RecID"), GT_RecID);
    // A trailing space, the empty string and any change of letter case all fail to match a type
    // name.
    for (const char *unknown : {"int32", "Bool", "recid", "", "Int32 "})
        EXPECT_EQ(gop.StringToType(unknown), GT_NONE) << unknown;
}

// The descriptor lists each value's letter code and shows padding as a count before 'c'. For Int8
// then Vector3 there are 1 byte, 3 padding bytes and 3 floats, so 16 bytes.
TEST(GopTypes, RowSizesAndDescriptors)
{
    struct Case
    {
        std::vector<std::string> types;
        const char *descriptor;
        uint32_t size;
    } cases[] = {
        {{"Int32", "Int8", "Int16", "Float32"}, "iccsi", 12},
        {{"Int8", "Vector3"}, "c3c3(f)", 16},
        {{"bool"}, "c3c", 4},
        {{"Rgba", "Int8", "Rgba"}, "4(c)c4(c)3c", 12},
        {{"UInt16", "IVector4", "UInt8"}, "s2c4(i)c3c", 24},
        {{"Int8", "Int16"}, "ccs", 4},
        {{"Int16", "Int8"}, "scc", 4},
        {{}, "", 0},
    };
    GopFile gop;
    for (const Case &c : cases)
    {
        std::vector<GopType> t = types_of(gop, c.types);
        EXPECT_EQ(gop.BuildTypesString(t), c.descriptor);
        EXPECT_EQ(gop.CalculateGDatValueSize(t), c.size) << c.descriptor;
    }
}

TEST(GopTypes, GetTypesReportsAnUnknownName)
{
    GopFile gop;
    gop.columns.push_back(text_column("TYPE", {"Int32", "Foo", "bool"}));
    std::vector<GopType> types;
    // The message names the failing function, quotes the bad entry and then prints the whole TYPE
    // column joined by ", ".
    std::string err = capture_errors([&] { EXPECT_FALSE(gop.GetTypes(types)); });
    EXPECT_EQ(err, "bool GopFile::GetTypes(std::vector<GopType>&) const: unrecognized type \"Foo\"\n"
                   "Signature is Int32, Foo, bool\n");
}

// With no TYPE column, or with a number entry in it, GetTypes returns false and writes no error
// text.
TEST(GopTypes, GetTypesFailsSilentlyWithoutAColumnOrOnANumber)
{
    GopFile gop;
    std::vector<GopType> types;
    std::string err = capture_errors([&] { EXPECT_FALSE(gop.GetTypes(types)); });

    gop.columns.push_back(text_column("TYPE", {"Int32"}));
    gop.columns[0].rows.push_back(number_row(3));
    err += capture_errors([&] { EXPECT_FALSE(gop.GetTypes(types)); });
    EXPECT_EQ(err, "");

    // Only the first TYPE column counts; an empty one gives no types.
    gop.columns.insert(gop.columns.begin(), text_column("TYPE", {}));
    EXPECT_TRUE(gop.GetTypes(types));
    EXPECT_TRUE(types.empty());
    // Replacing the first column, which is empty, shows that its entries are the ones read, not
    // those of the later TYPE column.
    gop.columns[0] = text_column("TYPE", {"UInt8", "RecID"});
    EXPECT_TRUE(gop.GetTypes(types));
    EXPECT_EQ(types, (std::vector<GopType>{GT_UInt8, GT_RecID}));
}

TEST(GopTypes, NamesAndInfos)
{
    GopFile gop;
    std::vector<std::string> names{"old"}, infos;
    // With no NAME column GetNames returns false.
    EXPECT_FALSE(gop.GetNames(names));

    gop.columns.push_back(text_column("NAME", {"a"}));
    // The NAME column holds a text, then a number, then a text; the result keeps only "a", so
    // reading stops at the number and the earlier "old" is dropped.
    gop.columns[0].rows.push_back(number_row(1));
    // text_column here serves only to build one text row.
    gop.columns[0].rows.push_back(text_column("", {"c"}).rows[0]);
    // INFO keeps an empty entry as an empty string rather than failing.
    gop.columns.push_back(text_column("INFO", {"x", ""}));
    EXPECT_FALSE(gop.GetNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"a"});
    EXPECT_TRUE(gop.GetInfos(infos));
    EXPECT_EQ(infos, (std::vector<std::string>{"x", ""}));

    GopColumn out;
    out.name = "untouched";
    // Lookup is case sensitive, and a miss leaves the output column untouched.
    EXPECT_FALSE(gop.GetColumn("info", out));
    EXPECT_EQ(out.name, "untouched");
    EXPECT_TRUE(gop.GetColumn("INFO", out));
    EXPECT_EQ(out.rows.size(), 2u);
}

// Appends one value of every type to a single packed row and reads them all back.
TEST(GopTypes, PackedRowsKeepEveryValue)
{
    GDatRow row;
    std::vector<GDatValue> values;
    const char *texts[] = {"", "text with \0 NUL", "\x82\xE9"};
    for (size_t i = 0; i < 57; i++)
    {
        GDatValue v;
        v.type = (GopType)(i + 1);
        if (GetGopTypeInfo(v.type)->kind == GopKind::Text)
            v.str = std::string(texts[i], i == 1 ? 15 : strlen(texts[i]));
        else
            for (uint32_t b = 0; b < GetGopTypeInfo(v.type)->size; b++)
                v.value[b] = (uint8_t)(i * 16 + b + 1);
        values.push_back(v);
        row.Append(v);
    }
    ASSERT_EQ(row.Count(), 57u);
    std::vector<GDatValue> back = row.Values();
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < back.size(); i++)
    {
        EXPECT_EQ(back[i].type, values[i].type);
        EXPECT_EQ(back[i].str, values[i].str);
        // The full 16-byte buffer is compared, so bytes past a type's size must also come back
        // equal.
        EXPECT_EQ(memcmp(back[i].value, values[i].value, 16), 0) << i;
    }
}
