// Parameter tables: the XML form, its exact layout, round trips through it,
// Shift-JIS texts, float texts, and every compile error with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include <tinyxml.h>

#include "GopFile.h"
#include "Utils.h"
#include "gop_test_util.h"
#include "gop_writer.h"
#include "test_util.h"

using test::GopTestTable;
using test::GopTestValue;
using test::capture_errors;
using test::gop_load;
using test::gop_save;

namespace
{

// These are the exact prefixes that the compile functions put before their error messages.
const std::string COMPILE_GMET = "bool GopFile::CompileGmet(const TiXmlElement*): ";
const std::string COMPILE_GREC = "bool GopFile::CompileGrec(const TiXmlElement*): ";
const std::string COMPILE_GDAT = "bool GopFile::CompileGdat(const TiXmlElement*): ";
const std::string COMPILE_PARAMS =
    "bool GopFile::CompileGdatParams(const TiXmlElement*, std::vector<GDatValue>&, const std::vector<GopType>&): ";
const std::string DECOMPILE_GDAT = "TiXmlElement* GopFile::DecompileGdat(TiXmlNode*) const";

// Parses a document as the file reader does (byte for byte) and compiles it.
bool compile_text(GopFile &gop, const std::string &text)
{
    TiXmlDocument doc;
    // The legacy encoding makes tinyxml keep the bytes as they are instead of reading them as
    // UTF-8, so Shift-JIS text passes through unchanged.
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    // The parse must succeed, so every failure seen in these tests comes from Compile.
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    return gop.Compile(&doc);
}

// Builds one record and one Data row holding Int32 100 and String "abc"; the record fields and the
// row's 0 become u00, u04, u0a and unk in EXAMPLE_XML.
GopTestTable example_table()
{
    GopTestTable t;
    t.column("TYPE", {"Int32", "String"}).column("NAME", {"hp", "label"}).column("INFO", {"", ""});
    t.records.push_back({0, 1, "SelfId", 0});
    t.row(0, {GopTestValue::of_int(100), GopTestValue::of_text("abc")});
    return t;
}

const char *const EXAMPLE_XML =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<GOP>\r\n"
    "    <GMET>\r\n"
    "        <Column name=\"TYPE\" row_types=\"ss\" rows=\"Int32|String\" />\r\n"
    "        <Column name=\"NAME\" row_types=\"ss\" rows=\"hp|label\" />\r\n"
    "        <Column name=\"INFO\" row_types=\"ss\" rows=\"NULL|NULL\" />\r\n"
    "    </GMET>\r\n"
    "    <GREC>\r\n"
    "        <Rec name=\"SelfId\" u00=\"0\" u04=\"1\" u0a=\"0\" />\r\n"
    "    </GREC>\r\n"
    "    <GDAT>\r\n"
    "        <!--Note: the type, name and info attributes are only informative and will be ignored in "
    "compilation. Their values are actually set in the GMET section.-->\r\n"
    "        <Data unk=\"0\">\r\n"
    "            <Param value=\"100\" type=\"Int32\" name=\"hp\" info=\"\" />\r\n"
    "            <Param value=\"abc\" type=\"String\" name=\"label\" info=\"\" />\r\n"
    "        </Data>\r\n"
    "    </GDAT>\r\n"
    "</GOP>\r\n";

// A document with the TYPE column given and one Data row of Params.
std::string doc_with(const std::string &types, const std::string &params)
{
    // Writes one 's' per '|'-separated entry, so "Int8|Int8" gives "ss".
    std::string row_types(std::count(types.begin(), types.end(), '|') + 1, 's');
    return "<GOP>\n<GMET>\n<Column name='TYPE' row_types='" + row_types + "' rows='" + types +
           "'/>\n</GMET>\n<GDAT>\n<Data" + (params.empty() ? "" : " unk='1'") + ">\n" + params +
           "</Data>\n</GDAT>\n</GOP>\n";
}

// Files in these tests are written and read by relative names such as t.gop.xml.
class GopXmlFiles : public test::InTempDir
{
};

} // namespace

