// The INI writer: where setters change and add lines, what each typed setter
// writes, that every written value reads back unchanged after saving and
// loading, the refusals, and saving with CR LF.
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
using test::ini_texts;

namespace
{

// As in the reader tests, each test runs in a folder of its own, so relative file names stay
// apart.
class IniWrite : public test::InTempDir
{
};

// The saved bytes, or "<null>" when Save gives nothing.
std::string saved(IniFile &ini)
{
    // A sentinel that shows whether Save touched the size when it returned null.
    uint64_t size = 12345;
    uint8_t *buf = ini.Save(&size);
    if (!buf)
    {
        EXPECT_EQ(size, 12345u);
        return "<null>";
    }
    std::string out((const char *)buf, (size_t)size);
    // Save hands over a buffer, which the caller frees with delete[].
    delete[] buf;
    return out;
}

// The object as a later run sees it: saved and loaded again.
IniFile reloaded(IniFile &ini)
{
    // The save is checked on its own first, so a null result shows up here rather than as a
    // puzzling reload.
    EXPECT_NE(saved(ini), "<null>");
    return test::ini_reloaded(ini);
}

// The stderr line a setter prints when it refuses a value; func is the full signature that appears
// in that line.
std::string refusal(const std::string &func, const std::string &section, const std::string &name)
{
    return func + ": Cannot write the value of " + section + ":" + name + " so that it reads back unchanged.\n";
}

// The signature that SetStringValue prints in its refusals.
const char *const SET_STRING_FUNC =
    "bool IniFile::SetStringValue(const string&, const string&, const string&, bool, bool)";

TEST_F(IniWrite, WhereEntriesGo)
{
    const struct
    {
        std::string file;
        std::string section, name, value;
        std::vector<std::string> lines;
    } cases[] = {
        // After the last line of the section, blank lines included.
        {"[A]\nx = 1\n\n[B]", "A", "y", "2", {"[A]", "x = 1", "", "y = 2", "[B]"}},
        // In place, with the file's spelling of the name; the comment goes.
        {"[A]\nx = 1 ; old", "a", "X", "5", {"[A]", "x = 5"}},
        {"[A]\n  X=1", "a", "x", "5", {"[A]", "X = 5"}},
        // An entry whose old value is blank is changed too.
        {"[A]\nx =\nx = 2", "A", "x", "3", {"[A]", "x = 3", "x = 2"}},
        // A new section goes at the end after an empty line.
        {"[A]\nx = 1", "B", "k", "v", {"[A]", "x = 1", "", "[B]", "k = v"}},
        {"[A]\r\n", "B", "k", "v", {"[A]", "", "", "[B]", "k = v"}},
        // Two headers: new entries after the last line of the last stretch.
        {"[A]\nx=1\n[B]\nb=1\n[a]\ny=2\n; note\n[C]", "A", "z", "3",
         {"[A]", "x=1", "[B]", "b=1", "[a]", "y=2", "; note", "z = 3", "[C]"}},
        {"[A]\nx=1\n[B]\nb=1\n[a]\ny=2\n[C]", "A", "x", "3",
         {"[A]", "x = 3", "[B]", "b=1", "[a]", "y=2", "[C]"}},
        // The section without a name.
        {"[A]\nx=1", "", "k", "v", {"[A]", "x=1", "", "[]", "k = v"}},
        {"k=1\n[A]", "", "j", "v", {"k=1", "j = v", "[A]"}},
        // A header alone is the last line of its section.
        {"[A]\n[B]", "a", "k", "v", {"[A]", "k = v", "[B]"}},
        // Comment lines and lines without an assignment are never changed.
        {"[A]\n;x = 1\nx\nx = 1", "A", "x", "2", {"[A]", ";x = 1", "x", "x = 2"}},
    };

    // Each case sets one raw value and compares every line's text. A changed line is rewritten as
    // "name = value" with the name as the file spells it. A new entry goes after the last line of
    // the section's last stretch, blank lines and comments included.
    for (const auto &c : cases)
    {
        IniFile ini = ini_from(c.file);
        // SetRawValue writes the value as given, with no quoting or escaping.
        EXPECT_TRUE(ini.SetRawValue(c.section, c.name, c.value)) << c.file;
        EXPECT_EQ(ini_texts(ini), c.lines) << c.file;
    }

    IniFile empty;
    // An empty object gets its header with no empty line before it.
    EXPECT_TRUE(empty.SetRawValue("S", "k", "v"));
    EXPECT_EQ(ini_texts(empty), (std::vector<std::string>{"[S]", "k = v"}));
    IniFile nameless;
    // The "" section has no lines to add to, so a "[]" header is written for it.
    EXPECT_TRUE(nameless.SetRawValue("", "k", "v"));
    EXPECT_EQ(ini_texts(nameless), (std::vector<std::string>{"[]", "k = v"}));
}

TEST_F(IniWrite, NewLinesCarryTheirSection)
{
    IniFile ini = ini_from("[A]\nx = 1");
    ASSERT_TRUE(ini.SetRawValue("a", "y", "2"));
    ASSERT_TRUE(ini.SetRawValue("New", "k", "v"));
    const std::vector<IniFile::Line> &l = ini.GetLines();
    // The lines are now [A], x = 1, y = 2, an empty line, [New] and k = v.
    ASSERT_EQ(l.size(), 6u);
    // The inserted line gets its section name at once, spelled as the caller gave it.
    EXPECT_EQ(ini.GetSectionName(l[2]), "a");
    EXPECT_FALSE(l[2].is_section || l[2].is_comment);
    // The empty line before a new section belongs to the line before it.
    EXPECT_EQ(ini.GetSectionName(l[3]), "a");
    EXPECT_TRUE(l[4].is_section);
    EXPECT_EQ(ini.GetSectionName(l[4]), "New");
    EXPECT_EQ(ini.GetSectionName(l[5]), "New");

    std::string v;
    // Lookups see the new lines without saving and loading.
    EXPECT_TRUE(ini.GetStringValue("A", "y", v));
    EXPECT_EQ(v, "2");
    EXPECT_TRUE(ini.SectionExists("new"));
}

TEST_F(IniWrite, UpdateOnlyChangesExistingEntriesOnly)
{
    const std::string file = "[A]\nx =\n[B]\ny = 1";
    IniFile ini = ini_from(file);
    CaptureStderr();
    // With the last argument true, a setter only changes an entry that exists. A missing entry or
    // section makes it return false, with no message and no new line.
    EXPECT_FALSE(ini.SetRawValue("A", "y", "2", true));
    EXPECT_FALSE(ini.SetIntegerValue("C", "y", 2, false, true));
    EXPECT_FALSE(ini.SetStringValue("B", "z", "v", true, true));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(ini_texts(ini), ini_texts(ini_from(file)));

    // An existing blank value still counts, and the section and name match in any letter case.
    EXPECT_TRUE(ini.SetIntegerValue("a", "X", 7, false, true));
    EXPECT_EQ(ini_texts(ini), (std::vector<std::string>{"[A]", "x = 7", "[B]", "y = 1"}));
}

TEST_F(IniWrite, OtherLinesAreSavedByteForByte)
{
    const std::string file = "; translation settings\r\n"
                             "\r\n"
                             "[Data]   ; the data archive\r\n"
                             "  File1=a.asbasm,x/a.asb   # first\r\n"
                             "\tfile2 =  'b.gop.xml, y/b.gop'\r\n"
                             "odd line without sign\r\n"
                             "\r\n"
                             "[Lua]\r\n"
                             "Old = \"a\" b\r\n"
                             "trail = \\x \r\n";
    IniFile ini = ini_from(file);
    // Only the changed line is rewritten, keeping the file's spelling file2 and dropping its tab
    // and extra spaces. Every other line saves as loaded, with its CR LF, comments and trailing
    // spaces.
    ASSERT_TRUE(ini.SetStringValue("data", "FILE2", "c.gop.xml, z/c.gop", true));
    std::string expected = file;
    std::string old_line = "\tfile2 =  'b.gop.xml, y/b.gop'";
    expected.replace(expected.find(old_line), old_line.size(), "file2 = \"c.gop.xml, z/c.gop\"");
    // The final line end leaves an empty last line, which is kept.
    EXPECT_EQ(saved(ini), expected);
}

TEST_F(IniWrite, LoadThenSave)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb\n", "a\r\nb\r\n"},
        {"\xEF\xBB\xBF[A]\r\nx=1", "[A]\r\nx=1"},
        {std::string("a\nb\0c\nd", 7), "a\r\nb"},
        {"a\rb\r\r\n", "a\rb\r\r\n"},
        {"\n", "\r\n"},
        // A first line that begins with BOM bytes keeps them behind a BOM.
        {"\xEF\xBB\xBF\xEF\xBB\xBF[A]\nx", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nx"},
        {"x", "x"},
    };
    // Save joins the lines with CR LF and adds none after the last one. It drops the BOM that
    // loading removed, keeps lone CRs, and stops at the NUL because loading did.
    for (const auto &c : cases)
    {
        IniFile ini = ini_from(c.in);
        EXPECT_EQ(saved(ini), c.out) << c.in;
    }

