/*
 * Holds an INI text as a vector of lines. Each line keeps its exact text, whether it is a comment
 * or a section header, and the index of the section it falls in. section_names maps those indices
 * to header names, with index 0 for lines before any header. Lookups build a mask of section
 * indices whose names match in any letter case and take entries in file order, so same-named
 * sections act as one. Setters build the new line, check that it would load back to the same
 * value, and only then replace or insert it. Save joins the lines with CRLF.
 */
#include "IniFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Utils.h"
#include "debug.h"

namespace
{

// The UTF-8 byte order mark that loading drops from the start of a text.
const char UTF8_BOM[] = "\xEF\xBB\xBF";

const char *const PARSE_STRING_FUNC =
    "void IniFile::ParseString(const string&, std::string&, std::string, const string&)";

// Names match in any letter case; names of different lengths are rejected before lowering.
bool same_name(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && Utils::ToLowerCase(a) == Utils::ToLowerCase(b);
}

std::string trimmed(const std::string &s)
{
    std::string t = s;
    Utils::TrimString(t, true, true);
    return t;
}

// The quote state of a left-to-right scan: a quote of one kind opens a
// stretch unless a stretch of the other kind is open, and closes its own.
struct QuoteState
{
    bool in_single = false;
    bool in_double = false;

    void see(char c)
    {
        if (c == '\'' && !in_double)
            in_single = !in_single;
        else if (c == '"' && !in_single)
            in_double = !in_double;
    }

    bool outside() const { return !in_single && !in_double; }
};

// What reading a raw value met besides its text.
struct ParseOutcome
{
    bool bytes_after_close = false;
    bool unclosed = false;
};

// The text of a raw value: a leading quote opens a quoted value that ends at
// the next quote of its kind; escapes apply from the second byte on.
ParseOutcome parse_value(const std::string &raw, std::string &out)
{
    ParseOutcome outcome;
    if (raw.empty())
        return outcome;

    char quote = 0;
    // For example the raw text "a\nb", quotes included, yields a, a line feed and b. The raw text
    // "ab" x yields ab and sets bytes_after_close. A missing closing quote keeps everything after
    // the opening one and sets unclosed.
    if (raw[0] == '"' || raw[0] == '\'')
    {
        quote = raw[0];
        out.clear();
    }
    else
    {
        // An unquoted value takes its first byte as it is, so a leading backslash is never an
        // escape.
        out.assign(1, raw[0]);
    }

    size_t n = raw.size();
    for (size_t i = 1; i < n; i++)
    {
        char c = raw[i];
        if (quote && c == quote)
        {
            outcome.bytes_after_close = (i != n - 1);
            return outcome;
        }

        if (c == '\\' && i + 1 < n)
        {
            char next = raw[i + 1];
            if (next == 'n' || next == '"' || next == '\'' || next == '\\')
            {
                out += (next == 'n') ? '\n' : next;
                i++;
                continue;
            }
        }
        out += c;
    }

    outcome.unclosed = (quote != 0);
    return outcome;
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // 99 is at least any base used here, so a non-digit ends the number.
    return 99;
}

// A signed 64-bit integer with automatic base: optional white space and
// sign, then "0x"/"0X" and a hexadecimal digit for hexadecimal, a leading 0
// for octal, else decimal. Conversion stops at the first byte that does not
// fit; no digits give 0; values beyond the range give the nearest limit.
int64_t auto_base_integer(const std::string &s)
{
    size_t i = 0, n = s.size();
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        i++;

    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
    {
        negative = (s[i] == '-');
        i++;
    }

    int base = 10;
    // A lone 0, or a 0x without a hexadecimal digit after it, stays octal. So "0x" reads the 0 and
    // stops at x giving 0, "010" gives 8, "09" gives 0 and "0x1F" gives 31.
    if (i < n && s[i] == '0')
    {
        if (i + 2 < n && (s[i + 1] == 'x' || s[i + 1] == 'X') && digit_value(s[i + 2]) < 16)
        {
            base = 16;
            i += 2;
        }
        else
        {
            base = 8;
        }
    }

    // A negative value may reach 2^63, one more than the positive limit, so "-9223372036854775808"
    // gives INT64_MIN without overflowing.
    const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < n; i++)
    {
        int d = digit_value(s[i]);
        if (d >= base)
            break;
        // The test comes before multiplying, so magnitude never wraps. After an overflow the
        // remaining digits are still consumed but not added.
        if (magnitude > (limit - (uint64_t)d) / (uint64_t)base)
            overflow = true;
        else
            magnitude = magnitude * (uint64_t)base + (uint64_t)d;
    }

