// The INI reader: line splitting and classification, the comment, quote and
// escape rules, section matching and every getter's conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "IniFile.h"
#include "ini_text.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using test::ini_from;

namespace
{

// Warnings go to the log in the current folder, so every test runs in a
// folder of its own.
class IniRead : public test::InTempDir
{
};

// One input text and, in order, the lines that Load is expected to make of it.
struct LineCase
{
    // The raw bytes handed to Load, which may hold NUL bytes and byte order marks.
    std::string bytes;
    // Each line as "kind:section:text", kind being H (header), C (comment) or P (plain).
    std::vector<std::string> lines;
};

// Renders a loaded line in the "kind:section:text" form of LineCase. is_section is tested first,
// so a line flagged as a header reads H whatever is_comment holds. The section comes from
// GetSectionName, not from the line's own text.
std::string describe(const IniFile &ini, const IniFile::Line &l)
{
    std::string kind = l.is_section ? "H" : (l.is_comment ? "C" : "P");
    return kind + ":" + ini.GetSectionName(l) + ":" + l.text;
}

// A one-byte string holding a zero byte, built with the length constructor because a "\0" literal
// would give an empty std::string.
const std::string NUL(1, '\0');
// The UTF-8 byte order mark. The cases show that Load drops one leading copy only, so a second
// copy or a partial mark stays in the first line's text.
const std::string BOM = "\xEF\xBB\xBF";

TEST_F(IniRead, SplitsAndClassifiesLines)
{
    // LF and CR LF end a line, and a lone CR stays in the text. A final line end leaves an empty
    // last line, and the first NUL ends the whole text. A header needs its closing bracket to end
    // the line, apart from spaces and a comment, and keeps the spaces inside the brackets in its
    // name. A ';' before the bracket starts a comment unless quotes cover it. A line whose first
    // non-blank byte is ';' or '#' is a comment and still belongs to the section above it.
    const LineCase cases[] = {
        {BOM + "[Data]\r\na = 1", {"H:Data:[Data]", "P:Data:a = 1"}},
        {"[Data]\r\na = 1", {"H:Data:[Data]", "P:Data:a = 1"}},
        {BOM, {"P::"}},
        {"\xEF\xBB", {"P::\xEF\xBB"}},
        {BOM + BOM + "x", {"P::" + BOM + "x"}},
        {"a\r\n", {"P::a", "P::"}},
        {"\n\n", {"P::", "P::", "P::"}},
        {"a\rb\r\nc", {"P::a\rb", "P::c"}},
        {"x\r\r\n", {"P::x\r", "P::"}},
        {"x\r", {"P::x\r"}},
        {"a" + NUL + "b\nc", {"P::a"}},
        {NUL + "a", {"P::"}},
        {"[Data] ; main\nk=v", {"H:Data:[Data] ; main", "P:Data:k=v"}},
        {"[A]\n[Data]x\nk=v", {"H:A:[A]", "P:A:[Data]x", "P:A:k=v"}},
        {"k=1\n[]\nk=2", {"P::k=1", "H::[]", "P::k=2"}},
        {"[ Data ]", {"H: Data :[ Data ]"}},
        {"  ; note\n\t# note\n ;", {"C::  ; note", "C::\t# note", "C:: ;"}},
        {"[A]\n; in A", {"H:A:[A]", "C:A:; in A"}},
        {"[a;b]", {"P::[a;b]"}},
        {"['a;b']", {"H:'a;b':['a;b']"}},
        {"[x", {"P::[x"}},
        {"[", {"P::["}},
        {" [y] ", {"H:y: [y] "}},
    };

    for (const LineCase &c : cases)
    {
        IniFile ini = ini_from(c.bytes);
        std::vector<std::string> got;
        for (const IniFile::Line &l : ini.GetLines())
            got.push_back(describe(ini, l));
        // The input is printed on failure because the cases carry no labels.
        EXPECT_EQ(got, c.lines) << "input: " << c.bytes;
    }
}

TEST_F(IniRead, EmptyInputHasNoLines)
{
    IniFile ini;
    // A null buffer with a nonzero size loads as empty text and succeeds, and so does any buffer
    // given size zero.
    EXPECT_TRUE(ini.Load(nullptr, 5));
    EXPECT_TRUE(ini.GetLines().empty());
    EXPECT_TRUE(ini.Load((const uint8_t *)"k=v", 0));
    EXPECT_TRUE(ini.GetLines().empty());

    // A lookup in an object with no lines fails and leaves the output string as it was.
    std::string v = "kept";
    EXPECT_FALSE(ini.GetRawValue("", "k", v));
    EXPECT_EQ(v, "kept");
}

TEST_F(IniRead, LoadReplacesLinesAndResetDropsThem)
{
    IniFile ini = ini_from("[A]\nx=1");
    ASSERT_EQ(ini.GetLines().size(), 2u);
    // Load replaces the earlier lines rather than appending to them, so two lines become one.
    ini.Load((const uint8_t *)"y=2", 3);
    ASSERT_EQ(ini.GetLines().size(), 1u);
    // Reset drops every line.
    ini.Reset();
    EXPECT_TRUE(ini.GetLines().empty());
}

// One entry lookup: the file's text, the section and name as asked, and whether the entry is
// found. It also holds GetRawValue's result, GetStringValue's result when found, and the warning
// GetStringValue should print.
struct ValueCase
{
    std::string file;
    std::string section;
    std::string name;
    bool found;
    std::string raw;
    std::string text;
    std::string warning;   // "", "stray" or "unclosed"
};

// The exact stderr line for a closed quote followed by more text. The two %s take the section and
// the name as the caller spelled them, not as the file does.
const char *const STRAY_WARNING =
    "void IniFile::ParseString(const string&, std::string&, std::string, const string&): "
    "Warning: possible unintended use of quotes without \"\\\" prepended in %s:%s.\n";
// The stderr line for a value whose opening quote is never closed, filled in the same way.
const char *const UNCLOSED_WARNING =
    "void IniFile::ParseString(const string&, std::string&, std::string, const string&): "
    "Warning: unclosed quotes at %s:%s.\n";

// Gives the stderr text a case expects: empty for no warning, the stray text for "stray", and the
// unclosed text for any other kind.
std::string warning_text(const std::string &kind, const std::string &section, const std::string &name)
{
    if (kind.empty())
        return "";
    char buf[512];
    snprintf(buf, sizeof(buf), kind == "stray" ? STRAY_WARNING : UNCLOSED_WARNING, section.c_str(),
             name.c_str());
    return buf;
}

TEST_F(IniRead, RawValuesAndTexts)
{
    // Raw values lose the trailing comment and spaces but keep quotes and backslashes. String
    // values also lose the outer quotes and have escapes applied. A ';' or '#' starts a comment
    // unless quotes cover it, and "it's here; still" keeps its ';' too. An escaped quote opens
    // nothing, so \"a;b" is cut at the ';' and leaves \"a. An unknown escape or a trailing
    // backslash stays as written.
    const ValueCase cases[] = {
        // Comments, quotes and the apostrophe rule.
        {"key = value ; note", "", "key", true, "value", "value", ""},
        {"key = a # b", "", "key", true, "a", "a", ""},
        {"key = 'a;b'", "", "key", true, "'a;b'", "a;b", ""},
        {"key = \"a#b\" ; c", "", "key", true, "\"a#b\"", "a#b", ""},
        {"key = it's here; still", "", "key", true, "it's here; still", "it's here; still", ""},
        {"key = \"it's\" ; c", "", "key", true, "\"it's\"", "it's", ""},
        {"key = \\\"a;b\"", "", "key", true, "\\\"a", "\\\"a", ""},
        {"key = v = w", "", "key", true, "v = w", "v = w", ""},
        // Quoted values and their warnings.
        {"key = \"word\" more", "", "key", true, "\"word\" more", "word", "stray"},
        {"key = \"open", "", "key", true, "\"open", "open", "unclosed"},
        {"key = \"", "", "key", true, "\"", "", "unclosed"},
        {"key = \"\"", "", "key", true, "\"\"", "", ""},
        {"key = ''", "", "key", true, "''", "", ""},
        {"key = \"a'b\"", "", "key", true, "\"a'b\"", "a'b", ""},
        {"key = a\"b", "", "key", true, "a\"b", "a\"b", ""},
        // Escapes from the second byte on, quoted or not.
        {"key = \\nabc", "", "key", true, "\\nabc", "\\nabc", ""},
        {"key = a\\nb", "", "key", true, "a\\nb", "a\nb", ""},
        {"key = \"\\n\"", "", "key", true, "\"\\n\"", "\n", ""},
        {"key = 'it\\'s'", "", "key", true, "'it\\'s'", "it's", ""},
        {"key = \"say \\\"hi\\\"\"", "", "key", true, "\"say \\\"hi\\\"\"", "say \"hi\"", ""},
        {"key = \"a\\\\b\"", "", "key", true, "\"a\\\\b\"", "a\\b", ""},
        {"key = a\\qb", "", "key", true, "a\\qb", "a\\qb", ""},
        {"key = ab\\", "", "key", true, "ab\\", "ab\\", ""},
        {"key = \"ab\\", "", "key", true, "\"ab\\", "ab\\", "unclosed"},
        // A Shift-JIS character whose second byte is 0x5C escapes the byte after it.
        {"key = \x83\x5Cn", "", "key", true, "\x83\x5Cn", "\x83\n", ""},
        // Blank names and values are invisible.
        {"key =", "", "key", false, "", "", ""},
        {"key = ; gone", "", "key", false, "", "", ""},
        {"= value", "", "", false, "", "", ""},
        {"key", "", "key", false, "", "", ""},
        // Sections and names in any letter case; headers merged.
        {"[data]\nKey = 1", "DATA", "kEY", true, "1", "1", ""},
        {"[ Data ]\nk = 1", "Data", "k", false, "", "", ""},
        {"[A]\nx=1\n[B]\ny=2\n[a]\nz=3", "A", "z", true, "3", "3", ""},
        {"[A]\nx=1\n[B]\ny=2\n[a]\nz=3", "a", "y", false, "", "", ""},
        {"[A]\n[Data]x\nk=v", "A", "k", true, "v", "v", ""},
        {"k=0\n[]\nk2=v", "", "k2", true, "v", "v", ""},
        {"[A]\nk=v", "", "k", false, "", "", ""},
        // The first entry in file order wins.
        {"k=1\nk=2", "", "k", true, "1", "1", ""},
        {"k=\nk=2", "", "k", true, "2", "2", ""},
        // Quoted names are found only with their quotes.
        {"\"k\" = v", "", "\"k\"", true, "v", "v", ""},
        {"\"k\" = v", "", "k", false, "", "", ""},
        {"\"a=b\" = v", "", "\"a=b\"", true, "v", "v", ""},
        // Comment lines hold no entries.
        {";k=v\n# k=v", "", "k", false, "", "", ""},
    };

    for (const ValueCase &c : cases)
    {
        IniFile ini = ini_from(c.file);
        // Preset so that a case can see a failed GetRawValue leave its output unchanged.
        std::string raw = "unset";
        EXPECT_EQ(ini.GetRawValue(c.section, c.name, raw), c.found) << c.file;
        EXPECT_EQ(raw, c.found ? c.raw : "unset") << c.file;

        std::string text;
        // Only the GetStringValue call is captured, so each case sees just the warnings of its own
        // read.
        CaptureStderr();
        bool found = ini.GetStringValue(c.section, c.name, text, "default");
        std::string err = GetCapturedStderr();
        EXPECT_EQ(found, c.found) << c.file;
        EXPECT_EQ(text, c.found ? c.text : "default") << c.file;
        // Each warning is printed by the getter call itself; a clean read prints nothing.
        EXPECT_EQ(err, warning_text(c.warning, c.section, c.name)) << c.file;
    }
}

TEST_F(IniRead, WarningsNameTheSectionAndEntryAsAsked)
{
    // The file spells Data and Key, but each warning repeats the section and the name as they were
    // passed to the getter.
    IniFile ini = ini_from("[Data]\nKey = \"a\" b\nk2 = 'x");
    std::string text;
    CaptureStderr();
    ini.GetStringValue("DATA", "key", text);
    ini.GetStringValue("data", "K2", text);
    EXPECT_EQ(GetCapturedStderr(), warning_text("stray", "DATA", "key") + warning_text("unclosed", "data", "K2"));
}

TEST_F(IniRead, AllStringsValuesOfOneSection)
{
    IniFile ini = ini_from("[Data]\n"
                       "File = a.asbasm, x/a.asb ; first\n"
                       "\"Quoted\" = 'q'\n"
                       "blank =\n"
                       "= nameless\n"
                       "no assignment\n"
                       "; file = commented\n"
                       "[Stage]\n"
                       "s = 1\n"
                       "[DATA]\n"
                       "file = second\n");
    // The outputs start with stale content to show that they are replaced, not appended to.
    std::vector<std::string> names = {"old"}, values = {"old", "old"};
    // Both headers named data in any letter case count, taken in file order. Blank values,
    // nameless entries, lines without '=' and comment lines are skipped, so 3 entries come back.
    // Names keep their quotes; values lose their quotes and comments.
    EXPECT_EQ(ini.GetAllStringsValues("data", names, values), 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"File", "\"Quoted\"", "file"}));
    EXPECT_EQ(values, (std::vector<std::string>{"a.asbasm, x/a.asb", "q", "second"}));

    // An unknown section returns 0 and still empties both vectors.
    EXPECT_EQ(ini.GetAllStringsValues("Lua", names, values), 0u);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(values.empty());
}

