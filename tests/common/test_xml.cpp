// Typed access to XML documents: root lookup, counting, comments and the
// attribute readers with their range, boolean, list and array rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <tinyxml.h>

#include "UtilsXml.h"
#include "test_util.h"

namespace
{

// An element with one attribute "a" holding the text.
struct Elem
{
    // Held by value, so each Elem owns a fresh element and the readers never see another case's
    // attribute.
    TiXmlElement e{"e"};
    explicit Elem(const std::string &text) { e.SetAttribute("a", text); }
};

} // namespace

TEST(XmlAccess, FindRootLooksAtTopLevelElementsOnly)
{
    TiXmlDocument doc;
    doc.Parse("<GOPX/><gop/><GOP id='1'/><X><GOP id='2'/></X>");
    ASSERT_FALSE(doc.Error());
    // Only top-level elements whose name matches exactly, case included, count. "GOPX" and "gop"
    // are passed over, and the first "GOP" (id 1) is returned instead of the nested one.
    TiXmlElement *root = Utils::FindRoot(TiXmlHandle(&doc), "GOP");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("id"), "1");

    TiXmlDocument nested;
    nested.Parse("<X><GOP/></X>");
    // A match nested inside another element is not found, whatever the case of the name.
    EXPECT_EQ(Utils::FindRoot(TiXmlHandle(&nested), "GOP"), nullptr);
    EXPECT_EQ(Utils::FindRoot(TiXmlHandle(&nested), "gop"), nullptr);
}

TEST(XmlAccess, GetElemCountCountsAndKeepsTheFirst)
{
    TiXmlDocument doc;
    doc.Parse("<r><Param n='1'/><Data/><Param n='2'/></r>");
    const TiXmlElement *first = nullptr;
    // Returns how many children carry the name and points first at the first of them, here n='1',
    // skipping the Data element between them.
    EXPECT_EQ(Utils::GetElemCount(doc.RootElement(), "Param", &first), 2u);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("n"), "1");

    const TiXmlElement *untouched = doc.RootElement();
    // With no match the out pointer keeps the value it had.
    EXPECT_EQ(Utils::GetElemCount(doc.RootElement(), "None", &untouched), 0u);
    EXPECT_EQ(untouched, doc.RootElement());
}

TEST(XmlAccess, CommentsFollowExistingChildrenInCallOrder)
{
    TiXmlElement e("e");
    e.LinkEndChild(new TiXmlElement("child"));
    // Each comment is added after the existing child in call order, and its text is printed as
    // given, with "&" and "<" not escaped.
    Utils::WriteComment(&e, "one");
    Utils::WriteComment(&e, "two & <three>");
    TiXmlPrinter p;
    e.Accept(&p);
    EXPECT_EQ(p.Str(), "<e>\n    <child />\n    <!--one-->\n    <!--two & <three>-->\n</e>\n");
}

TEST(XmlAccess, UnsignedReadersTestTheirRange)
{
    // value32 is what the 32-bit reader stores, while ok16 and ok8 say whether the narrower reads
    // succeed. Non-numeric text reads as 0 and succeeds ("abc"), and trailing text is ignored
    // ("12ab").
    struct Case
    {
        const char *text;
        bool ok16, ok8;
        uint32_t value32;
    } cases[] = {
        {"65535", true, false, 65535}, {"70000", false, false, 70000}, {"255", true, true, 255},
        {"256", true, false, 256},     {"abc", true, true, 0},         {"12ab", true, true, 12},
        {"0x1F", true, true, 31},      {"-1", false, false, 0xFFFFFFFFu},
    };
    for (const Case &c : cases)
    {
        Elem el(c.text);
        uint32_t v32 = 99;
        uint16_t v16 = 99;
        uint8_t v8 = 99;
        // The 32-bit read succeeds for every row. "-1" wraps to 0xFFFFFFFF there, so it fails both
        // narrower ranges, and a failed narrower read leaves 99 untouched.
        EXPECT_TRUE(Utils::ReadAttrUnsigned(&el.e, "a", &v32)) << c.text;
        EXPECT_EQ(v32, c.value32) << c.text;
        EXPECT_EQ(Utils::ReadAttrUnsigned(&el.e, "a", &v16), c.ok16) << c.text;
        EXPECT_EQ(v16, c.ok16 ? (uint16_t)c.value32 : 99) << c.text;
        EXPECT_EQ(Utils::ReadAttrUnsigned(&el.e, "a", &v8), c.ok8) << c.text;
        EXPECT_EQ(v8, c.ok8 ? (uint8_t)c.value32 : 99) << c.text;
    }

    Elem el("18446744073709551615");
    uint64_t v64 = 0;
    EXPECT_TRUE(Utils::ReadAttrUnsigned(&el.e, "a", &v64));
    EXPECT_EQ(v64, 18446744073709551615ull);

    // A missing attribute returns false and leaves the target unchanged.
    uint32_t kept = 5;
    EXPECT_FALSE(Utils::ReadAttrUnsigned(&el.e, "missing", &kept));
    EXPECT_EQ(kept, 5u);
}