    if (overflow)
        return negative ? INT64_MIN : INT64_MAX;
    if (!negative)
        return (int64_t)magnitude;
    return magnitude == limit ? INT64_MIN : -(int64_t)magnitude;
}

// A float value: the infinity words in any letter case, else a decimal
// number at the start of the text.
bool float_text(const std::string &text, float *value)
{
    // The infinity words must make up the whole text; anything else goes to Utils::ReadFloat.
    std::string l = Utils::ToLowerCase(text);
    if (l == "infinity" || l == "inf" || l == "+infinity" || l == "+inf")
    {
        *value = std::numeric_limits<float>::infinity();
        return true;
    }
    if (l == "-infinity" || l == "-inf")
    {
        *value = -std::numeric_limits<float>::infinity();
        return true;
    }

    return Utils::ReadFloat(text, value);
}

// The boolean words; false when the text is none of them.
bool boolean_word(const std::string &text, bool *value)
{
    std::string l = Utils::ToLowerCase(text);
    if (l == "true" || l == "on" || l == "yes" || l == "yeah")
    {
        *value = true;
        return true;
    }
    if (l == "false" || l == "off" || l == "no" || l == "nope")
    {
        *value = false;
        return true;
    }
    return false;
}

} // namespace

// Index 0 of section_names is the unnamed section holding lines before the first header; Reset
// restores it.
IniFile::IniFile() : section_names(1)
{
}

IniFile::~IniFile()
{
}

void IniFile::Reset()
{
    lines.clear();
    section_names.assign(1, std::string());
}

// Constants are kept in the order added. When two share a name in any letter case, the earlier one
// is the one read.
void IniFile::AddIntegerConstant(const std::string &name, int64_t value)
{
    IntegerConstant c;
    c.name = name;
    c.value = value;
    constants.push_back(c);
}

// ---- Line syntax ----

std::string IniFile::UsefulString(const std::string &line)
{
    // Cuts the line at the first ';' or '#' outside quotes and trims it, so name = "a;b" ; note
    // keeps name = "a;b". A quote right after a backslash neither opens nor closes a stretch.
    std::string s = trimmed(line);

    QuoteState q;
    size_t end = s.size();
    for (size_t i = 0; i < s.size(); i++)
    {
        char c = s[i];
        if ((c == '\'' || c == '"') && (i == 0 || s[i - 1] != '\\'))
            q.see(c);
        else if ((c == ';' || c == '#') && q.outside())
        {
            end = i;
            break;
        }
    }

    s.resize(end);
    Utils::TrimString(s, true, true);
    return s;
}

bool IniFile::GetAssignment(const std::string &line, std::string &name, std::string &value)
{
    name.clear();
    value.clear();
    std::string s = UsefulString(line);

    // Splits at the first '=' outside quotes, so in a = "x=y" the name is a and the value is "x=y"
    // with its quotes. The value stays raw.
    QuoteState q;
    for (size_t i = 0; i < s.size(); i++)
    {
        char c = s[i];
        if (c == '=' && q.outside())
        {
            name = s.substr(0, i);
            value = s.substr(i + 1);
            Utils::TrimString(name, true, true);
            Utils::TrimString(value, true, true);
            return true;
        }
        q.see(c);
    }

    // Without a split the name holds everything before a missing '='.
    name = s;
    return false;
}