TEST_F(IniRead, AllStringsValuesWarnUnderTheEntryName)
{
    IniFile ini = ini_from("[Lua]\nOld = \"a\" x");
    std::vector<std::string> names, values;
    CaptureStderr();
    // With no name asked for, the warning takes the section as passed ("lua") and the entry's name
    // as the file spells it ("Old").
    EXPECT_EQ(ini.GetAllStringsValues("lua", names, values), 1u);
    EXPECT_EQ(GetCapturedStderr(), warning_text("stray", "lua", "Old"));
    EXPECT_EQ(values, std::vector<std::string>{"a"});
}

TEST_F(IniRead, SectionExistsNeedsAHeader)
{
    // A header with nothing under it counts, but "[Data]x" is no header. Lines before any header
    // do not make the "" section exist; only a "[]" header does.
    IniFile ini = ini_from("k=v\n[Empty]\n[Data]x");
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.SectionExists("EMPTY"));
    EXPECT_FALSE(ini.SectionExists("Data"));
    EXPECT_FALSE(ini.SectionExists(""));
    EXPECT_TRUE(ini_from("[]").SectionExists(""));
}

// An integer value text and what the 32-bit and 64-bit getters should read from it.
struct IntegerCase
{
    std::string value;
    int32_t v32;
    int64_t v64;
};