TEST_F(GopXmlFiles, WorkedExampleLayout)
{
    GopFile gop;
    // The table goes from a built binary to XML and back, and the saved binary must equal the
    // first one byte for byte.
    ASSERT_TRUE(gop_load(gop, test::build_gop(example_table())));
    ASSERT_TRUE(gop.DecompileToFile("t.gop.xml"));
    EXPECT_EQ(test::read_file("t.gop.xml"), EXAMPLE_XML);

    GopFile back;
    ASSERT_TRUE(back.CompileFromFile("t.gop.xml"));
    EXPECT_EQ(gop_save(back), test::build_gop(example_table()));
}

TEST_F(GopXmlFiles, EveryTypeRoundTripsThroughTheFile)
{
    // Two seeded tables with all types must survive the trip both through a file and through the
    // in-memory document.
    for (uint32_t seed : {11u, 12u})
    {
        const std::string image = test::build_gop(test::gop_all_types_table(30, seed, false));
        GopFile gop;
        ASSERT_TRUE(gop_load(gop, image));
        ASSERT_TRUE(gop.DecompileToFile("all.gop.xml"));

        GopFile back;
        ASSERT_TRUE(back.CompileFromFile("all.gop.xml")) << seed;
        EXPECT_EQ(gop_save(back), image) << seed;

        // The same through the document in memory.
        std::unique_ptr<TiXmlDocument> doc(gop.Decompile());
        ASSERT_TRUE(doc);
        GopFile direct;
        ASSERT_TRUE(direct.Compile(doc.get()));
        EXPECT_EQ(gop_save(direct), image);
    }
}

TEST_F(GopXmlFiles, ShiftJisTextsSurviveByteForByte)
{
    // Besides raw Shift-JIS bytes, these texts hold a literal "&amp;", a bare '&', quotes and
    // angle brackets. Each must be escaped on output and unescaped on input so that the exact
    // original bytes return.
    const std::vector<std::string> texts = {"\x83\x65\x83\x58\x83\x67\x82\xE9", "\x95\x5C\x81\x5C",
                                            "\x88\xEA&amp; \x88\xEA&", "\x82\xE9\"'<>"};
    GopTestTable t;
    t.column("TYPE", {"String", "String", "String", "String"})
        .column("NAME", {"\x96\xBC\x91\x4F", "b", "c", "d"})
        .column("INFO", {"\x90\xE0\x96\xBE\x82\xE9", "", "", ""});
    t.records.push_back({0, 0, "\x82\xA0\x82\xE9", 0});
    std::vector<GopTestValue> row;
    for (const std::string &s : texts)
        row.push_back(GopTestValue::of_text(s));
    t.row(0, row);
    const std::string image = test::build_gop(t);

    GopFile gop;
    ASSERT_TRUE(gop_load(gop, image));
    ASSERT_TRUE(gop.DecompileToFile("sjis.gop.xml"));
    GopFile back;
    ASSERT_TRUE(back.CompileFromFile("sjis.gop.xml"));
    std::vector<GDatValue> values = back.rows.at(0).Values();
    for (size_t i = 0; i < texts.size(); i++)
        EXPECT_EQ(values[i].str, texts[i]) << i;
    // Record names keep their raw bytes as well.
    EXPECT_EQ(back.records.at(0).name, "\x82\xA0\x82\xE9");
    // The binary saved after the round trip must equal the original image.
    EXPECT_EQ(gop_save(back), image);

    // A leading UTF-8 byte-order mark is dropped; the rest is read byte for byte.
    test::write_file("bom.gop.xml", "\xEF\xBB\xBF" + test::read_file("sjis.gop.xml"));
    GopFile bom;
    ASSERT_TRUE(bom.CompileFromFile("bom.gop.xml"));
    EXPECT_EQ(gop_save(bom), image);
}