TEST(XmlAccess, SignedReadersTestTheirRange)
{
    // The range is checked on the 32-bit signed value, so "0xFFFFFFFF" is -1 and fits both types,
    // while 128 and -129 fit only int16_t.
    struct Case
    {
        const char *text;
        bool ok16, ok8;
    } cases[] = {
        {"32767", true, false}, {"-32768", true, false}, {"32768", false, false},
        {"-128", true, true},   {"127", true, true},      {"128", true, false},
        {"-129", true, false},  {"0xFFFFFFFF", true, true},
    };
    for (const Case &c : cases)
    {
        Elem el(c.text);
        int16_t v16 = 99;
        int8_t v8 = 99;
        EXPECT_EQ(Utils::ReadAttrSigned(&el.e, "a", &v16), c.ok16) << c.text;
        EXPECT_EQ(Utils::ReadAttrSigned(&el.e, "a", &v8), c.ok8) << c.text;
    }
    Elem el("-7");
    int32_t v32 = 0;
    EXPECT_TRUE(Utils::ReadAttrSigned(&el.e, "a", &v32));
    EXPECT_EQ(v32, -7);
}

TEST(XmlAccess, FloatReader)
{
    // Unlike Utils::GetFloat, this reader accepts "inf", "-inf" and "Infinity"; it also skips
    // leading blanks and ignores trailing text. Empty or non-numeric text returns false and keeps
    // the old value 42.
    struct Case
    {
        const char *text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5", true, 1.5f},   {" 2", true, 2.0f},      {"3.25xyz", true, 3.25f}, {"abc", false, 0},
        {"", false, 0},        {"-0.0", true, -0.0f},   {"1e+010", true, 1e10f},
        {"inf", true, INFINITY}, {"-inf", true, -INFINITY}, {"Infinity", true, INFINITY},
    };
    for (const Case &c : cases)
    {
        Elem el(c.text);
        float f = 42.0f;
        EXPECT_EQ(Utils::ReadAttrFloat(&el.e, "a", &f), c.ok) << c.text;
        // Bits are compared so that "-0.0" must keep its sign bit.
        EXPECT_EQ(test::bits_of(f), test::bits_of(c.ok ? c.value : 42.0f)) << c.text;
    }

    // A NaN reads as the quiet NaN of its sign.
    for (const char *text : {"nan", "-nan", "NaN"})
    {
        Elem el(text);
        float f = 0;
        EXPECT_TRUE(Utils::ReadAttrFloat(&el.e, "a", &f));
        // 0x7FC00000 and 0xFFC00000 are the positive and negative default quiet NaNs of single
        // precision.
        EXPECT_EQ(test::bits_of(f), text[0] == '-' ? 0xFFC00000u : 0x7FC00000u) << text;
    }
}

TEST(XmlAccess, BooleanReader)
{
    // Every row succeeds. "yes" and " true" store false rather than keeping b, which starts as the
    // opposite of the expected value; "0x10" stores true.
    struct Case
    {
        const char *text;
        bool value;
    } cases[] = {
        {"TRUE", true}, {"True", true}, {"FALSE", false}, {"2", true},
        {"0", false},   {"yes", false}, {" true", false}, {"0x10", true},
    };
    for (const Case &c : cases)
    {
        Elem el(c.text);
        bool b = !c.value;
        EXPECT_TRUE(Utils::ReadAttrBoolean(&el.e, "a", &b)) << c.text;
        EXPECT_EQ(b, c.value) << c.text;
    }
    Elem el("true");
    bool b = false;
    EXPECT_FALSE(Utils::ReadAttrBoolean(&el.e, "missing", &b));
}

