/*
 * Claims names for new temporary files by drawing names and creating each one exclusively through
 * the platform layer until one succeeds, and finds paths inside the APPDATA folder. GetTempFile
 * and CreateTempFileIn each hand claim_name a name generator, and GetTempFileLocal adds the folder
 * and the leading-dot rule on top of CreateTempFileIn. Every APPDATA function starts from
 * GetAppData, so an unset variable makes each of them throw.
 */
#include "UtilsSystem.h"

#include <stdexcept>

#include "UtilsEncoding.h"
#include "UtilsFile.h"
#include "UtilsPath.h"
#include "UtilsRandom.h"
#include "UtilsText.h"
#include "debug.h"
#include "platform.h"

namespace
{

const uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;
// Draws of a name before giving up; only a folder filled with names of this
// form, or one that refuses new files, gets there.
const int MAX_TRIES = 1000;
const char *const NO_APPDATA = "APPDATA doesn't exist in this system.\n";

// Draws names until one can be created; empty when none could.
template <typename MakeName>
std::string claim_name(MakeName make_name)
{
    // A name that already exists draws again; only a creation failure stops the loop early, since
    // another draw in the same folder would meet the same failure.
    for (int i = 0; i < MAX_TRIES; i++)
    {
        std::string name = make_name();
        Platform::CreateResult r = Platform::CreateNewFile(name);
        if (r == Platform::CreateResult::Created)
            return name;
        if (r == Platform::CreateResult::Failed)
            break;
    }
    return std::string();
}

std::string hex_upper(uint32_t v)
{
    // UnsignedToString gives "0x" and lowercase digits; cutting "0x" and raising the case turns
    // 0x1a2 into "1A2", with no zero padding.
    return Utils::ToUpperCase(Utils::UnsignedToString(v, true).substr(2));
}

} // namespace

namespace Utils
{

std::string GetTempFile(const std::string &prefix, const std::string &extension)
{
    std::string folder = Platform::TempFolder();
    // A prefix shorter than three bytes is taken whole; "abcdef" gives "abc".
    std::string stem = folder + "/" + prefix.substr(0, 3);
    std::string name = claim_name([&]() {
        // As the system's own temporary names: the low 16 bits of the unique number.
        uint32_t unique = (uint32_t)RandomInt(0, ALL_ONES) & 0xFFFF;
        return stem + hex_upper(unique) + ".TMP" + extension;
    });
    // "<NULL>" instead of empty when every draw failed, unlike CreateTempFileIn.
    return name.empty() ? "<NULL>" : name;
}

std::string CreateTempFileIn(const std::string &folder, const std::string &suffix)
{
    // An empty folder gives a bare name, which resolves against the current folder.
    std::string stem = folder.empty() ? std::string() : folder + "/";
    return claim_name([&]() {
        return stem + ToString(RandomInt(0, ALL_ONES)) + ToString(RandomInt(0, ALL_ONES)) + suffix;
    });
}

std::string GetTempFileLocal(const std::string &extension, bool in_temp_folder)
{
    if (in_temp_folder)
        Mkdir("temp");
    // "tmp" becomes ".tmp", ".tmp" stays, and an empty extension becomes "." alone.
    std::string suffix = BeginsWith(extension, ".") ? extension : "." + extension;
    return CreateTempFileIn(in_temp_folder ? "temp" : "", suffix);
}

std::string GetAppData()
{
    std::string value;
    if (!Platform::GetEnv("APPDATA", value))
    {
        DebugPrintf("%s", NO_APPDATA);
        throw std::runtime_error(NO_APPDATA);
    }
    return value;
}

std::u16string GetAppData16()
{
    return Utf8ToUcs2(GetAppData());
}

bool AppDataFileExists(const std::string &name)
{
    // Joined with a backslash and passed through WindowsPath, while GetAppDataPath joins with "/"
    // and normalises.
    return FileExists(WindowsPath(GetAppData() + "\\" + name));
}

bool AppDataFileExists(const std::u16string &name)
{
    return FileExists(WindowsPath(GetAppData16() + u"\\" + name));
}

std::string GetAppDataPath(const std::string &name)
{
    return NormalizePath(GetAppData() + "/" + name);
}

std::u16string GetAppDataPath(const std::u16string &name)
{
    return NormalizePath(GetAppData16() + u"/" + name);
}

} // namespace Utils
