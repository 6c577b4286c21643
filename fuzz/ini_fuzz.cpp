// The INI reader and writer: load any bytes, then ask every getter for every
// section and entry name that the text holds. Saving and loading again must
// give back every line, and a value that a setter accepts must read back
// unchanged after saving and loading; either failure aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "IniFile.h"
#include "fuzz_scratch.h"
#include "ini_text.h"

namespace
{

// Each getter scans every line, so a text of thousands of entries would make
// one input take seconds; a bounded number of queries keeps runs fast.
const size_t MAX_QUERIES = 48;
// Each setter check copies, saves and loads the whole text.
const size_t MAX_SET_CHECKS = 8;

void query(const IniFile &ini, const std::string &section, const std::string &name)
{
    std::string s;
    ini.GetRawValue(section, name, s);
    ini.GetStringValue(section, name, s, "default");

    int32_t i32;
    int64_t i64;
    float f;
    bool b;
    ini.GetIntegerValue(section, name, &i32, 7);
    ini.GetIntegerValue(section, name, &i64, 7);
    ini.GetFloatValue(section, name, &f, 1.5f);
    ini.GetBooleanValue(section, name, &b, true);

    std::vector<std::string> strings;
    std::vector<int32_t> list32;
    std::vector<int64_t> list64;
    ini.GetMultipleStringsValues(section, name, strings, false);
    ini.GetMultipleIntegersValues(section, name, list32, false);
    ini.GetMultipleIntegersValues(section, name, list64, true);
}

void check_lines_survive(IniFile &ini)
{
    const std::vector<IniFile::Line> &lines = ini.GetLines();
    // A single empty line is not saved.
    if (lines.empty() || (lines.size() == 1 && lines[0].text.empty()))
        return;
    if (test::ini_texts(test::ini_reloaded(ini)) != test::ini_texts(ini))
        abort();
}

// Writes the entry's text back, quoted and not, and over a new name.
void check_setters(const IniFile &ini, const std::string &section, const std::string &name,
                   const std::string &text)
{
    for (int variant = 0; variant < 3; variant++)
    {
        IniFile w = ini;
        std::string target = variant == 2 ? name + "_new" : name;
        if (!w.SetStringValue(section, target, text, variant != 1))
            continue;
        std::string back;
        if (!test::ini_reloaded(w).GetStringValue(section, target, back) || back != text)
            abort();
    }

    std::vector<std::string> list;
    if (ini.GetMultipleStringsValues(section, name, list))
    {
        IniFile w = ini;
        std::vector<std::string> back;
        if (w.SetMultipleStringsValues(section, name, list) &&
            (!test::ini_reloaded(w).GetMultipleStringsValues(section, name, back) || back != list))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    IniFile ini;
    // Constants whose names a fuzzed value may spell, one too wide for 32 bits.
    ini.AddIntegerConstant("max", 0x100000000LL);
    ini.AddIntegerConstant("minus", -1);
    if (!ini.Load(data, size))
        return 0;
    check_lines_survive(ini);

    std::set<std::string> sections;
    sections.insert("");
    for (const IniFile::Line &line : ini.GetLines())
        sections.insert(ini.GetSectionName(line));

    std::set<std::pair<std::string, std::string>> asked;
    size_t sections_asked = 0;
    for (const std::string &section : sections)
    {
        if (++sections_asked > MAX_QUERIES)
            return 0;
        ini.SectionExists(section);

        std::vector<std::string> names, values;
        ini.GetAllStringsValues(section, names, values);
        for (const std::string &name : names)
        {
            if (asked.size() >= MAX_QUERIES)
                return 0;
            if (!asked.insert(std::make_pair(section, name)).second)
                continue;
            query(ini, section, name);
            std::string text;
            if (asked.size() <= MAX_SET_CHECKS && ini.GetStringValue(section, name, text))
                check_setters(ini, section, name, text);
        }
    }
    return 0;
}