TEST_F(IniRead, IntegerConversions)
{
    // Hex follows 0x or 0X and octal follows a leading 0. Digits stop at the first byte that does
    // not fit, so "08" reads 0 and "12ab" reads 12, and a quoted number reads 0. The 64-bit result
    // saturates at INT64_MAX or INT64_MIN, and the 32-bit result is its low 32 bits. So
    // "9223372036854775808" saturates to 0x7FFFFFFFFFFFFFFF, whose low half reads -1, and
    // "4294967296" keeps a low half of 0.
    const IntegerCase cases[] = {
        {"0x1F", 31, 31},
        {"0X1f", 31, 31},
        {"010", 8, 8},
        {"08", 0, 0},
        {"12ab", 12, 12},
        {"abc", 0, 0},
        {"\"5\"", 0, 0},
        {"-1", -1, -1},
        {"+7", 7, 7},
        {"-0x10", -16, -16},
        {"0x", 0, 0},
        {"0xg", 0, 0},
        {"0", 0, 0},
        {"4294967296", 0, 4294967296LL},
        {"0xFFFFFFFF", -1, 0xFFFFFFFFLL},
        {"9223372036854775807", -1, INT64_MAX},
        {"9223372036854775808", -1, INT64_MAX},
        {"99999999999999999999999", -1, INT64_MAX},
        {"-9223372036854775808", 0, INT64_MIN},
        {"-9223372036854775809", 0, INT64_MIN},
        {"0xffffffffffffffff", -1, INT64_MAX},
        {"-0x8000000000000000", 0, INT64_MIN},
    };

    for (const IntegerCase &c : cases)
    {
        IniFile ini = ini_from("[N]\nv = " + c.value);
        // Preset to 1234 with a default of 99 so that neither can pass for a read value. Every
        // case is reported found, even text that is no number.
        int32_t v32 = 1234;
        int64_t v64 = 1234;
        EXPECT_TRUE(ini.GetIntegerValue("n", "v", &v32, 99)) << c.value;
        EXPECT_TRUE(ini.GetIntegerValue("n", "v", &v64, 99)) << c.value;
        EXPECT_EQ(v32, c.v32) << c.value;
        EXPECT_EQ(v64, c.v64) << c.value;
    }

    IniFile ini = ini_from("[N]\nv = 1");
    int32_t v32 = 0;
    int64_t v64 = 0;
    // A missing entry returns false and stores the default.
    EXPECT_FALSE(ini.GetIntegerValue("n", "w", &v32, -5));
    EXPECT_FALSE(ini.GetIntegerValue("n", "w", &v64, -5));
    EXPECT_EQ(v32, -5);
    EXPECT_EQ(v64, -5);
}

