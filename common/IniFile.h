// An INI text kept as the list of its lines, comments and layout included,
// that answers queries for the value of a named entry in a named section.
//
// Syntax, decided here alone:
// - A line whose trimmed text begins with ';' or '#' is a comment line.
// - Otherwise ';' or '#' outside quotes starts a comment that runs to the end
//   of the line. A quote (' or ") counts only when no backslash stands right
//   before it; inside one kind of quotes the other kind is an ordinary byte.
// - A line whose useful part is "[" name "]" opens the section of that name,
//   the bytes between the brackets taken exactly. Lines before the first
//   header belong to the section "". A section may be opened several times;
//   the entries under every header belong to it.
// - An entry is "name = value", split at the first '=' outside quotes (here
//   every quote counts); name and value are trimmed. An entry whose name or
//   value is blank is invisible to the getters.
// - Section, entry and constant names match after lowering A-Z only.
// - A value in quotes ends at its closing quote; escapes \n \" \' \\ apply
//   from the value's second byte on, quoted or not.
// Scanning is byte by byte: a 0x5C byte is a backslash wherever it stands.
//
// Contract:
// - Load takes the bytes before the first NUL, drops a UTF-8 BOM and splits
//   at LF (a CR right before the LF is not part of the line). It fails only
//   when memory runs out; it prints nothing.
// - Every getter stores its default and returns false when the entry is not
//   found, or when its text does not convert where a getter says so. The
//   string getters print a warning on stray or unclosed quotes.
#ifndef INIFILE_H
#define INIFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "BaseFile.h"

class IniFile : public BaseFile
{
public:
    struct Line
    {
        std::string text;       // the line as read, without its line end
        std::string section;    // the section in force at this line
        bool is_comment = false;
        bool is_section = false;
    };

    // A name that an integer value may use in place of digits.
    struct IntegerConstant
    {
        std::string name;
        int64_t value = 0;
    };

    IniFile();
    ~IniFile() override;

    // Drops every line; the constants stay.
    void Reset();
    bool Load(const uint8_t *buf, uint64_t size) override;

    // Appended without a check for an existing name; the first of equal
    // names wins every lookup.
    void AddIntegerConstant(const std::string &name, int64_t value);

    const std::vector<Line> &GetLines() const { return lines; }

    // ---- Reading ----

    // True when a header opens the section, entries or not.
    bool SectionExists(const std::string &section) const;
    // The first entry's value as written: comment removed, trimmed, quotes
    // and backslashes untouched. The output is left alone when not found.
    bool GetRawValue(const std::string &section, const std::string &name, std::string &value) const;
    bool GetStringValue(const std::string &section, const std::string &name, std::string &value,
                        std::string def = "") const;
    // Decimal, "0x" hexadecimal, leading-zero octal or a constant's name.
    // The 32-bit form keeps the low 32 bits and fails for a constant above
    // 0xFFFFFFFF. A text without digits reads as 0 with success.
    bool GetIntegerValue(const std::string &section, const std::string &name, int32_t *value,
                         int32_t def = 0) const;
    bool GetIntegerValue(const std::string &section, const std::string &name, int64_t *value,
                         int32_t def = 0) const;
    // A decimal number (trailing bytes ignored) or an infinity word; false
    // with the default stored for anything else.
    bool GetFloatValue(const std::string &section, const std::string &name, float *value,
                       float def = 0.0f) const;
    // true/on/yes/yeah, false/off/no/nope, else the 32-bit integer is non-zero.
    bool GetBooleanValue(const std::string &section, const std::string &name, bool *value,
                         bool def = false) const;
    // The string value split at commas: items trimmed, blank items dropped,
    // "NULL" for an empty item. The list is replaced when found.
    bool GetMultipleStringsValues(const std::string &section, const std::string &name,
                                  std::vector<std::string> &list, bool clear_on_fail = true) const;
    // The items as integers, appended to the list (which is not cleared first).
    bool GetMultipleIntegersValues(const std::string &section, const std::string &name,
                                   std::vector<int32_t> &list, bool clear_on_fail = true) const;
    bool GetMultipleIntegersValues(const std::string &section, const std::string &name,
                                   std::vector<int64_t> &list, bool clear_on_fail = true) const;
    // Every visible entry of the section in file order, repeated names
    // included: names as written, values as GetStringValue gives them.
    // Returns the number of entries.
    uint64_t GetAllStringsValues(const std::string &section, std::vector<std::string> &names,
                                 std::vector<std::string> &values) const;

private:
    std::vector<Line> lines;
    std::vector<IntegerConstant> constants;

    // The line without its comment, trimmed.
    static std::string UsefulString(const std::string &line);
    // Splits a line at its first '=' outside quotes; false when there is none.
    static bool GetAssignment(const std::string &line, std::string &name, std::string &value);
    // The text of a raw value, with the warnings on stray and unclosed quotes.
    static void ParseString(const std::string &raw, std::string &out, std::string section,
                            const std::string &name);

    // Classifies a line text as read; *header_name is set for a header.
    static void Classify(const std::string &text, bool *is_comment, bool *is_section,
                         std::string *header_name);
    // The entry line that GetRawValue would use, or null.
    const Line *FindEntry(const std::string &section, const std::string &name, std::string *raw) const;
    // Integer text: a constant's name first, else automatic base. wide=false
    // fails for a constant above 0xFFFFFFFF; the value is then left alone.
    bool IntegerText(const std::string &text, int64_t *value, bool wide) const;
    // The items of a list value as integers; false when one does not convert.
    bool IntegerItems(const std::string &text, std::vector<int64_t> &items, bool wide) const;

};

#endif