TEST(XmlAccess, ListReaders)
{
    std::vector<uint8_t> u8;
    Elem a("1, 2 ,3");
    // Blanks around each item are allowed.
    EXPECT_TRUE(Utils::ReadAttrMultipleUnsigned(&a.e, "a", u8));
    EXPECT_EQ(u8, (std::vector<uint8_t>{1, 2, 3}));

    // Empty text and "NULL" give an empty list, and empty items are skipped, so "1,,2" yields two
    // values.
    for (const char *empty : {"", "NULL", "1,,2"})
    {
        Elem el(empty);
        EXPECT_TRUE(Utils::ReadAttrMultipleUnsigned(&el.e, "a", u8)) << empty;
        EXPECT_EQ(u8.size(), empty[0] == '1' ? 2u : 0u) << empty;
    }

    Elem bad("1,300,2");
    // 300 is out of uint8_t range, so the read returns false and keeps only the values read before
    // it.
    EXPECT_FALSE(Utils::ReadAttrMultipleUnsigned(&bad.e, "a", u8));
    EXPECT_EQ(u8, std::vector<uint8_t>{1});

    std::vector<float> floats;
    Elem fnull("1.0,NULL");
    // In a float list "NULL" as an item is an error, and only 1.0 is kept.
    EXPECT_FALSE(Utils::ReadAttrMultipleFloats(&fnull.e, "a", floats));
    EXPECT_EQ(floats, std::vector<float>{1.0f});

    Elem finf("-inf, 2.5");
    EXPECT_TRUE(Utils::ReadAttrMultipleFloats(&finf.e, "a", floats));
    EXPECT_EQ(floats, (std::vector<float>{-INFINITY, 2.5f}));

    std::vector<int32_t> ints;
    Elem s("-1, x, 0x10");
    // Signed lists read a non-numeric item as 0 and accept hex, so "0x10" gives 16.
    EXPECT_TRUE(Utils::ReadAttrMultipleSigned(&s.e, "a", ints));
    EXPECT_EQ(ints, (std::vector<int32_t>{-1, 0, 16}));
}

TEST(XmlAccess, ArrayReadersNeedTheExactCount)
{
    // The array forms succeed only when the item count equals the given size; after both failures
    // arr[0] still holds 7.
    float arr[3] = {7, 7, 7};
    Elem ok("1,2,3"), few("1,2"), many("1,2,3,4");
    EXPECT_FALSE(Utils::ReadAttrMultipleFloats(&few.e, "a", arr, 3));
    EXPECT_FALSE(Utils::ReadAttrMultipleFloats(&many.e, "a", arr, 3));
    EXPECT_EQ(arr[0], 7.0f);
    EXPECT_TRUE(Utils::ReadAttrMultipleFloats(&ok.e, "a", arr, 3));
    EXPECT_EQ(arr[2], 3.0f);

    int32_t iv[4] = {};
    Elem four("1, 2, 3, 4");
    EXPECT_TRUE(Utils::ReadAttrMultipleSigned(&four.e, "a", iv, 4));
    EXPECT_EQ(iv[3], 4);

    uint8_t none[1] = {9};
    Elem empty("");
    // Empty text with size 0 succeeds. Asking for one item fails and leaves none[0] at 9.
    EXPECT_TRUE(Utils::ReadAttrMultipleUnsigned(&empty.e, "a", none, 0));
    EXPECT_FALSE(Utils::ReadAttrMultipleUnsigned(&empty.e, "a", none, 1));
    EXPECT_EQ(none[0], 9);
}

TEST(XmlAccess, TextLists)
{
    // The list is replaced, not appended to, so "old" is gone. Items are trimmed and "NULL"
    // becomes an empty item. skip_empty drops only items that were empty before that replacement,
    // so the "" made from "NULL" stays.
    struct Case
    {
        const char *text;
        bool skip_empty;
        std::vector<std::string> items;
    } cases[] = {
        {"a|b|", false, {"a", "b", ""}}, {"", false, {""}},  {" x | NULL ", false, {"x", ""}},
        {"a|b|", true, {"a", "b"}},      {"", true, {}},      {" x | NULL ", true, {"x", ""}},
    };
    for (const Case &c : cases)
    {
        Elem el(c.text);
        std::vector<std::string> list{"old"};
        EXPECT_TRUE(Utils::ReadAttrMultipleStrings(&el.e, "a", list, '|', c.skip_empty)) << c.text;
        EXPECT_EQ(list, c.items) << c.text;
    }

    Elem el("x");
    std::vector<std::string> list{"old"};
    // A missing attribute returns false and leaves both the list and the string as they were.
    EXPECT_FALSE(Utils::ReadAttrMultipleStrings(&el.e, "missing", list, '|', false));
    EXPECT_EQ(list, std::vector<std::string>{"old"});

    std::string text = "kept";
    EXPECT_FALSE(Utils::ReadAttrString(&el.e, "missing", text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(Utils::ReadAttrString(&el.e, "a", text));
    EXPECT_EQ(text, "x");
}