void IniFile::ParseString(const std::string &raw, std::string &out, std::string section,
                          const std::string &name)
{
    // The warnings only report; out receives the parsed text either way.
    ParseOutcome outcome = parse_value(raw, out);
    if (outcome.bytes_after_close)
        DebugPrintf("%s: Warning: possible unintended use of quotes without \"\\\" prepended in %s:%s.\n",
                    PARSE_STRING_FUNC, section.c_str(), name.c_str());
    if (outcome.unclosed)
        DebugPrintf("%s: Warning: unclosed quotes at %s:%s.\n", PARSE_STRING_FUNC, section.c_str(),
                    name.c_str());
}

void IniFile::Classify(const std::string &text, bool *is_comment, bool *is_section, std::string *header_name)
{
    *is_comment = false;
    *is_section = false;

    // A comment is recognised on the trimmed text before anything is cut. A header is recognised
    // after the trailing comment is cut, so "[a] ; x" is the section a. The name between the
    // brackets is not trimmed: "[ a ]" names " a ".
    std::string t = trimmed(text);
    if (!t.empty() && (t[0] == ';' || t[0] == '#'))
    {
        *is_comment = true;
        return;
    }

    std::string useful = UsefulString(text);
    if (useful.size() >= 2 && useful.front() == '[' && useful.back() == ']')
    {
        *is_section = true;
        *header_name = useful.substr(1, useful.size() - 2);
    }
}

// ---- Loading ----

bool IniFile::Load(const uint8_t *buf, uint64_t size)
{
    // Reset comes first, so a failed load leaves an empty file. Empty or null input loads as empty
    // and succeeds.
    Reset();
    if (size == 0 || !buf)
        return true;

    try
    {
        const char *data = (const char *)buf;
        const void *nul = memchr(data, 0, (size_t)size);
        // The text ends at the first NUL byte, if there is one.
        size_t length = nul ? (size_t)((const char *)nul - data) : (size_t)size;

        size_t pos = 0;
        // The BOM is dropped only when all three of its bytes are there.
        if (length > 2 && memcmp(data, UTF8_BOM, 3) == 0)
            pos = 3;

        // One line more than there are LF bytes, stored without the spare
        // room of a growing vector.
        lines.reserve((size_t)std::count(data + pos, data + length, '\n') + 1);

        size_t section = 0;
        for (;;)
        {
            const void *lf = memchr(data + pos, '\n', length - pos);
            size_t end = lf ? (size_t)((const char *)lf - data) : length;
            size_t text_end = end;
            // Only a CR just before an LF is removed; a CR ending a last line without LF stays in
            // its text. "a\nb\n" gives three lines, a, b and an empty one, which Save writes back
            // as a CRLF b CRLF.
            if (lf && text_end > pos && data[text_end - 1] == '\r')
                text_end--;

            Line line;
            line.text.assign(data + pos, text_end - pos);
            std::string header_name;
            Classify(line.text, &line.is_comment, &line.is_section, &header_name);
            // Every header line gets a new section index, even when its name repeats, and the
            // header line itself belongs to that new section.
            if (line.is_section)
            {
                section_names.push_back(std::move(header_name));
                section = section_names.size() - 1;
            }
            line.section = section;
            lines.push_back(std::move(line));

            if (!lf)
                break;
            pos = end + 1;
        }
    }
    catch (const std::bad_alloc &)
    {
        // Out of memory: no partial text is kept.
        Reset();
        return false;
    }

    return true;
}

// ---- Reading ----

std::vector<char> IniFile::SectionsNamed(const std::string &section) const
{
    // One flag per section index, set where the name matches in any letter case. Callers index it
    // with each line's section.
    std::vector<char> named(section_names.size());
    for (size_t i = 0; i < section_names.size(); i++)
        named[i] = same_name(section_names[i], section);
    return named;
}