TEST_F(IniRead, IntegerConstants)
{
    IniFile ini;
    ini.AddIntegerConstant("Max", 0x100000000LL);
    ini.AddIntegerConstant("Minus", -1);
    ini.AddIntegerConstant("Top", 0xFFFFFFFFLL);
    ini.AddIntegerConstant("0x10", 3);
    // Names match in any letter case and the constant added first wins, so "MINUS" reads -1, not
    // 77.
    ini.AddIntegerConstant("minus", 77);
    // Constants survive loading and resetting.
    ini.Reset();
    // "0x10" names a constant, which takes precedence over reading it as a number, so d reads 3.
    // "Max2" names no constant and parses to 0.
    std::string text = "[A]\na = max\nb = MINUS\nc = top\nd = 0x10\ne = Max2";
    ASSERT_TRUE(ini.Load((const uint8_t *)text.data(), text.size()));

    int32_t v32 = 0;
    int64_t v64 = 0;
    // 0x100000000 does not fit in 32 bits, so the 32-bit getter fails and stores the default 42.
    EXPECT_FALSE(ini.GetIntegerValue("A", "a", &v32, 42));
    EXPECT_EQ(v32, 42);
    EXPECT_TRUE(ini.GetIntegerValue("A", "a", &v64, 42));
    EXPECT_EQ(v64, 0x100000000LL);

    EXPECT_TRUE(ini.GetIntegerValue("A", "b", &v32));
    EXPECT_EQ(v32, -1);
    EXPECT_TRUE(ini.GetIntegerValue("A", "b", &v64));
    EXPECT_EQ(v64, -1);

    // 0xFFFFFFFF is accepted for 32 bits and reads as -1.
    EXPECT_TRUE(ini.GetIntegerValue("A", "c", &v32));
    EXPECT_EQ(v32, -1);
    EXPECT_TRUE(ini.GetIntegerValue("A", "d", &v64));
    EXPECT_EQ(v64, 3);
    EXPECT_TRUE(ini.GetIntegerValue("A", "e", &v64));
    EXPECT_EQ(v64, 0);

    // The 32-bit list stops at the constant that does not fit.
    text = "[A]\nl = \"1, Max, 3\"";
    ASSERT_TRUE(ini.Load((const uint8_t *)text.data(), text.size()));
    std::vector<int32_t> l32 = {9};
    // Without clearing, the 1 read before Max stays appended after the old 9.
    EXPECT_FALSE(ini.GetMultipleIntegersValues("A", "l", l32, false));
    EXPECT_EQ(l32, (std::vector<int32_t>{9, 1}));
    // With the last argument true, the failed read leaves the list empty.
    EXPECT_FALSE(ini.GetMultipleIntegersValues("A", "l", l32, true));
    EXPECT_TRUE(l32.empty());
    std::vector<int64_t> l64;
    // The 64-bit list takes all three items, with the outer quotes removed.
    EXPECT_TRUE(ini.GetMultipleIntegersValues("A", "l", l64));
    EXPECT_EQ(l64, (std::vector<int64_t>{1, 0x100000000LL, 3}));
}