// Character references expand to UTF-8 bytes while the raw bytes around them stay as they are. For
// example, &#233; between raw bytes gives C3 A9 in the record name, and a reference above 0xFFFF
// gives four bytes.
TEST_F(GopXmlFiles, CharacterReferencesGiveUtf8NextToRawShiftJis)
{
    // Column entries, record names and values, each with a reference among raw bytes.
    test::write_file("refs.gop.xml",
                     "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<GOP>\r\n<GMET>\r\n"
                     "<Column name=\"TYPE\" row_types=\"ss\" rows=\"String|Int8\" />\r\n"
                     "<Column name=\"NAME\" row_types=\"ss\" rows=\"&#x540D;\x95\x5C|&#65;\" />\r\n"
                     "</GMET>\r\n<GREC>\r\n"
                     "<Rec name=\"\x82\xA0&#233;\" u00=\"0\" u04=\"1\" u0a=\"0\" />\r\n"
                     "</GREC>\r\n<GDAT>\r\n<Data unk=\"0\">\r\n"
                     "<Param value=\"\x82\xA0&#x3042;&#x1F600;\x83\x5C\" />\r\n<Param value=\"&#x35;\" />\r\n"
                     "</Data>\r\n</GDAT>\r\n</GOP>\r\n");
    GopTestTable t;
    // &#65; gives "A" in NAME, and &#x35; gives the text "5", which is read as the Int8 value 5.
    t.column("TYPE", {"String", "Int8"}).column("NAME", {"\xE5\x90\x8D\x95\x5C", "A"});
    t.records.push_back({0, 1, "\x82\xA0\xC3\xA9", 0});
    t.row(0, {GopTestValue::of_text("\x82\xA0\xE3\x81\x82\xF0\x9F\x98\x80\x83\x5C"), GopTestValue::of_int(5)});

    GopFile gop;
    // These references must compile without writing any error text.
    std::string err = capture_errors([&] { EXPECT_TRUE(gop.CompileFromFile("refs.gop.xml")); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(gop_save(gop), test::build_gop(t));
}

TEST_F(GopXmlFiles, TextCutOffAtTheEndIsAParseError)
{
    // A multi-byte lead at the very end of the text once made the parser read past its input.
    const std::string inputs[] = {
        std::string("\x3c\x3f\x78\x6d\x6c\x73\xff\xff\x3e\x3c\x72\x3e\xdf\xdd\xd1"),
        std::string("<GOP a='\xe9"),
        std::string("<GOP>\xf0"),
    };
    // Each input stops in the middle of its text, and the error must begin with the tinyxml parse
    // message; rfind at position 0 tests that the string starts with this prefix.
    for (const std::string &in : inputs)
    {
        test::write_file("cut.gop.xml", in);
        GopFile gop;
        std::string err = capture_errors([&] { EXPECT_FALSE(gop.CompileFromFile("cut.gop.xml")); });
        EXPECT_EQ(err.rfind("Error parsing file \"cut.gop.xml\". This is what tinyxml has to say: ", 0), 0u) << err;
    }

    GopFile gop;
    // A file that is missing gives its own message instead of a parse error.
    std::string err = capture_errors([&] { EXPECT_FALSE(gop.CompileFromFile("missing.gop.xml")); });
    EXPECT_EQ(err, "Cannot open file \"missing.gop.xml\"\n");
}

TEST(GopXml, FloatTextsReadBackToTheSameBits)
{
    // Every finite float FloatToString writes, both infinities, through both float readers.
    std::vector<uint32_t> bits = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u,
                                  0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x3F800000u,
                                  0x4CBEBC20u, 0x501502F9u, 0x3DCCCCCDu};
    // Runs a 13/17/5 xorshift sequence from seed 1 to get 200000 repeatable bit patterns.
    uint32_t x = 1;
    for (int i = 0; i < 200000; i++)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // An exponent field of all ones means infinity or NaN, so those patterns are skipped; the
        // fixed list above already holds both infinities.
        if ((x & 0x7F800000u) != 0x7F800000u)
            bits.push_back(x);
    }
    for (uint32_t b : bits)
    {
        // The text that FloatToString writes must read back to the same 32 bits through both the
        // single reader and the list reader.
        const std::string text = Utils::FloatToString(test::float_of(b));
        TiXmlElement e("Param");
        e.SetAttribute("value", text);
        e.SetAttribute("list", text + "," + text + "," + text);
        float f = 0, v[3] = {};
        ASSERT_TRUE(Utils::ReadAttrFloat(&e, "value", &f)) << text;
        ASSERT_EQ(test::bits_of(f), b) << text;
        ASSERT_TRUE(Utils::ReadAttrMultipleFloats(&e, "list", v, 3)) << text;
        // Checking the third item of the list shows the list reader does not lose precision after
        // earlier items.
        ASSERT_EQ(test::bits_of(v[2]), b) << text;
    }

    // A NaN keeps its sign, not its payload.
    GopTestTable t;
    t.column("TYPE", {"Float32", "Vector3"}).column("NAME", {"a", "b"}).column("INFO", {"", ""});
    // The Float32 holds a negative NaN with a payload and the Vector3 starts with a positive NaN
    // whose quiet bit is clear. Both come back as the plain quiet NaN with only the sign kept.
    t.row(0, {GopTestValue::of_int(0xFFC00123u), GopTestValue::of_ints({0x7F800001, 1, 2})});
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, test::build_gop(t)));
    std::unique_ptr<TiXmlDocument> doc(gop.Decompile());
    GopFile back;
    ASSERT_TRUE(back.Compile(doc.get()));
    std::vector<GDatValue> values = back.rows.at(0).Values();
    uint32_t f32, vec0;
    memcpy(&f32, values[0].value, 4);
    memcpy(&vec0, values[1].value, 4);
    EXPECT_EQ(f32, 0xFFC00000u);
    EXPECT_EQ(vec0, 0x7FC00000u);
}