    // No lines, or one empty line, give no bytes, so Save returns null and leaves the size alone.
    IniFile none;
    EXPECT_EQ(saved(none), "<null>");
    IniFile one_empty = ini_from("\xEF\xBB\xBF");
    EXPECT_EQ(saved(one_empty), "<null>");
    // SaveToFile then fails without creating the file.
    EXPECT_FALSE(one_empty.SaveToFile("empty.ini"));
    EXPECT_FALSE(test::exists("empty.ini"));
}

TEST_F(IniWrite, TextThatBeganWithTwoBomsKeepsItsFirstLine)
{
    // The first line is a plain line, not a header, so k stays in "".
    IniFile ini = ini_from("\xEF\xBB\xBF\xEF\xBB\xBF[Data]\r\nk = 1");
    ASSERT_TRUE(ini.SetRawValue("", "k", "2"));
    IniFile again = reloaded(ini);
    std::string v;
    EXPECT_TRUE(again.GetRawValue("", "k", v));
    EXPECT_EQ(v, "2");
    // After the round trip, the first line still does not read as a header.
    EXPECT_FALSE(again.SectionExists("Data"));
}

TEST_F(IniWrite, SaveToFileGoesThroughTheCheckedWriter)
{
    IniFile ini = ini_from("[A]\nx=1");
    // sub does not exist in the fresh test folder, so this call makes the folder before writing
    // the file.
    ASSERT_TRUE(ini.SaveToFile("sub/t.ini", true, true));
    EXPECT_EQ(test::read_file("sub/t.ini"), "[A]\r\nx=1");

    CaptureStderr();
    // "sub" is now a folder, so it cannot be opened as a file.
    EXPECT_FALSE(ini.SaveToFile("sub", true));
    EXPECT_NE(GetCapturedStderr().find("Cannot open for overwrite/create, the file \"sub\""), std::string::npos);

    // The check runs only where this device exists.
    if (test::exists("/dev/full"))
    {
        // The data only fails to reach the device when the file is closed.
        CaptureStderr();
        EXPECT_FALSE(ini.SaveToFile("/dev/full", true));
        EXPECT_NE(GetCapturedStderr().find("the file \"/dev/full\""), std::string::npos);
    }
}