size_t IniFile::SectionIndex(const std::string &name)
{
    // Unlike reads, this matches the exact spelling. An unknown name is appended, so the returned
    // index is always within section_names.
    for (size_t i = 0; i < section_names.size(); i++)
    {
        if (section_names[i] == name)
            return i;
    }
    section_names.push_back(name);
    return section_names.size() - 1;
}

bool IniFile::SectionExists(const std::string &section) const
{
    // Only a header line counts, so the unnamed part before the first header never makes a section
    // exist.
    std::vector<char> named = SectionsNamed(section);
    for (const Line &line : lines)
    {
        if (line.is_section && named[line.section])
            return true;
    }
    return false;
}

const IniFile::Line *IniFile::FindEntry(const std::string &section, const std::string &name,
                                        std::string *raw) const
{
    // The first matching entry in file order wins, across every section whose name matches. Lines
    // whose name or value IsEmptyString reports empty are passed over.
    std::vector<char> named = SectionsNamed(section);
    std::string entry_name, value;
    for (const Line &line : lines)
    {
        if (line.is_comment || line.is_section || !named[line.section])
            continue;
        if (!GetAssignment(line.text, entry_name, value))
            continue;
        if (Utils::IsEmptyString(entry_name) || Utils::IsEmptyString(value))
            continue;
        if (same_name(entry_name, name))
        {
            *raw = value;
            return &line;
        }
    }
    return nullptr;
}

bool IniFile::GetRawValue(const std::string &section, const std::string &name, std::string &value) const
{
    std::string raw;
    if (!FindEntry(section, name, &raw))
        return false;
    // The raw value is the text after '=', trimmed and cut at its comment, with quotes and escapes
    // still in it.
    value = raw;
    return true;
}

bool IniFile::GetStringValue(const std::string &section, const std::string &name, std::string &value,
                             std::string def) const
{
    std::string raw;
    if (!GetRawValue(section, name, raw))
    {
        value = def;
        return false;
    }
    ParseString(raw, value, section, name);
    return true;
}

bool IniFile::IntegerText(const std::string &text, int64_t *value, bool wide) const
{
    // A constant's name, in any letter case, is looked up first. In 32-bit mode a constant above
    // 0xFFFFFFFF makes the text fail rather than being parsed. Any other text parses with
    // auto_base_integer and succeeds, giving 0 when it holds no digits.
    for (const IntegerConstant &c : constants)
    {
        if (!same_name(c.name, text))
            continue;
        if (!wide && c.value > (int64_t)0xFFFFFFFF)
            return false;
        *value = c.value;
        return true;
    }
    *value = auto_base_integer(text);
    return true;
}

bool IniFile::GetIntegerValue(const std::string &section, const std::string &name, int32_t *value,
                              int32_t def) const
{
    std::string raw;
    int64_t v;
    if (!GetRawValue(section, name, raw) || !IntegerText(raw, &v, false))
    {
        *value = def;
        return false;
    }
    *value = (int32_t)(uint32_t)(uint64_t)v;
    return true;
}

bool IniFile::GetIntegerValue(const std::string &section, const std::string &name, int64_t *value,
                              int32_t def) const
{
    std::string raw;
    if (!GetRawValue(section, name, raw))
    {
        *value = def;
        return false;
    }
    // In 64-bit mode IntegerText cannot fail, so any raw value counts as found.
    IntegerText(raw, value, true);
    return true;
}

bool IniFile::GetFloatValue(const std::string &section, const std::string &name, float *value,
                            float def) const
{
    std::string raw;
    // A found value that is not a float leaves def in *value and gives false.
    if (!GetRawValue(section, name, raw) || !float_text(raw, value))
    {
        *value = def;
        return false;
    }
    return true;
}