TEST(GopXml, ValueTexts)
{
    GopTestTable t;
    t.column("TYPE", {"Int8", "Int16", "UInt8", "UInt16", "UInt32", "bool", "Rgba", "IVector4", "Vector3",
                      "MsMotionID"})
        .column("NAME", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        .column("INFO", {"", "", "", "", "", "", "", "", "", ""});
    // The unk of 4294967295 must print unsigned.
    t.row(4294967295u, {GopTestValue::of_int(0xFF), GopTestValue::of_int(0x8000), GopTestValue::of_int(0xFF),
                        GopTestValue::of_int(0xFFFF), GopTestValue::of_int(0xFFFFFFFF), GopTestValue::of_int(1),
                        GopTestValue::of_int(0xAB), GopTestValue::of_ints({-1, 0, 2147483647, -2147483647 - 1}),
                        GopTestValue::of_floats({1.0f, -0.0f, 0.1f}), GopTestValue::of_int(0xFFFFFFFE)});
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, test::build_gop(t)));
    std::unique_ptr<TiXmlDocument> doc(gop.Decompile());
    ASSERT_TRUE(doc);
    const TiXmlElement *data = doc->RootElement()->FirstChildElement("GDAT")->FirstChildElement("Data");
    EXPECT_STREQ(data->Attribute("unk"), "4294967295");
    std::vector<std::string> values;
    for (const TiXmlElement *p = data->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param"))
        values.push_back(p->Attribute("value"));
    // Int8 0xFF and Int16 0x8000 print signed, unsigned types print unsigned, bool prints "true"
    // and Rgba prints eight lowercase hex digits. Vector items are joined by commas, -0.0 keeps
    // its sign, 0.1f prints as "0.100000001", and MsMotionID 0xFFFFFFFE prints as "-2".
    EXPECT_EQ(values, (std::vector<std::string>{"-1", "-32768", "255", "65535", "4294967295", "true", "0x000000ab",
                                                "-1,0,2147483647,-2147483648", "1.0,-0.0,0.100000001", "-2"}));
}