// One string to write, whether to wrap it in quotes, whether the setter should accept it, and the
// value text it should then write.
struct StringCase
{
    std::string value;
    bool add_quotes;
    bool ok;
    std::string written;   // the line's value text when ok
};

TEST_F(IniWrite, StringsReadBackOrAreRefused)
{
    // Newlines and double quotes are written as \n and \", and other bytes as they are. A value is
    // refused when reading could not give it back. Unquoted, a ';' would start a comment, outer
    // spaces would be trimmed, an empty value would be invisible, and leading quotes would be
    // stripped. Quoted, a backslash the reader would take as an escape cannot be written: before
    // n, before another backslash or before the closing quote. A NUL cannot be written either.
    const StringCase cases[] = {
        {"plain", false, true, "plain"},
        {"plain", true, true, "\"plain\""},
        {"a\nb\"c", true, true, "\"a\\nb\\\"c\""},
        {"a\nb\"c", false, true, "a\\nb\\\"c"},
        {"a;b#c", true, true, "\"a;b#c\""},
        {"it's", true, true, "\"it's\""},
        {"it's; here", false, true, "it's; here"},
        {"both ' and \" and ;", true, true, "\"both ' and \\\" and ;\""},
        {"a\\b", true, true, "\"a\\b\""},
        {"ab\\", false, true, "ab\\"},
        {"  padded  ", true, true, "\"  padded  \""},
        {"", true, true, "\"\""},
        {"cr\r", true, true, "\"cr\r\""},
        {"\x82\xA0", false, true, "\x82\xA0"},
        {"x = y", false, true, "x = y"},
        // Texts that the quoting cannot carry.
        {"a;b", false, false, ""},
        {"a\\nb", true, false, ""},
        {"a\\\\b", true, false, ""},
        {"ab\\", true, false, ""},
        {"  padded  ", false, false, ""},
        {"", false, false, ""},
        {"'q'", false, false, ""},
        {"\"q", false, false, ""},
        {std::string("nul\0x", 5), true, false, ""},
    };

    for (const StringCase &c : cases)
    {
        // The setter adds v after the old entry, whose comment must survive a refusal untouched.
        IniFile ini = ini_from("[S]\nold = 1 ; c");
        CaptureStderr();
        bool ok = ini.SetStringValue("S", "v", c.value, c.add_quotes);
        std::string err = GetCapturedStderr();
        ASSERT_EQ(ok, c.ok) << c.value;
        if (!ok)
        {
            EXPECT_EQ(err, refusal(SET_STRING_FUNC, "S", "v")) << c.value;
            // A refused value leaves every line as it was.
            EXPECT_EQ(ini_texts(ini), (std::vector<std::string>{"[S]", "old = 1 ; c"})) << c.value;
            continue;
        }
        EXPECT_EQ(err, "");
        // The new entry is the section's last line.
        EXPECT_EQ(ini.GetLines().back().text, "v = " + c.written) << c.value;

        // Reading the saved and reloaded text must give the exact value back without a warning.
        IniFile again = reloaded(ini);
        std::string text;
        CaptureStderr();
        EXPECT_TRUE(again.GetStringValue("S", "v", text));
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(text, c.value) << c.value;
    }
}

