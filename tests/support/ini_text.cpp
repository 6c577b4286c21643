/*
 * Wraps an INI object for tests: it loads one from bytes, lists its line texts, and round-trips it
 * through Save and Load, freeing Save's array with delete[].
 */
#include "ini_text.h"

namespace test
{

IniFile ini_from(const std::string &bytes)
{
    IniFile ini;
    ini.Load((const uint8_t *)bytes.data(), bytes.size());
    return ini;
}

std::vector<std::string> ini_texts(const IniFile &ini)
{
    std::vector<std::string> out;
    for (const IniFile::Line &line : ini.GetLines())
        out.push_back(line.text);
    return out;
}

IniFile ini_reloaded(IniFile &ini)
{
    IniFile again;
    uint64_t size = 0;
    uint8_t *buf = ini.Save(&size);
    if (buf)
        again.Load(buf, size);
    delete[] buf;
    return again;
}

} // namespace test