// Each case must make Compile fail with exactly the given error text and leave the GopFile empty.
TEST(GopXml, CompileErrorsNameTheLine)
{
    const std::string GMET_ONLY_HEAD = "<GOP>\n<GMET>\n";
    struct Case
    {
        const char *what;
        std::string doc;
        std::string message;
    } cases[] = {
        {"no GOP root", "<GOPX/>", "Cannot find\"GOP\" in xml.\n"},
        {"column without name", GMET_ONLY_HEAD + "<Column row_types='s' rows='Int8'/>\n</GMET></GOP>",
         COMPILE_GMET + "failed to read attribute \"name\", at line 3.\n"},
        {"column without row_types", GMET_ONLY_HEAD + "\n<Column name='TYPE' rows='Int8'/>\n</GMET></GOP>",
         COMPILE_GMET + "failed to read attribute \"row_types\", at line 4.\n"},
        {"column without rows", GMET_ONLY_HEAD + "<Column name='TYPE' row_types='s'/>\n</GMET></GOP>",
         COMPILE_GMET + "failed to read attribute \"rows\", at line 3.\n"},
        {"row_types and rows differ", GMET_ONLY_HEAD + "<Column name='X' row_types='ss' rows='a'/></GMET></GOP>",
         COMPILE_GMET + "Error: \"row_types\" needs to have same number of elements than \"rows\". At line 3.\n"},
        {"column without entries", GMET_ONLY_HEAD + "<Column name='X' row_types='' rows=''/></GMET></GOP>",
         COMPILE_GMET + "Error: \"row_types\" needs to have same number of elements than \"rows\". At line 3.\n"},
        {"number above 16 bits", GMET_ONLY_HEAD + "<Column name='X' row_types='si' rows='a|70000'/></GMET></GOP>",
         COMPILE_GMET + "a number value is either not a number or too large for 16bit, at line 3.\n"},
        {"number that is no number", GMET_ONLY_HEAD + "<Column name='X' row_types='si' rows='a|x'/></GMET></GOP>",
         COMPILE_GMET + "a number value is either not a number or too large for 16bit, at line 3.\n"},
        {"number in TYPE", GMET_ONLY_HEAD + "<Column name='TYPE' row_types='i' rows='7'/></GMET></GOP>",
         COMPILE_GMET + "the \"row_types\" for column \"TYPE\" must be all 's', at line 3.\n"},
        {"no number in TYPE", GMET_ONLY_HEAD + "<Column name='TYPE' row_types='i' rows='Int8'/></GMET></GOP>",
         COMPILE_GMET + "a number value is either not a number or too large for 16bit, at line 3.\n"},
        {"unknown row type", GMET_ONLY_HEAD + "<Column name='X' row_types='sx' rows='a|b'/></GMET></GOP>",
         COMPILE_GMET + "Unrecognized type 'x', at line 3.\n"},
        {"no TYPE column", GMET_ONLY_HEAD + "<Column name='X' row_types='s' rows='a'/></GMET></GOP>",
         COMPILE_GMET + "Error: \"TYPE\" column is mandatory.\n"},
        {"TYPE column without entries", "<GOP><GMET><Column name='TYPE' row_types='' rows=''/></GMET></GOP>",
         COMPILE_GMET + "Error: \"row_types\" needs to have same number of elements than \"rows\". At line 1.\n"},
        {"record u0a above 16 bits",
         "<GOP>\n<GREC>\n<Rec name='a' u00='1' u04='2' u0a='0'/>\n<Rec name='b' u00='1' u04='2' u0a='65536'/>\n"
         "</GREC></GOP>",
         COMPILE_GREC + "Failed to read attribute \"u0a\", at line 4.\n"},
        {"record without name", "<GOP><GREC>\n\n<Rec u00='1' u04='2' u0a='0'/></GREC></GOP>",
         COMPILE_GREC + "Failed to read attribute \"name\", at line 3.\n"},
        {"record without u04", "<GOP><GREC><Rec name='a' u00='1' u0a='0'/></GREC></GOP>",
         COMPILE_GREC + "Failed to read attribute \"u04\", at line 1.\n"},
        {"GDAT without GMET", "<GOP><GDAT><Data unk='0'/></GDAT></GOP>", ""},
        {"data without unk", doc_with("Int8", ""),
         COMPILE_GDAT + "Failed to read attribute \"unk\", at line 6.\n"},
        {"one Param too many", doc_with("Int8", "<Param value='1'/>\n<Param value='2'/>\n"),
         COMPILE_PARAMS + "The number of \"Param\" must be the same than the number of \"TYPE\" in \"GMET\", at line 6.\n"},
        {"one Param too few", doc_with("Int8|Int8", "<Param value='1'/>\n"),
         COMPILE_PARAMS + "The number of \"Param\" must be the same than the number of \"TYPE\" in \"GMET\", at line 6.\n"},
        {"Int8 of 200", doc_with("Int8", "\n<Param value='200'/>\n"),
         COMPILE_PARAMS + "Failed to read Int8 value, at line 8.\n"},
        {"Int16 out of range", doc_with("Int16", "<Param value='32768'/>\n"),
         COMPILE_PARAMS + "Failed to read Int16 value, at line 7.\n"},
        {"UInt16 out of range", doc_with("UInt16", "<Param value='65536'/>\n"),
         COMPILE_PARAMS + "Failed to read UInt16 value, at line 7.\n"},
        {"UInt8 out of range", doc_with("UInt8", "<Param value='256'/>\n"),
         COMPILE_PARAMS + "Failed to read UInt8 value, at line 7.\n"},
        {"String without value", doc_with("String", "<Param/>\n"),
         COMPILE_PARAMS + "Failed to read String value, at line 7.\n"},
        {"Int32 without value", doc_with("Direction", "<Param type='Int32'/>\n"),
         COMPILE_PARAMS + "Failed to read Int32 (or similar) value, at line 7.\n"},
        {"UInt32 without value", doc_with("UInt32", "<Param/>\n"),
         COMPILE_PARAMS + "Failed to read UInt32 value, at line 7.\n"},
        {"Rgba without value", doc_with("Rgba", "<Param/>\n"),
         COMPILE_PARAMS + "Failed to read Rgba value, at line 7.\n"},
        {"bool without value", doc_with("bool", "<Param/>\n"),
         COMPILE_PARAMS + "Failed to read Bool value, at line 7.\n"},
        {"IVector4 of three", doc_with("IVector4", "<Param value='1,2,3'/>\n"),
         COMPILE_PARAMS + "Failed to read IVector4 value, at line 7.\n"},
        {"Float32 that is no number", doc_with("Float32", "<Param value='abc'/>\n"),
         COMPILE_PARAMS + "Failed to read Float32 value, at line 7.\n"},
        {"FRgb of four", doc_with("FRgb", "<Param value='1,2,3,4'/>\n"),
         COMPILE_PARAMS + "Failed to read Vector3 or Frgb value, at line 7.\n"},
        {"Vector4 with an empty item", doc_with("Vector4", "<Param value='1,2,3,NULL'/>\n"),
         COMPILE_PARAMS + "Failed to read Vector4 or Frgba value, at line 7.\n"},
        {"unknown type", doc_with("Int64", "<Param/>"),
         "bool GopFile::GetTypes(std::vector<GopType>&) const: unrecognized type \"Int64\"\nSignature is Int64\n"},
    };
    for (const Case &c : cases)
    {
        // A new GopFile for each case keeps one case's state out of the next.
        GopFile gop;
        bool ok = true;
        // In "number in TYPE" the entry '7' parses as a number, so the TYPE rule reports it. In
        // "no number in TYPE" 'Int8' fails the number parse first, so number errors are checked
        // before the TYPE-must-be-'s' rule.
        std::string err = capture_errors([&] { ok = compile_text(gop, c.doc); });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        // Nothing half-compiled stays behind for Save.
        EXPECT_TRUE(gop.columns.empty() && gop.records.empty() && gop.rows.empty() && gop.row_unks.empty())
            << c.what;
    }
}