TEST_F(IniWrite, NamesAndSectionsThatCannotBeReadBack)
{
    const char *const raw_func = "bool IniFile::SetRawValue(const string&, const string&, const string&, bool)";
    // A name is refused when it is empty, holds '=' or a newline, or begins with a space, ';',
    // '#', '[' or '"'. A value is refused when it is empty, begins with a space, or holds a
    // comment or a newline. A section is refused when it holds ';' or a newline.
    const struct
    {
        std::string section, name, value;
    } cases[] = {
        {"S", "a=b", "v"}, {"S", " x", "v"},    {"S", ";x", "v"},     {"S", "#x", "v"},
        {"S", "[x", "y]"}, {"S", "\"x", "v"},   {"S", "", "v"},       {"S", "x\ny", "v"},
        {"S", "x", ""},    {"S", "x", " v"},    {"S", "x", "v ; c"},  {"S", "x", "a\nb"},
        {"a;b", "x", "v"}, {"a\nb", "x", "v"},
    };
    for (const auto &c : cases)
    {
        IniFile ini = ini_from("[S]\nk = 1");
        CaptureStderr();
        EXPECT_FALSE(ini.SetRawValue(c.section, c.name, c.value)) << c.section << "/" << c.name;
        EXPECT_EQ(GetCapturedStderr(), refusal(raw_func, c.section, c.name));
        // A refused write leaves the lines unchanged.
        EXPECT_EQ(ini_texts(ini), (std::vector<std::string>{"[S]", "k = 1"}));
    }

    // A bracket inside a section name survives.
    IniFile ini = ini_from("k = 1");
    // A ']' inside a section name still reads back, and the name is matched in any letter case.
    ASSERT_TRUE(ini.SetRawValue("a]b", "k", "v"));
    IniFile again = reloaded(ini);
    std::string v;
    EXPECT_TRUE(again.GetRawValue("A]B", "k", v));
    EXPECT_EQ(v, "v");
}