bool IniFile::GetBooleanValue(const std::string &section, const std::string &name, bool *value,
                              bool def) const
{
    std::string raw;
    if (!GetRawValue(section, name, raw))
    {
        *value = def;
        return false;
    }

    std::string text;
    ParseString(raw, text, section, name);
    // The words are compared after quotes and escapes are removed. Failing them, the raw value is
    // read as a 32-bit integer, so "2" gives true, and "abc" reads as 0, giving false with a true
    // result.
    if (boolean_word(text, value))
        return true;

    int32_t i;
    bool ret = GetIntegerValue(section, name, &i, def ? 1 : 0);
    *value = (i != 0);
    return ret;
}

bool IniFile::GetMultipleStringsValues(const std::string &section, const std::string &name,
                                       std::vector<std::string> &list, bool clear_on_fail) const
{
    std::string text;
    if (!GetStringValue(section, name, text, ""))
    {
        if (clear_on_fail)
            list.clear();
        return false;
    }
    // The unquoted text is split at commas by Utils::GetMultipleStrings.
    Utils::GetMultipleStrings(text, list, ',', true, true);
    return true;
}

bool IniFile::IntegerItems(const std::string &text, std::vector<int64_t> &items, bool wide) const
{
    std::vector<std::string> strings;
    Utils::GetMultipleStrings(text, strings, ',', true, true);
    // Items are appended to what items already holds. The first item that fails, which can only be
    // a constant too wide for 32 bits, stops the loop with the earlier items kept.
    for (const std::string &s : strings)
    {
        int64_t v;
        if (!IntegerText(s, &v, wide))
            return false;
        items.push_back(v);
    }
    return true;
}

bool IniFile::GetMultipleIntegersValues(const std::string &section, const std::string &name,
                                        std::vector<int32_t> &list, bool clear_on_fail) const
{
    std::string text;
    std::vector<int64_t> items;
    // Items are appended to list rather than replacing its contents.
    bool ok = GetStringValue(section, name, text, "") && IntegerItems(text, items, false);

    // The values converted before a failing item are kept unless cleared.
    for (int64_t v : items)
        list.push_back((int32_t)(uint32_t)(uint64_t)v);
    if (!ok && clear_on_fail)
        list.clear();
    return ok;
}

bool IniFile::GetMultipleIntegersValues(const std::string &section, const std::string &name,
                                        std::vector<int64_t> &list, bool clear_on_fail) const
{
    std::string text;
    if (!GetStringValue(section, name, text, ""))
    {
        if (clear_on_fail)
            list.clear();
        return false;
    }
    // Appends to list; its result is not checked because 64-bit conversion cannot fail.
    IntegerItems(text, list, true);
    return true;
}

uint64_t IniFile::GetAllStringsValues(const std::string &section, std::vector<std::string> &names,
                                      std::vector<std::string> &values) const
{
    names.clear();
    values.clear();

    // Collects every entry of every matching section in file order, duplicates included, each
    // value parsed as GetStringValue does. The result is the count.
    std::vector<char> named = SectionsNamed(section);
    std::string name, raw;
    for (const Line &line : lines)
    {
        if (line.is_comment || line.is_section || !named[line.section])
            continue;
        if (!GetAssignment(line.text, name, raw))
            continue;
        if (Utils::IsEmptyString(name) || Utils::IsEmptyString(raw))
            continue;

        names.push_back(name);
        values.emplace_back();
        ParseString(raw, values.back(), section, name);
    }
    return names.size();
}

// ---- Writing ----