// Shows what Compile accepts, including several inputs that are loosely formed.
TEST(GopXml, WhatCompiles)
{
    GopFile gop;
    // Neither GMET nor GDAT: it compiles, and Save then fails.
    ASSERT_TRUE(compile_text(gop, "<GOP><Other/></GOP>"));
    // A file with no GMET or GDAT compiles, but its save then yields an empty image.
    EXPECT_EQ(gop_save(gop), "");

    const std::string doc =
        "<GOP>\n<Skip/><GMET><Skip/>"
        "<Column name='TYPE' row_types='sssssss' rows=' UInt8 | Int8 |bool|bool|bool|IVector4|bool'/>"
        "<Column name='X' row_types='sis' rows=' a | 7 |NULL'/></GMET>"
        "<GMET><Column name='Y' row_types='s' rows='ignored'/></GMET>"
        "<GREC><Rec name='r' u00='abc' u04='0x10' u0a='65535'/></GREC>"
        "<GDAT><Skip/><Data unk='3'><Skip/><Param value='200'/><Param value='-128'/><Param value='TRUE'/>"
        "<Param value='yes'/><Param value='0'/><Param value='1, 2, 3, 4'/><Param value='1'/></Data></GDAT>"
        "<GREC><Rec name='s' u00='1' u04='2' u0a='3'/></GREC></GOP>";
    // Only the first GMET counts, while both GREC blocks add records. Spaces around entries are
    // trimmed and NULL becomes an empty string. u00='abc' reads as 0 and u04='0x10' reads as hex
    // 16.
    ASSERT_TRUE(compile_text(gop, doc));
    ASSERT_EQ(gop.columns.size(), 2u);
    EXPECT_EQ(gop.columns[1].rows[0].str, "a");
    EXPECT_FALSE(gop.columns[1].rows[1].is_string);
    EXPECT_EQ(gop.columns[1].rows[1].number, 7);
    EXPECT_EQ(gop.columns[1].rows[2].str, "");
    ASSERT_EQ(gop.records.size(), 2u);
    EXPECT_EQ(gop.records[0].u00, 0u);
    EXPECT_EQ(gop.records[0].u04, 16u);
    EXPECT_EQ(gop.row_unks, std::vector<uint32_t>{3});
    std::vector<GDatValue> v = gop.rows.at(0).Values();
    // A UInt8 of 200 is accepted, unlike the Int8 case in the error table, and an Int8 of -128 is
    // stored as the byte 0x80.
    EXPECT_EQ(v[0].value[0], 200);
    EXPECT_EQ(v[1].value[0], 0x80);
    // Booleans: 'TRUE' and '1' give 1, while 'yes' and '0' give 0.
    EXPECT_EQ(v[2].value[0], 1);
    EXPECT_EQ(v[3].value[0], 0);
    EXPECT_EQ(v[4].value[0], 0);
    // Spaces after the commas in "1, 2, 3, 4" are accepted; byte 12 begins the fourth item.
    EXPECT_EQ(v[5].value[12], 4);
    EXPECT_EQ(v[6].value[0], 1);
    EXPECT_NE(gop_save(gop), "");
}