TEST_F(IniRead, FloatConversions)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity spellings are accepted in any letter case and with a sign. Otherwise the leading
    // decimal part is read and the rest ignored, so "2.5x" reads 2.5, "1e" reads 1 and "0x10"
    // reads 0, while "1e39" overflows to infinity. "nan", "infinite", quoted numbers and "." are
    // refused, and then the default 7 is stored.
    const struct
    {
        std::string value;
        bool ok;
        float f;
    } cases[] = {
        {"INF", true, inf},
        {"Infinity", true, inf},
        {"+inf", true, inf},
        {"+Infinity", true, inf},
        {"-Infinity", true, -inf},
        {"-inf", true, -inf},
        {"1.5e3", true, 1500.0f},
        {"2.5x", true, 2.5f},
        {".5", true, 0.5f},
        {"-3", true, -3.0f},
        {"1e", true, 1.0f},
        {"0x10", true, 0.0f},
        {"1e39", true, inf},
        {"nan", false, 7.0f},
        {"infinite", false, 7.0f},
        {"abc", false, 7.0f},
        {"\"1.5\"", false, 7.0f},
        {".", false, 7.0f},
    };

    for (const auto &c : cases)
    {
        IniFile ini = ini_from("v = " + c.value);
        float f = 0.0f;
        EXPECT_EQ(ini.GetFloatValue("", "v", &f, 7.0f), c.ok) << c.value;
        // Bits are compared so that infinities and signed zeros must match exactly.
        EXPECT_EQ(test::bits_of(f), test::bits_of(c.f)) << c.value;
    }

    // A negative zero keeps its sign.
    IniFile ini = ini_from("v = -0");
    float f = 0.0f;
    EXPECT_TRUE(ini.GetFloatValue("", "v", &f));
    EXPECT_EQ(test::bits_of(f), test::bits_of(-0.0f));
    // A missing entry stores the default.
    EXPECT_FALSE(ini.GetFloatValue("", "w", &f, 2.0f));
    EXPECT_EQ(f, 2.0f);
}

