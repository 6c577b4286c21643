// Parameter elements: what the writers put into an object element, that it
// reads back after printing and parsing, and the readers' failures with the
// messages of their twins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <tinyxml.h>

#include "UtilsXmlParam.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Adds no members to test::InTempDir; it only gives the tests below that fixture.
class XmlParam : public test::InTempDir
{
};

// A document "<Root>" holding "<Object>", whose start tag stands on line 2
// once printed and parsed again.
class Parsed
{
public:
    // The parsed document owns every element, so object stays valid only as long as this Parsed
    // lives.
    TiXmlDocument doc;
    // Set by parse. It is null when the text has no Root holding an Object.
    const TiXmlElement *object = nullptr;

    // Prints the object built by fill and parses the text.
    template <typename Fill, typename = std::enable_if_t<!std::is_convertible<Fill, std::string>::value>>
    explicit Parsed(Fill fill)
    {
        // After LinkEndChild the built document owns root and obj, so the two news need no
        // deletes.
        TiXmlDocument built;
        TiXmlElement *root = new TiXmlElement("Root");
        built.LinkEndChild(root);
        TiXmlElement *obj = new TiXmlElement("Object");
        root->LinkEndChild(obj);
        // fill runs before printing, so text holds exactly what the writers put into the Object.
        fill(obj);
        TiXmlPrinter printer;
        built.Accept(&printer);
        // text is kept so failed expectations can print it. The Blobs test also searches it for
        // the exact CDATA layout.
        text = printer.Str();
        parse();
    }

    // The enable_if on the template constructor keeps std::string and string literals from binding
    // to Fill, so they come here and are parsed as given.
    explicit Parsed(const std::string &xml) : text(xml) { parse(); }

    std::string text;

private:
    void parse()
    {
        // Both constructors set text before calling parse.
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.Error()) << text;
        const TiXmlElement *root = doc.FirstChildElement("Root");
        // The null check on root avoids a dereference when parsing failed; object then stays null.
        object = root ? root->FirstChildElement("Object") : nullptr;
        EXPECT_NE(object, nullptr) << text;
    }
};

std::string value_of(const Parsed &p, const char *name)
{
    const TiXmlElement *e = p.object->FirstChildElement(name);
    const char *v = e ? e->Attribute("value") : nullptr;
    return v ? v : "<none>";
}

std::string cannot_read(const std::string &name, int line)
{
    return "Cannot read parameter \"" + name + "\" (object at line " + std::to_string(line) + ")\n";
}