TEST_F(IniWrite, Integers)
{
    const struct
    {
        int64_t value;
        bool hex;
        std::string written;
    } cases[] = {
        {5, false, "5"},
        {-1, false, "-1"},
        {255, true, "0xff"},
        {0, true, "0x0"},
        {-1, true, "-0x1"},
        {INT64_MAX, true, "0x7fffffffffffffff"},
        {INT64_MIN, true, "-0x8000000000000000"},
        {INT64_MIN, false, "-9223372036854775808"},
        {7, false, "Seven"},
        {7, true, "Seven"},
        {2, false, "2"},
    };

    // Hex is lowercase after 0x, with a minus sign in front for negatives, so -1 gives -0x1 and
    // INT64_MIN gives -0x8000000000000000. A value equal to a constant is written as the
    // constant's name, hex or not.
    for (const auto &c : cases)
    {
        IniFile ini;
        ini.AddIntegerConstant("Seven", 7);
        // The name "a" reads as the earlier constant, so 2 is written as a number.
        ini.AddIntegerConstant("A", 1);
        ini.AddIntegerConstant("a", 2);
        ASSERT_TRUE(ini.SetIntegerValue("N", "v", c.value, c.hex));
        EXPECT_EQ(ini.GetLines().back().text, "v = " + c.written);

        IniFile again = reloaded(ini);
        // Constants belong to the object, not to the saved text, so the reloaded object needs
        // Seven again.
        again.AddIntegerConstant("Seven", 7);
        int64_t v64 = 0;
        int32_t v32 = 0;
        EXPECT_TRUE(again.GetIntegerValue("N", "v", &v64));
        EXPECT_EQ(v64, c.value) << c.written;
        EXPECT_TRUE(again.GetIntegerValue("N", "v", &v32));
        // The 32-bit read gives the low 32 bits, so INT64_MIN reads 0 and INT64_MAX reads -1.
        EXPECT_EQ(v32, (int32_t)(uint32_t)(uint64_t)c.value) << c.written;
    }
}

TEST_F(IniWrite, IntegerLists)
{
    IniFile ini;
    ini.AddIntegerConstant("Seven", 7);
    ini.AddIntegerConstant("Top", 0xFFFFFFFFLL);
    // In a 32-bit list, hex writes the value as unsigned, so -1 gives 0xffffffff rather than the
    // name Top. In the 64-bit list, -1 gives -0x1, and 0xFFFFFFFF is written as Top.
    ASSERT_TRUE(ini.SetMultipleIntegersValues("L", "a", std::vector<int32_t>{-1, 7, 16}, true));
    ASSERT_TRUE(ini.SetMultipleIntegersValues("L", "b", std::vector<int32_t>{-1, 7, 16}, false));
    ASSERT_TRUE(ini.SetMultipleIntegersValues("L", "c", std::vector<int64_t>{1, -1, 0xFFFFFFFFLL}, true));
    ASSERT_TRUE(ini.SetMultipleIntegersValues("L", "d", std::vector<int64_t>{}, false));
    // Items are joined with commas and no spaces, and the whole list is quoted; an empty list is
    // "".
    EXPECT_EQ(ini_texts(ini), (std::vector<std::string>{"[L]", "a = \"0xffffffff,Seven,0x10\"",
                                                    "b = \"-1,Seven,16\"", "c = \"0x1,-0x1,Top\"",
                                                    "d = \"\""}));

    IniFile again = reloaded(ini);
    again.AddIntegerConstant("Seven", 7);
    again.AddIntegerConstant("Top", 0xFFFFFFFFLL);
    std::vector<int32_t> l32;
    EXPECT_TRUE(again.GetMultipleIntegersValues("L", "a", l32));
    EXPECT_EQ(l32, (std::vector<int32_t>{-1, 7, 16}));
    l32.clear();
    EXPECT_TRUE(again.GetMultipleIntegersValues("L", "b", l32));
    EXPECT_EQ(l32, (std::vector<int32_t>{-1, 7, 16}));
    std::vector<int64_t> l64;
    EXPECT_TRUE(again.GetMultipleIntegersValues("L", "c", l64));
    EXPECT_EQ(l64, (std::vector<int64_t>{1, -1, 0xFFFFFFFFLL}));
    l64.clear();
    EXPECT_TRUE(again.GetMultipleIntegersValues("L", "d", l64));
    EXPECT_TRUE(l64.empty());

    // A constant whose name the list splitting would change is refused.
    IniFile odd;
    // A comma in the name would split the item on reading, so writing 3 as x,y is refused.
    odd.AddIntegerConstant("x,y", 3);
    CaptureStderr();
    EXPECT_FALSE(odd.SetMultipleIntegersValues("L", "v", std::vector<int64_t>{3}));
    EXPECT_EQ(GetCapturedStderr(),
              refusal("bool IniFile::SetMultipleIntegersValues(const string&, const string&, "
                      "const std::vector<int64_t>&, bool, bool)",
                      "L", "v"));
    // Nothing is written, not even the section header.
    EXPECT_TRUE(odd.GetLines().empty());
}