TEST_F(IniRead, BooleanConversions)
{
    // Every case is found. "yeah" and "NOPE" read like yes and no, numbers are true when nonzero,
    // and unknown words such as "maybe" are false. 'yes' reads true, but a double-quoted 1 reads
    // false.
    const struct
    {
        std::string value;
        bool b;
    } cases[] = {
        {"Yes", true}, {"TRUE", true}, {"on", true}, {"yeah", true}, {"'yes'", true},
        {"NOPE", false}, {"false", false}, {"Off", false}, {"no", false},
        {"2", true}, {"0x10", true}, {"0", false}, {"maybe", false}, {"\"1\"", false},
    };

    for (const auto &c : cases)
    {
        IniFile ini = ini_from("v = " + c.value);
        // The preset and the default are both the opposite of the expected value, so a pass means
        // the value was really read.
        bool b = !c.b;
        EXPECT_TRUE(ini.GetBooleanValue("", "v", &b, !c.b)) << c.value;
        EXPECT_EQ(b, c.b) << c.value;
    }

    IniFile ini;
    // 0x100000000 does not fit in 32 bits; the boolean getter then fails and stores its default,
    // true.
    ini.AddIntegerConstant("big", 0x100000000LL);
    std::string text = "v = big";
    ini.Load((const uint8_t *)text.data(), text.size());
    bool b = false;
    EXPECT_FALSE(ini.GetBooleanValue("", "v", &b, true));
    EXPECT_TRUE(b);
    // A missing entry gets the default as well.
    EXPECT_FALSE(ini.GetBooleanValue("", "missing", &b, false));
    EXPECT_FALSE(b);
}