TEST(GopXml, DecompileNeedsNamesAndInfos)
{
    GopTestTable t = example_table();
    // Without the INFO column the reported failure is the GetNames text.
    t.columns.pop_back();
    GopFile gop;
    ASSERT_TRUE(gop_load(gop, test::build_gop(t)));
    TiXmlDocument *doc = nullptr;
    std::string err = capture_errors([&] { doc = gop.Decompile(); });
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(err, DECOMPILE_GDAT + ": GetNames failed.\n");

    t = example_table();
    // An INFO column one entry shorter than NAME gives the names/infos mismatch.
    t.columns[2].rows.pop_back();
    ASSERT_TRUE(gop_load(gop, test::build_gop(t)));
    err = capture_errors([&] { doc = gop.Decompile(); });
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(err, DECOMPILE_GDAT + " names - infos size mismatch.\n");

    t = example_table();
    // NAME and INFO agree with each other but are one entry short of the row's values, which gives
    // the gdat size mismatch.
    t.columns[1].rows.pop_back();
    t.columns[2].rows.pop_back();
    ASSERT_TRUE(gop_load(gop, test::build_gop(t)));
    err = capture_errors([&] { doc = gop.Decompile(); });
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(err, DECOMPILE_GDAT + ": gdat size mismatch with names/infos.\n");
}

TEST_F(GopXmlFiles, FailedDecompileWritesNothing)
{
    GopFile gop;
    std::string err = capture_errors([&] { EXPECT_FALSE(gop.DecompileToFile("none.gop.xml")); });
    EXPECT_EQ(err, DECOMPILE_GDAT + ": GetNames failed.\nDecompilation of file \"none.gop.xml\" failed.\n");
    EXPECT_FALSE(test::exists("none.gop.xml"));
}