TEST_F(IniWrite, Floats)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        std::string written;
    } cases[] = {
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {-0.0f, "-0.0"},
        {1e10f, "1e+010"},
        {123456789.0f, "123456792.0"},
        {0.1f, "0.100000001"},
        {std::numeric_limits<float>::max(), "3.40282347e+038"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-045"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    // Values are written with up to nine significant digits and trailing zeros dropped, which is
    // enough for a float to read back to the same bits. A whole number without an exponent gets
    // ".0", and the exponent has three digits, as 1e+010 shows. Infinities are written as inf and
    // -inf.
    for (const auto &c : cases)
    {
        IniFile ini;
        ASSERT_TRUE(ini.SetFloatValue("F", "v", c.value));
        EXPECT_EQ(ini.GetLines().back().text, "v = " + c.written);
        IniFile again = reloaded(ini);
        float f = 7.0f;
        EXPECT_TRUE(again.GetFloatValue("F", "v", &f));
        // Bits are compared, so -0.0 must come back with its sign.
        EXPECT_EQ(test::bits_of(f), test::bits_of(c.value)) << c.written;
    }

    IniFile ini;
    CaptureStderr();
    // NaN is refused, matching the reader's refusal of nan, and nothing is written.
    EXPECT_FALSE(ini.SetFloatValue("F", "v", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(GetCapturedStderr(),
              refusal("bool IniFile::SetFloatValue(const string&, const string&, float, bool)", "F", "v"));
    EXPECT_TRUE(ini.GetLines().empty());
}

TEST_F(IniWrite, Booleans)
{
    IniFile ini;
    ASSERT_TRUE(ini.SetBooleanValue("B", "t", true));
    ASSERT_TRUE(ini.SetBooleanValue("B", "f", false));
    // Booleans are written as true and false, and the last line has no line end.
    EXPECT_EQ(saved(ini), "[B]\r\nt = true\r\nf = false");
    IniFile again = reloaded(ini);
    bool b = false;
    EXPECT_TRUE(again.GetBooleanValue("B", "t", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(again.GetBooleanValue("B", "f", &b, true));
    EXPECT_FALSE(b);
}

TEST_F(IniWrite, StringLists)
{
    // Items are joined with ", ", an empty item is written as NULL, and escapes are applied inside
    // the quotes.
    const struct
    {
        std::vector<std::string> list;
        bool ok;
        std::string written;
    } cases[] = {
        {{"a", "", "b"}, true, "\"a, NULL, b\""},
        {{}, true, "\"\""},
        {{"one"}, true, "\"one\""},
        {{"a", ""}, true, "\"a, NULL\""},
        {{"x\ny", "q\"r", "s;t"}, true, "\"x\\ny, q\\\"r, s;t\""},
        // Lists that the list syntax cannot carry.
        {{""}, false, ""},
        {{"a,b"}, false, ""},
        {{" a"}, false, ""},
        {{"NULL"}, false, ""},
        {{"a\\nb"}, false, ""},
    };

    for (const auto &c : cases)
    {
        IniFile ini;
        CaptureStderr();
        // A single empty item would be written as NULL, which reads back as an empty list. A comma
        // would split an item, outer spaces would be trimmed, an item NULL reads as empty, and \n
        // would read as a newline, so these lists are refused.
        bool ok = ini.SetMultipleStringsValues("L", "v", c.list);
        std::string err = GetCapturedStderr();
        ASSERT_EQ(ok, c.ok) << c.written;
        if (!ok)
        {
            EXPECT_EQ(err, refusal("bool IniFile::SetMultipleStringsValues(const string&, const string&, "
                                   "const std::vector<std::string>&, bool)",
                                   "L", "v"));
            EXPECT_TRUE(ini.GetLines().empty());
            continue;
        }
        EXPECT_EQ(ini.GetLines().back().text, "v = " + c.written);
        IniFile again = reloaded(ini);
        std::vector<std::string> back = {"old"};
        EXPECT_TRUE(again.GetMultipleStringsValues("L", "v", back));
        EXPECT_EQ(back, c.list) << c.written;
    }
}

TEST_F(IniWrite, EverySetterRoundTripsThroughOneFile)
{
    IniFile ini = ini_from("; settings\r\n[Eboot]\r\nname = old ; keep\r\n");
    // The existing name line is rewritten and loses its comment. The later Eboot entries follow
    // the empty line that the final CR LF left at the section's end.
    ASSERT_TRUE(ini.SetStringValue("Eboot", "Name", "new \"one\"", true));
    ASSERT_TRUE(ini.SetRawValue("Eboot", "raw", "0x10"));
    ASSERT_TRUE(ini.SetIntegerValue("Eboot", "count", -12, true));
    ASSERT_TRUE(ini.SetFloatValue("Eboot", "scale", 2.5f));
    ASSERT_TRUE(ini.SetBooleanValue("Other", "flag", true));
    ASSERT_TRUE(ini.SetMultipleStringsValues("Other", "names", {"a b", "", "c"}));
    // In 32-bit hex, -2 is written as 0xfffffffe, while the 64-bit count of -12 becomes -0xc.
    ASSERT_TRUE(ini.SetMultipleIntegersValues("Other", "ids", std::vector<int32_t>{1, -2}, true));
    ASSERT_TRUE(ini.SaveToFile("t.ini"));

    IniFile again;
    // The reloaded object is queried in other letter cases, so the file's spelling does not
    // matter.
    ASSERT_TRUE(again.LoadFromFile("t.ini"));
    std::string s;
    int64_t i = 0;
    float f = 0;
    bool b = false;
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    EXPECT_TRUE(again.GetStringValue("eboot", "name", s));
    EXPECT_EQ(s, "new \"one\"");
    EXPECT_TRUE(again.GetRawValue("eboot", "raw", s));
    EXPECT_EQ(s, "0x10");
    EXPECT_TRUE(again.GetIntegerValue("eboot", "count", &i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(again.GetFloatValue("eboot", "scale", &f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(again.GetBooleanValue("other", "flag", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(again.GetMultipleStringsValues("other", "names", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a b", "", "c"}));
    EXPECT_TRUE(again.GetMultipleIntegersValues("other", "ids", ids));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, -2}));

    // One empty line stays before the new Eboot entries, and another separates the new Other
    // section. No line end follows the last line.
    EXPECT_EQ(test::read_file("t.ini"), "; settings\r\n[Eboot]\r\nname = \"new \\\"one\\\"\"\r\n\r\n"
                                        "raw = 0x10\r\ncount = -0xc\r\nscale = 2.5\r\n\r\n[Other]\r\n"
                                        "flag = true\r\nnames = \"a b, NULL, c\"\r\nids = \"0x1,0xfffffffe\"");
}

} // namespace
