// An INI text kept as the list of its lines, comments and layout included,
// that answers queries for the value of a named entry in a named section and
// changes single entries while every other line stays byte for byte as read.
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
//   when memory runs out; it prints nothing. Each section name is kept once
//   and lines refer to it by index, so a load costs a small multiple of the
//   text's size however long its names are.
// - Every getter stores its default and returns false when the entry is not
//   found, or when its text does not convert where a getter says so. The
//   string getters print a warning on stray or unclosed quotes.
// - Every setter changes the first entry of that name in the section, or adds
//   it (and the section) unless update_only is set; it returns false when
//   update_only refuses, and, with a message, when the value cannot be
//   written so that the getters read it back unchanged. Nothing changes then.
// - Save returns a new[] buffer that the caller releases, the lines joined
//   with CR LF (behind a BOM only when the first line itself begins with
//   those bytes, so that loading keeps it), or null when there is no text to
//   write. SaveToFile writes it through the checked file writer.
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
        size_t section = 0;     // the section in force at this line: see GetSectionName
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
    uint8_t *Save(uint64_t *psize) override;

    // Appended without a check for an existing name; the first of equal
    // names wins every lookup.
    void AddIntegerConstant(const std::string &name, int64_t value);

    const std::vector<Line> &GetLines() const { return lines; }
    // The name of the section in force at one of GetLines: as its header
    // spells it, or as given to the setter that added the line.
    const std::string &GetSectionName(const Line &line) const { return section_names[line.section]; }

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

    // ---- Writing ----

    // The value text is stored as given.
    bool SetRawValue(const std::string &section, const std::string &name, const std::string &value,
                     bool update_only = false);
    // LF written as \n and " as \", in double quotes when add_quotes.
    bool SetStringValue(const std::string &section, const std::string &name, const std::string &value,
                        bool add_quotes = false, bool update_only = false);
    // A constant's name, else signed decimal, or with hex "0x" and lowercase
    // digits ("-0x" and the magnitude for a negative value).
    bool SetIntegerValue(const std::string &section, const std::string &name, int64_t value,
                         bool hex = false, bool update_only = false);
    bool SetFloatValue(const std::string &section, const std::string &name, float value,
                       bool update_only = false);
    bool SetBooleanValue(const std::string &section, const std::string &name, bool value,
                         bool update_only = false);
    // The items joined with ", " ("NULL" for an empty one), in double quotes.
    bool SetMultipleStringsValues(const std::string &section, const std::string &name,
                                  const std::vector<std::string> &list, bool update_only = false);
    // The items as SetIntegerValue writes them, joined with ",", in double
    // quotes; the 32-bit form writes the 32-bit pattern in hexadecimal.
    bool SetMultipleIntegersValues(const std::string &section, const std::string &name,
                                   const std::vector<int64_t> &list, bool hex = false,
                                   bool update_only = false);
    bool SetMultipleIntegersValues(const std::string &section, const std::string &name,
                                   const std::vector<int32_t> &list, bool hex = false,
                                   bool update_only = false);

private:
    std::vector<Line> lines;
    // The section names that lines refer to; the first is "", the section
    // before any header.
    std::vector<std::string> section_names;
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
    // For each of section_names, whether it names the section.
    std::vector<char> SectionsNamed(const std::string &section) const;
    // The index of the name in section_names, spelled exactly so; it is
    // added when missing.
    size_t SectionIndex(const std::string &name);
    // The entry line that GetRawValue would use, or null.
    const Line *FindEntry(const std::string &section, const std::string &name, std::string *raw) const;
    // Integer text: a constant's name first, else automatic base. wide=false
    // fails for a constant above 0xFFFFFFFF; the value is then left alone.
    bool IntegerText(const std::string &text, int64_t *value, bool wide) const;
    // The items of a list value as integers; false when one does not convert.
    bool IntegerItems(const std::string &text, std::vector<int64_t> &items, bool wide) const;

    // The one writer behind every setter; func names the setter in messages.
    bool SetValue(const char *func, const std::string &section, const std::string &name,
                  const std::string &value, bool update_only);
    // The value text that SetStringValue writes.
    static std::string QuoteString(const std::string &value, bool add_quotes);
    // SetStringValue's writing, checked to read back as the text.
    bool SetQuoted(const char *func, const std::string &section, const std::string &name,
                   const std::string &value, bool add_quotes, bool update_only);
    // The text of an integer for a setter: a constant's name when it reads
    // back as the value, else the number.
    std::string IntegerToText(int64_t value, bool hex, bool wide) const;
    // The integer list text, checked to read back as the items.
    bool SetIntegerList(const char *func, const std::string &section, const std::string &name,
                        const std::vector<int64_t> &items, bool hex, bool wide, bool update_only);
    static void ReportUnwritable(const char *func, const std::string &section, const std::string &name);
};

#endif
