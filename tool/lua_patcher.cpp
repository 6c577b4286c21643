/*
 * Rewrites quoted texts in the Lua members of an archive during its member walk: lua_patcher reads
 * a member, patch_lua_strings applies the pairs that split_lua_value yields, and a changed member
 * is written back and counted.
 */
#include "lua_patcher.h"

#include "ApkFile.h"
#include "Utils.h"
#include "debug.h"

bool split_lua_value(const std::string &value, std::string &old_text, std::string &new_text)
{
    std::vector<std::string> items;
    // Anything but exactly two items rejects the value; for example "a|b|c" gives three and is
    // refused.
    if (Utils::GetMultipleStrings(value, items, '|', true, true) != 2)
        return false;
    old_text = items[0];
    new_text = items[1];
    return true;
}

bool patch_lua_strings(std::string &member, const std::vector<std::string> &values)
{
    // The script's text ends at its first NUL; whatever follows is kept as
    // it is and put back behind the changed text.
    size_t nul = member.find('\0');
    // With no NUL, nul is npos and the whole member is searched.
    std::string text = member.substr(0, nul);
    bool changed = false;

    for (const std::string &value : values)
    {
        std::string old_text, new_text;
        if (!split_lua_value(value, old_text, new_text))
            continue;
        // Quotes go on both sides, so old text "ab" leaves a quoted "abc" untouched.
        if (Utils::Replace(text, "\"" + old_text + "\"", "\"" + new_text + "\"") != 0)
            changed = true;
    }

    if (!changed)
        return false;
    if (nul != std::string::npos)
        text.append(member, nul, std::string::npos);
    member.swap(text);
    return true;
}

bool lua_patcher(const std::string & /*path*/, const FileEntry &entry, void *param1, void *param2, void *param3)
{
    ApkFile *apk = static_cast<ApkFile *>(param1);
    const std::vector<std::string> *values = static_cast<const std::vector<std::string> *>(param2);
    uint64_t *counter = static_cast<uint64_t *>(param3);

    uint64_t size = 0;
    uint8_t *buf = apk->Extract(entry, &size);
    if (!buf)
    {
        DebugPrintf("Extract fail.\n");
        return false;
    }
    std::string member(reinterpret_cast<const char *>(buf), (size_t)size);
    delete[] buf;

    if (values->empty() || !patch_lua_strings(member, *values))
        return true;

    (*counter)++;
    if (!apk->Replace(entry, reinterpret_cast<const uint8_t *>(member.data()), member.size()))
    {
        DebugPrintf("Replace fail.\n");
        return false;
    }
    return true;
}