TEST_F(IniRead, StringLists)
{
    IniFile ini = ini_from("[L]\nq = 'a, NULL, , b'\nn = NULL\ne = \"\"\nu = x ,y");
    std::vector<std::string> list = {"old"};
    // The outer quotes go, and items are split at commas and trimmed. An item of NULL becomes an
    // empty string, a blank item is dropped, and the old content is replaced.
    EXPECT_TRUE(ini.GetMultipleStringsValues("L", "q", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(ini.GetMultipleStringsValues("L", "u", list));
    EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
    // A value of NULL alone gives an empty list, just as an empty quoted value does.
    EXPECT_TRUE(ini.GetMultipleStringsValues("L", "n", list));
    EXPECT_TRUE(list.empty());
    list = {"old"};
    EXPECT_TRUE(ini.GetMultipleStringsValues("L", "e", list));
    EXPECT_TRUE(list.empty());

    list = {"old"};
    // For a missing entry, the last argument decides whether the list is kept or emptied.
    EXPECT_FALSE(ini.GetMultipleStringsValues("L", "missing", list, false));
    EXPECT_EQ(list, std::vector<std::string>{"old"});
    EXPECT_FALSE(ini.GetMultipleStringsValues("L", "missing", list, true));
    EXPECT_TRUE(list.empty());
}

TEST_F(IniRead, IntegerListsAppend)
{
    IniFile ini = ini_from("[L]\nv = 0x10, 010, x, -2\ne = \"\"");
    std::vector<int32_t> l32;
    // Each read appends, so two reads give the items twice. Items convert as in GetIntegerValue,
    // with "x" as 0.
    EXPECT_TRUE(ini.GetMultipleIntegersValues("L", "v", l32));
    EXPECT_TRUE(ini.GetMultipleIntegersValues("L", "v", l32));
    EXPECT_EQ(l32, (std::vector<int32_t>{16, 8, 0, -2, 16, 8, 0, -2}));

    std::vector<int64_t> l64 = {5};
    // An empty quoted value appends nothing and still counts as found.
    EXPECT_TRUE(ini.GetMultipleIntegersValues("L", "e", l64));
    EXPECT_EQ(l64, std::vector<int64_t>{5});
    EXPECT_FALSE(ini.GetMultipleIntegersValues("L", "missing", l64, false));
    EXPECT_EQ(l64, std::vector<int64_t>{5});
    EXPECT_FALSE(ini.GetMultipleIntegersValues("L", "missing", l64, true));
    EXPECT_TRUE(l64.empty());
    // The clearing flag empties 32-bit lists too.
    EXPECT_FALSE(ini.GetMultipleIntegersValues("L", "missing", l32, true));
    EXPECT_TRUE(l32.empty());
}

TEST_F(IniRead, LoadFromFile)
{
    // The BOM is dropped, and the final CR LF adds an empty third line.
    test::write_file("t.ini", BOM + "[Data]\r\na = 1\r\n");
    IniFile ini;
    ASSERT_TRUE(ini.LoadFromFile("t.ini"));
    int32_t v = 0;
    EXPECT_TRUE(ini.GetIntegerValue("Data", "a", &v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ini.GetLines().size(), 3u);

    CaptureStderr();
    // With the second argument true, a missing file makes LoadFromFile return false and name the
    // file on stderr.
    EXPECT_FALSE(ini.LoadFromFile("missing.ini", true));
    EXPECT_NE(GetCapturedStderr().find("Cannot open file \"missing.ini\" for reading."), std::string::npos);
}

} // namespace