TEST_F(XmlParam, ValueTextsAndRoundTrips)
{
    const uint8_t guid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    Parsed p([&](TiXmlElement *o) {
        Utils::WriteParamString(o, "text", "a <b> & \"c\"");
        Utils::WriteParamUnsigned(o, "speed", 7);
        Utils::WriteParamUnsigned(o, "speed_hex", 7, true);
        Utils::WriteParamUnsigned(o, "big", 0xFFFFFFFFFFFFFFFFULL);
        Utils::WriteParamSigned(o, "neg", -5);
        Utils::WriteParamMultipleUnsigned(o, "u32", std::vector<uint32_t>{1, 0xFFFFFFFF}, true);
        Utils::WriteParamMultipleUnsigned(o, "u16", std::vector<uint16_t>{2, 65535});
        Utils::WriteParamMultipleUnsigned(o, "u8", std::vector<uint8_t>{3, 255}, true);
        Utils::WriteParamGUID(o, "guid", guid);
        Utils::WriteParamBoolean(o, "yes", true);
        Utils::WriteParamBoolean(o, "no", false);
        Utils::WriteParamFloat(o, "f", 1.0f);
        // Floats keep one decimal even when whole, and lists are joined with ", ".
        Utils::WriteParamMultipleFloats(o, "floats", {1.0f, 0.5f});
    });

    EXPECT_EQ(value_of(p, "speed"), "7");
    EXPECT_EQ(value_of(p, "speed_hex"), "0x7");
    EXPECT_EQ(value_of(p, "big"), "18446744073709551615");
    EXPECT_EQ(value_of(p, "u32"), "0x1, 0xffffffff");
    EXPECT_EQ(value_of(p, "u8"), "0x3, 0xff");
    EXPECT_EQ(value_of(p, "guid"), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(value_of(p, "f"), "1.0");
    EXPECT_EQ(value_of(p, "floats"), "1.0, 0.5");

    std::string s;
    EXPECT_TRUE(Utils::ReadParamString(p.object, "text", s));
    EXPECT_EQ(s, "a <b> & \"c\"");
    uint32_t u32 = 0;
    EXPECT_TRUE(Utils::ReadParamUnsigned(p.object, "speed", &u32));
    EXPECT_EQ(u32, 7u);
    EXPECT_TRUE(Utils::ReadParamUnsigned(p.object, "speed_hex", &u32));
    EXPECT_EQ(u32, 7u);
    uint64_t u64 = 0;
    EXPECT_TRUE(Utils::ReadParamUnsigned(p.object, "big", &u64));
    EXPECT_EQ(u64, 0xFFFFFFFFFFFFFFFFULL);
    int32_t i32 = 0;
    EXPECT_TRUE(Utils::ReadParamSigned(p.object, "neg", &i32));
    EXPECT_EQ(i32, -5);

    std::vector<uint32_t> l32;
    std::vector<uint16_t> l16;
    std::vector<uint8_t> l8;
    EXPECT_TRUE(Utils::ReadParamMultipleUnsigned(p.object, "u32", l32));
    EXPECT_EQ(l32, (std::vector<uint32_t>{1, 0xFFFFFFFF}));
    EXPECT_TRUE(Utils::ReadParamMultipleUnsigned(p.object, "u16", l16));
    EXPECT_EQ(l16, (std::vector<uint16_t>{2, 65535}));
    EXPECT_TRUE(Utils::ReadParamMultipleUnsigned(p.object, "u8", l8));
    EXPECT_EQ(l8, (std::vector<uint8_t>{3, 255}));

    uint8_t back[16] = {};
    EXPECT_TRUE(Utils::ReadParamGUID(p.object, "guid", back));
    EXPECT_EQ(memcmp(back, guid, 16), 0);

    bool b = false;
    EXPECT_TRUE(Utils::ReadParamBoolean(p.object, "yes", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(Utils::ReadParamBoolean(p.object, "no", &b));
    EXPECT_FALSE(b);

    float f = 0;
    EXPECT_TRUE(Utils::ReadParamFloat(p.object, "f", &f));
    EXPECT_EQ(f, 1.0f);
    float two[2] = {9, 9}, three[3] = {9, 9, 9};
    EXPECT_TRUE(Utils::ReadParamMultipleFloats(p.object, "floats", two, 2));
    EXPECT_EQ(two[0], 1.0f);
    EXPECT_EQ(two[1], 0.5f);
    // The fixed-count reader needs exactly that many values: two stored values into three slots
    // fails and leaves three[0] at 9.
    EXPECT_FALSE(Utils::ReadParamMultipleFloats(p.object, "floats", three, 3));
    EXPECT_EQ(three[0], 9.0f);
}

TEST_F(XmlParam, StringLists)
{
    Parsed p([](TiXmlElement *o) {
        Utils::WriteParamMultipleStrings(o, "three", {"a", "", "b"});
        Utils::WriteParamMultipleStrings(o, "one_empty", {""});
        Utils::WriteParamMultipleStrings(o, "none", {});
    });
    EXPECT_EQ(value_of(p, "three"), "a, NULL, b");
    EXPECT_EQ(value_of(p, "one_empty"), "NULL");
    EXPECT_EQ(value_of(p, "none"), "");

    // Seeded with "old" to show that the reader replaces the list rather than appending to it.
    std::vector<std::string> list = {"old"};
    const TiXmlElement *elem = nullptr;
    EXPECT_TRUE(Utils::ReadParamMultipleStrings(p.object, "three", list, &elem));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(elem, p.object->FirstChildElement("three"));
    EXPECT_TRUE(Utils::ReadParamMultipleStrings(p.object, "one_empty", list));
    EXPECT_TRUE(list.empty());
    list = {"old"};
    EXPECT_TRUE(Utils::ReadParamMultipleStrings(p.object, "none", list));
    EXPECT_TRUE(list.empty());

    list = {"old"};
    // For a missing name the reader returns false and leaves the list as it was.
    EXPECT_FALSE(Utils::ReadParamMultipleStrings(p.object, "missing", list));
    EXPECT_EQ(list, std::vector<std::string>{"old"});
}

TEST_F(XmlParam, Blobs)
{
    Parsed p([](TiXmlElement *o) {
        // "abc" goes into a CDATA section as "YWJj". The empty blob still gets a CDATA section,
        // and "bare" gets none.
        Utils::WriteParamBlob(o, "abc", (const uint8_t *)"abc", 3);
        Utils::WriteParamBlob(o, "empty", nullptr, 0);
        o->LinkEndChild(new TiXmlElement("bare"));
    });
    // Children of Object are indented 8 spaces and the CDATA 12, each on its own line.
    EXPECT_NE(p.text.find("<abc>\n            <![CDATA[\nYWJj\n]]>\n        </abc>"), std::string::npos) << p.text;
    EXPECT_NE(p.text.find("<![CDATA[\n]]>"), std::string::npos) << p.text;

    // Seeded with 99 so the test sees the reader overwrite it.
    uint64_t size = 99;
    uint8_t *data = Utils::ReadParamBlob(p.object, "abc", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(memcmp(data, "abc", 3), 0);
    // The caller owns the returned buffer and frees it with delete[].
    delete[] data;

    size = 99;
    data = Utils::ReadParamBlob(p.object, "empty", &size);
    ASSERT_NE(data, nullptr);
    // An empty blob gives a non-null buffer with size 0, unlike "bare" and "missing", which give
    // null.
    EXPECT_EQ(size, 0u);
    delete[] data;

    EXPECT_EQ(Utils::ReadParamBlob(p.object, "bare", &size), nullptr);
    EXPECT_EQ(Utils::ReadParamBlob(p.object, "missing", &size), nullptr);

    // b holds '!', which base64 lacks; c holds three characters, short of a four-character group.
    Parsed bad("<Root>\n<Object>\n<b><![CDATA[Y!Jj]]></b>\n<c><![CDATA[YWJ]]></c>\n</Object>\n</Root>");
    CaptureStderr();
    EXPECT_EQ(Utils::GetParamBlob(bad.object, "b", &size), nullptr);
    EXPECT_EQ(Utils::GetParamBlob(bad.object, "c", &size), nullptr);
    // GetParamBlob prints one line per failed call, in call order.
    EXPECT_EQ(GetCapturedStderr(), cannot_read("b", 2) + cannot_read("c", 2));
}

TEST_F(XmlParam, OnlyTheFirstElementOfANameCounts)
{
    Parsed twice([](TiXmlElement *o) {
        Utils::WriteParamUnsigned(o, "speed", 1);
        Utils::WriteParamUnsigned(o, "speed", 2);
    });
    uint32_t v = 0;
    EXPECT_TRUE(Utils::ReadParamUnsigned(twice.object, "speed", &v));
    EXPECT_EQ(v, 1u);

    // The first speed has no value. The readers do not fall through to the second speed, so all
    // four fail.
    Parsed first_bare("<Root>\n<Object>\n<speed/>\n<speed value=\"5\"/>\n</Object>\n</Root>");
    v = 42;
    std::string s = "kept";
    float f = 4.0f;
    std::vector<uint8_t> l8 = {1};
    EXPECT_FALSE(Utils::ReadParamUnsigned(first_bare.object, "speed", &v));
    EXPECT_FALSE(Utils::ReadParamString(first_bare.object, "speed", s));
    EXPECT_FALSE(Utils::ReadParamFloat(first_bare.object, "speed", &f));
    EXPECT_FALSE(Utils::ReadParamMultipleUnsigned(first_bare.object, "speed", l8));
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(f, 4.0f);
    // The scalar outputs stay untouched, but the list reader has emptied l8.
    EXPECT_TRUE(l8.empty());
}

TEST_F(XmlParam, WidthLimitsAndTheirMessages)
{
    // w fits 32 bits but not 16, and b does not fit 8. In l the second value is too wide for 16
    // bits. m has no spaces after its commas, and a holds three values.
    Parsed p("<Root>\n<Object>\n<w value=\"70000\"/>\n<b value=\"256\"/>\n<l value=\"1, 70000\"/>\n"
             "<m value=\"1,300,2\"/>\n<a value=\"1,2,3\"/>\n</Object>\n</Root>");
    uint16_t v16 = 7;
    uint8_t v8 = 7;
    uint32_t v32 = 0;
    // The width check follows the destination type: 70000 fails into uint16_t and succeeds into
    // uint32_t.
    EXPECT_FALSE(Utils::ReadParamUnsigned(p.object, "w", &v16));
    EXPECT_TRUE(Utils::ReadParamUnsigned(p.object, "w", &v32));
    EXPECT_EQ(v32, 70000u);
    EXPECT_FALSE(Utils::ReadParamUnsigned(p.object, "b", &v8));

    CaptureStderr();
    EXPECT_FALSE(Utils::GetParamUnsigned(p.object, "w", &v16));
    EXPECT_FALSE(Utils::GetParamUnsigned(p.object, "b", &v8));
    EXPECT_FALSE(Utils::GetParamUnsigned(p.object, "missing", &v16));
    std::vector<uint16_t> l16;
    EXPECT_FALSE(Utils::GetParamMultipleUnsigned(p.object, "l", l16));
    // An out-of-range value gets its own "bits limit" message, while a missing name and a bad list
    // get cannot_read.
    EXPECT_EQ(GetCapturedStderr(), "Parameter \"w\" is out of 16 bits limit. (object at line 2)\n"
                                   "Parameter \"b\" is out of 8 bits limit. (object at line 2)\n" +
                                       cannot_read("missing", 2) + cannot_read("l", 2));
    EXPECT_EQ(v16, 7);
    EXPECT_EQ(v8, 7);
    EXPECT_EQ(l16, std::vector<uint16_t>{1});

    std::vector<uint8_t> l8;
    EXPECT_FALSE(Utils::ReadParamMultipleUnsigned(p.object, "m", l8));
    EXPECT_EQ(l8, std::vector<uint8_t>{1});

    uint32_t a3[3] = {}, a2[2] = {9, 9};
    EXPECT_TRUE(Utils::ReadParamMultipleUnsigned(p.object, "a", a3, 3));
    EXPECT_EQ(a3[2], 3u);
    // An array of the wrong length fails and leaves a2 untouched.
    EXPECT_FALSE(Utils::ReadParamMultipleUnsigned(p.object, "a", a2, 2));
    EXPECT_EQ(a2[0], 9u);
}

TEST_F(XmlParam, SeveralNames)
{
    Parsed only_width("<Root>\n<Object>\n<width value=\"12\"/>\n<h value=\"70000\"/>\n<h2 value=\"3\"/>\n"
                      "</Object>\n</Root>");
    uint32_t v = 0;
    // Names are tried in order: "w" is absent, so "width" supplies 12.
    EXPECT_TRUE(Utils::ReadParamUnsignedWithMultipleNames(only_width.object, &v, "w", "width"));
    EXPECT_EQ(v, 12u);
    uint16_t v16 = 0;
    // A value beyond 16 bits counts as failed, so the next name is tried.
    EXPECT_TRUE(Utils::ReadParamUnsignedWithMultipleNames(only_width.object, &v16, "h", "x", "h2"));
    EXPECT_EQ(v16, 3);
    float f = 1.0f;
    // None of x, y, z exists, with a null among the names. The call returns false and f keeps 1.0.
    EXPECT_FALSE(Utils::ReadParamFloatWithMultipleNames(only_width.object, &f, "x", "y", nullptr, "z"));
    EXPECT_EQ(f, 1.0f);

    CaptureStderr();
    v = 5;
    EXPECT_FALSE(Utils::GetParamUnsignedWithMultipleNames(only_width.object, &v, "w", "wide"));
    // Only the first name, "w", is reported, once, although "wide" was tried too; v keeps 5.
    EXPECT_EQ(GetCapturedStderr(), cannot_read("w", 2));
    EXPECT_EQ(v, 5u);
}

TEST_F(XmlParam, GuidTexts)
{
    const uint8_t expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    // upper uses capital hex and blanks is wrapped in spaces, and both read. braces is wrapped in
    // braces and fails. dash has a '0' where the third dash belongs.
    Parsed p("<Root>\n<Object>\n"
             "<upper value=\"00112233-4455-6677-8899-AABBCCDDEEFF\"/>\n"
             "<blanks value=\"  00112233-4455-6677-8899-aabbccddeeff \"/>\n"
             "<braces value=\"{00112233-4455-6677-8899-aabbccddeeff}\"/>\n"
             "<dash value=\"00112233-4455-667708899-aabbccddeeff\"/>\n"
             "</Object>\n</Root>");
    uint8_t g[16] = {};
    EXPECT_TRUE(Utils::ReadParamGUID(p.object, "upper", g));
    EXPECT_EQ(memcmp(g, expected, 16), 0);
    memset(g, 0, 16);
    EXPECT_TRUE(Utils::ReadParamGUID(p.object, "blanks", g));
    EXPECT_EQ(memcmp(g, expected, 16), 0);
    EXPECT_FALSE(Utils::ReadParamGUID(p.object, "braces", g));

    // The bytes before the bad character are stored already.
    memset(g, 0xEE, 16);
    // g is filled with 0xEE so the test can see which bytes the failed read wrote.
    CaptureStderr();
    EXPECT_FALSE(Utils::GetParamGUID(p.object, "dash", g));
    EXPECT_EQ(GetCapturedStderr(), cannot_read("dash", 2));
    EXPECT_EQ(memcmp(g, expected, 8), 0);
    // The first 8 bytes, up to the bad character, match expected; byte 8 keeps its 0xEE.
    EXPECT_EQ(g[8], 0xEE);
}

TEST_F(XmlParam, TextsThatDoNotConvert)
{
    // f holds a non-number, e is empty, n holds a non-number for the unsigned reader, fl ends in
    // NULL, and word holds "yes".
    Parsed p("<Root>\n<Object>\n<f value=\"abc\"/>\n<e value=\"\"/>\n<n value=\"abc\"/>\n"
             "<fl value=\"1.0,NULL\"/>\n<word value=\"yes\"/>\n</Object>\n</Root>");
    float f = 2.0f;
    EXPECT_FALSE(Utils::ReadParamFloat(p.object, "f", &f));
    EXPECT_FALSE(Utils::ReadParamFloat(p.object, "e", &f));
    // Both float reads fail and f keeps 2.0.
    EXPECT_EQ(f, 2.0f);
    uint32_t u = 9;
    EXPECT_TRUE(Utils::ReadParamUnsigned(p.object, "n", &u));
    // The unsigned reader returns true for "abc" and stores 0.
    EXPECT_EQ(u, 0u);
    std::vector<float> fl;
    EXPECT_FALSE(Utils::ReadParamMultipleFloats(p.object, "fl", fl));
    // The float list keeps 1.0 and then fails at NULL.
    EXPECT_EQ(fl, std::vector<float>{1.0f});
    bool b = true;
    EXPECT_TRUE(Utils::ReadParamBoolean(p.object, "word", &b));
    // "yes" reads successfully, but the value it gives is false.
    EXPECT_FALSE(b);

    CaptureStderr();
    EXPECT_FALSE(Utils::GetParamFloat(p.object, "f", &f));
    EXPECT_FALSE(Utils::GetParamMultipleFloats(p.object, "fl", fl));
    EXPECT_EQ(GetCapturedStderr(), cannot_read("f", 2) + cannot_read("fl", 2));
}

} // namespace