namespace
{

const char *const SET_RAW_FUNC =
    "bool IniFile::SetRawValue(const string&, const string&, const string&, bool)";
const char *const SET_STRING_FUNC =
    "bool IniFile::SetStringValue(const string&, const string&, const string&, bool, bool)";
const char *const SET_INTEGER_FUNC =
    "bool IniFile::SetIntegerValue(const string&, const string&, int64_t, bool, bool)";
const char *const SET_FLOAT_FUNC = "bool IniFile::SetFloatValue(const string&, const string&, float, bool)";
const char *const SET_BOOLEAN_FUNC = "bool IniFile::SetBooleanValue(const string&, const string&, bool, bool)";
const char *const SET_STRINGS_FUNC =
    "bool IniFile::SetMultipleStringsValues(const string&, const string&, const std::vector<std::string>&, bool)";
const char *const SET_INTEGERS64_FUNC =
    "bool IniFile::SetMultipleIntegersValues(const string&, const string&, const std::vector<int64_t>&, bool, bool)";
const char *const SET_INTEGERS32_FUNC =
    "bool IniFile::SetMultipleIntegersValues(const string&, const string&, const std::vector<int32_t>&, bool, bool)";

// A line survives saving and loading again only without LF and NUL bytes.
bool storable(const std::string &text)
{
    return text.find('\n') == std::string::npos && text.find('\0') == std::string::npos;
}

bool same_bits(float a, float b)
{
    // Compares the stored bits, so 0 and -0 differ while a NaN matches a NaN of the same bits.
    return memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

void IniFile::ReportUnwritable(const char *func, const std::string &section, const std::string &name)
{
    DebugPrintf("%s: Cannot write the value of %s:%s so that it reads back unchanged.\n", func,
                section.c_str(), name.c_str());
}

bool IniFile::SetValue(const char *func, const std::string &section, const std::string &name,
                       const std::string &value, bool update_only)
{
    // The line must read back, after saving and loading, as a plain entry of
    // this name whose raw value is exactly the value.
    auto reads_back = [&](const std::string &text) {
        bool is_comment, is_section;
        std::string header_name, entry_name, entry_value;
        if (!storable(text))
            return false;
        Classify(text, &is_comment, &is_section, &header_name);
        if (is_comment || is_section || !GetAssignment(text, entry_name, entry_value))
            return false;
        return !Utils::IsEmptyString(entry_name) && same_name(entry_name, name) &&
               !Utils::IsEmptyString(entry_value) && entry_value == value;
    };

    const size_t none = (size_t)-1;
    // last ends as the index of the final line of any matching section, headers and comments
    // included; a new entry goes right after it.
    size_t last = none;
    std::vector<char> named = SectionsNamed(section);
    std::string entry_name, entry_value;
    for (size_t i = 0; i < lines.size(); i++)
    {
        Line &line = lines[i];
        if (!named[line.section])
            continue;
        last = i;
        if (line.is_comment || line.is_section || !GetAssignment(line.text, entry_name, entry_value))
            continue;
        if (Utils::IsEmptyString(entry_name) || !same_name(entry_name, name))
            continue;

        // The name keeps its spelling from the file; the old value and any
        // comment after it are gone.
        std::string text = entry_name + " = " + value;
        if (!reads_back(text))
        {
            ReportUnwritable(func, section, name);
            return false;
        }
        line.text = text;
        return true;
    }

    if (update_only)
        return false;

    Line entry;
    entry.text = name + " = " + value;
    if (!reads_back(entry.text))
    {
        ReportUnwritable(func, section, name);
        return false;
    }

    if (last != none)
    {
        // SectionIndex matches the exact spelling, so setting foo where the file has [Foo] files
        // the new line under a fresh index named foo. Reads still find it because they compare in
        // any letter case.
        entry.section = SectionIndex(section);
        lines.insert(lines.begin() + (std::ptrdiff_t)(last + 1), entry);
        return true;
    }

    // A new section at the end, after an empty line when there are lines.
    Line header;
    header.text = "[" + section + "]";
    header.is_section = true;
    bool is_comment, is_section;
    std::string header_name;
    Classify(header.text, &is_comment, &is_section, &header_name);
    // The header must read back as this very section. A name holding ';' is cut there as a
    // comment, so "[a;b]" does not parse as a header and is refused.
    if (!storable(header.text) || !is_section || header_name != section)
    {
        ReportUnwritable(func, section, name);
        return false;
    }
    header.section = entry.section = SectionIndex(section);

    if (!lines.empty())
    {
        Line empty;
        // The separating line takes the previous line's section, so that section keeps all its
        // lines.
        empty.section = lines.back().section;
        lines.push_back(empty);
    }
    lines.push_back(header);
    lines.push_back(entry);
    return true;
}

bool IniFile::SetRawValue(const std::string &section, const std::string &name, const std::string &value,
                          bool update_only)
{
    return SetValue(SET_RAW_FUNC, section, name, value, update_only);
}

std::string IniFile::QuoteString(const std::string &value, bool add_quotes)
{
    // Only LF becomes \n, and a double quote gets a backslash before it. Backslashes and single
    // quotes are copied as they are.
    std::string out;
    if (add_quotes)
        out += '"';
    for (char c : value)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    if (add_quotes)
        out += '"';
    return out;
}

bool IniFile::SetQuoted(const char *func, const std::string &section, const std::string &name,
                        const std::string &value, bool add_quotes, bool update_only)
{
    // Backslashes and leading quotes are not escaped, so some texts read
    // back otherwise; those are refused.
    std::string raw = QuoteString(value, add_quotes);
    std::string text;
    // For example a value made of a backslash and n comes back as a line feed, and an unquoted
    // value 'x' comes back as x; both are refused. SetValue then checks the whole line, which
    // refuses, for instance, an unquoted value holding ';'.
    ParseOutcome outcome = parse_value(raw, text);
    if (outcome.bytes_after_close || outcome.unclosed || text != value)
    {
        ReportUnwritable(func, section, name);
        return false;
    }
    return SetValue(func, section, name, raw, update_only);
}

bool IniFile::SetStringValue(const std::string &section, const std::string &name, const std::string &value,
                             bool add_quotes, bool update_only)
{
    return SetQuoted(SET_STRING_FUNC, section, name, value, add_quotes, update_only);
}

std::string IniFile::IntegerToText(int64_t value, bool hex, bool wide) const
{
    // A constant's name stands for the value unless an earlier constant of
    // the same name shadows it.
    for (const IntegerConstant &c : constants)
    {
        if (c.value != value)
            continue;
        int64_t v;
        if (IntegerText(c.name, &v, wide) && v == value)
            return c.name;
        // Only the first constant with this value is tried; if its name is shadowed, the number is
        // written instead.
        break;
    }

    if (!hex)
        return Utils::SignedToString(value);
    // In 32-bit mode the low 32 bits are written unsigned, so -1 is written as 4294967295 and
    // passes the read-back by its low bits.
    if (!wide)
        return Utils::UnsignedToString((uint32_t)(uint64_t)value, true);
    // A 64-bit pattern above the signed range would read back as the
    // largest value, so negative values carry their sign.
    if (value < 0)
        return "-" + Utils::UnsignedToString((uint64_t)0 - (uint64_t)value, true);
    return Utils::UnsignedToString((uint64_t)value, true);
}

bool IniFile::SetIntegerValue(const std::string &section, const std::string &name, int64_t value, bool hex,
                              bool update_only)
{
    // The text is read back with IntegerText and must give the same value before it is stored
    // unquoted.
    std::string text = IntegerToText(value, hex, true);
    int64_t v;
    if (!IntegerText(text, &v, true) || v != value)
    {
        ReportUnwritable(SET_INTEGER_FUNC, section, name);
        return false;
    }
    return SetValue(SET_INTEGER_FUNC, section, name, text, update_only);
}

bool IniFile::SetFloatValue(const std::string &section, const std::string &name, float value, bool update_only)
{
    // The text from FloatToString must read back through float_text to the same bits.
    std::string text = Utils::FloatToString(value);
    float f;
    if (!float_text(text, &f) || !same_bits(f, value))
    {
        ReportUnwritable(SET_FLOAT_FUNC, section, name);
        return false;
    }
    return SetValue(SET_FLOAT_FUNC, section, name, text, update_only);
}

bool IniFile::SetBooleanValue(const std::string &section, const std::string &name, bool value, bool update_only)
{
    // Both words read back through boolean_word.
    return SetValue(SET_BOOLEAN_FUNC, section, name, value ? "true" : "false", update_only);
}

bool IniFile::SetMultipleStringsValues(const std::string &section, const std::string &name,
                                       const std::vector<std::string> &list, bool update_only)
{
    // The list is joined with ", " and split again. A list that does not split back into the same
    // items is refused, and the text is then stored in double quotes.
    std::string text = Utils::ToSingleString(list, ", ", true);
    std::vector<std::string> items;
    Utils::GetMultipleStrings(text, items, ',', true, true);
    if (items != list)
    {
        ReportUnwritable(SET_STRINGS_FUNC, section, name);
        return false;
    }
    return SetQuoted(SET_STRINGS_FUNC, section, name, text, true, update_only);
}

bool IniFile::SetIntegerList(const char *func, const std::string &section, const std::string &name,
                             const std::vector<int64_t> &items, bool hex, bool wide, bool update_only)
{
    std::string text;
    // Items are joined with bare commas, then read back as a list and compared, in 32-bit mode by
    // their low 32 bits only.
    for (size_t i = 0; i < items.size(); i++)
    {
        if (i != 0)
            text += ',';
        text += IntegerToText(items[i], hex, wide);
    }

    std::vector<int64_t> back;
    bool same = IntegerItems(text, back, wide) && back.size() == items.size();
    for (size_t i = 0; same && i < items.size(); i++)
        same = wide ? back[i] == items[i] : (uint32_t)(uint64_t)back[i] == (uint32_t)(uint64_t)items[i];
    if (!same)
    {
        ReportUnwritable(func, section, name);
        return false;
    }
    return SetQuoted(func, section, name, text, true, update_only);
}

bool IniFile::SetMultipleIntegersValues(const std::string &section, const std::string &name,
                                        const std::vector<int64_t> &list, bool hex, bool update_only)
{
    return SetIntegerList(SET_INTEGERS64_FUNC, section, name, list, hex, true, update_only);
}

bool IniFile::SetMultipleIntegersValues(const std::string &section, const std::string &name,
                                        const std::vector<int32_t> &list, bool hex, bool update_only)
{
    // Items are compared with the constants after sign extension.
    std::vector<int64_t> items(list.begin(), list.end());
    return SetIntegerList(SET_INTEGERS32_FUNC, section, name, items, hex, false, update_only);
}

uint8_t *IniFile::Save(uint64_t *psize)
{
    if (lines.empty())
        return nullptr;

    // Loading drops a BOM at the start of the text, so a first line that
    // itself begins with those bytes (a text that began with two of them)
    // gets one in front to keep it whole.
    bool bom = lines[0].text.compare(0, 3, UTF8_BOM) == 0;

    uint64_t size = bom ? 3 : 0;
    for (const Line &line : lines)
        size += line.text.size();
    // Each line but the last is followed by CR LF: lines a, b and an empty one give 1 + 1 + 0 + 2
    // × 2 = 6 bytes. A single empty line gives 0 bytes and null, and the buffer has no closing
    // NUL.
    size += 2 * (lines.size() - 1);
    if (size == 0)
        return nullptr;

    uint8_t *buf = new (std::nothrow) uint8_t[(size_t)size];
    if (!buf)
        return nullptr;

    uint8_t *p = buf;
    if (bom)
    {
        memcpy(p, UTF8_BOM, 3);
        p += 3;
    }
    for (size_t i = 0; i < lines.size(); i++)
    {
        if (i != 0)
        {
            *p++ = '\r';
            *p++ = '\n';
        }
        memcpy(p, lines[i].text.data(), lines[i].text.size());
        p += lines[i].text.size();
    }

    *psize = size;
    return buf;
}
