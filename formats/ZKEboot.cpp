/*
 * Patches the game executable through a plain ELF image that an outside decoder writes beside it.
 * LoadFromFile checks the decoder, runs it, opens the image for reading and writing, and checks
 * its version bytes; AcceptImage then marks the image verified and notes which known variables lie
 * past its end. SetVar writes values at the fixed offsets of zk_strings, and only into a verified
 * image. SaveToFile copies the executable, closes the image so that its writes reach the file,
 * runs the injector on the copy and the image, and reopens the image. Reset closes the image and
 * deletes its file.
 */
#include "ZKEboot.h"

#include <new>

#include "FileStream.h"
#include "UtilsFile.h"
#include "UtilsPath.h"
#include "UtilsProcess.h"
#include "UtilsText.h"
#include "debug.h"
#include "platform.h"

namespace
{

// Every message begins with one of these signature texts, so it names the reporting method.
const char LOAD_FN[] = "virtual bool ZKEboot::LoadFromFile(const string&, bool)";
const char SAVE_FN[] = "virtual bool ZKEboot::SaveToFile(const string&, bool, bool)";
const char SETVAR_FN[] = "bool ZKEboot::SetVar(const string&, const string&)";

const char RUN_FAILED[] = "%s: cannot run program \"%s\" or it failed.\n";

const uint64_t VERSION_OFFSET = 0x10070;
const uint64_t VERSION_VALUE = 0x0A00036AE58B4248ULL;   // 48 42 8B E5 6A 03 00 0A
const char TEXT_FILL = 0x46;

// The bytes a variable may take: a text of the full size with its NUL, or
// the integer's width.
uint64_t place_of(const VarParams &v)
{
    // A text of size 21 takes 22 bytes because of its NUL; the one-byte integer takes 1.
    return v.is_integer ? v.size : v.size + 1;
}

} // namespace

// Offsets are file offsets into the decoded image; LANGUAGE_CODE is the only integer, one byte
// wide, and every other entry is a text.
const std::unordered_map<std::string, VarParams> zk_strings = {
    {"KEY_CONFIG", {0x6E9DA4, 21, false}},
    {"SOUND_SETTINGS", {0x6E9DBC, 18, false}},
    {"TITLE_RETURN", {0x6E9DD0, 21, false}},
    {"RESTORE_DEFAULT1", {0x6E9910, 24, false}},
    {"RESTORE_DEFAULT2", {0x6E9EC4, 24, false}},
    {"CAMERA_CONTROL", {0x6E9844, 15, false}},
    {"CAMERA_ROTDIR", {0x6E9854, 21, false}},
    {"VELKORN_USE", {0x6E986C, 24, false}},
    {"ATTACK", {0x6E9888, 12, false}},
    {"SPECIAL_MAGIC", {0x6E9898, 27, false}},
    {"JUMP", {0x6E98B4, 12, false}},
    {"DASH_STEP", {0x6E98C4, 25, false}},
    {"LOCK_ON_OFF", {0x6E98E0, 22, false}},
    {"CAMERA_RESET", {0x6E98F8, 21, false}},
    {"DIRECTIONAL_KEY", {0x6E992C, 12, false}},
    {"NORMAL", {0x6E993C, 12, false}},
    {"RIGHT_STICK", {0x6E9954, 18, false}},
    {"LEFT_RIGHT_REV", {0x6E9968, 12, false}},
    {"UP_DOWN_REV", {0x6E9978, 12, false}},
    {"ALL_REV", {0x6E9988, 18, false}},
    {"DKEY_DOWN", {0x6E999C, 15, false}},
    {"DKEY_UP", {0x6E99AC, 15, false}},
    {"RIGHT_STICK_DOWN", {0x6E99BC, 21, false}},
    {"RIGHT_STICK_UP", {0x6E99D4, 21, false}},
    {"CHOOSE_PLAYER", {0x6D4DA8, 21, false}},
    {"CHOOSE_PARTNER", {0x6D4DC0, 21, false}},
    {"START_STAGE", {0x6D4DD8, 18, false}},
    {"TIME_SCORE", {0x6D44A0, 18, false}},
    {"HIT_POINT_SCORE", {0x6D44B4, 30, false}},
    {"TOTAL_SCORE", {0x6D44D4, 21, false}},
    {"TOTAL_DEFEATED", {0x6D44EC, 24, false}},
    {"EARNED_EXPERIENCE", {0x6D4508, 15, false}},
    {"LEVEL_N", {0x6D214C, 11, false}},
    {"SPECIAL_MAGIC_STATUS", {0x6DCED0, 27, false}},
    {"SUPPORT_SKILL", {0x6DD4B0, 21, false}},
    {"LANGUAGE_CODE", {0x315268, 1, true}},
};

ZKEboot::ZKEboot() {}

ZKEboot::~ZKEboot()
{
    Reset();
}

void ZKEboot::Reset()
{
    // With no image held, nothing is deleted, so a file left by a failed decoder or injector run
    // stays on disk.
    if (!stream)
        return;
    delete stream;
    stream = nullptr;
    verified = false;
    outside_image.clear();
    if (!elf_path.empty())
        Utils::RemoveFile(elf_path);
}

bool ZKEboot::RunDecoder(bool show_error)
{
    // An image left by an earlier run (perhaps patched already) must never
    // pass for the decoder's output.
    if (!Utils::RemoveFile(elf_path))
    {
        if (show_error)
            DebugPrintf("%s: Cannot remove the old image \"%s\": %s\n", LOAD_FN, elf_path.c_str(),
                        Platform::LastErrorText().c_str());
        return false;
    }
    // A zero exit status is not enough; the image must also exist, since the old one was just
    // removed.
    if (Utils::RunProgram(decoder, {eboot_path}, true) != 0 || !Utils::FileExists(elf_path))
    {
        if (show_error)
            DebugPrintf(RUN_FAILED, LOAD_FN, decoder.c_str());
        return false;
    }
    return true;
}

bool ZKEboot::CheckVersion()
{
    // The position is restored only on success; after a failure the image stays open but
    // unverified, so SetVar refuses it until a reload or Reset.
    stream->PushPosition();
    uint64_t version;
    if (!stream->Seek((int64_t)VERSION_OFFSET, 0) || !stream->Read(&version, sizeof(version)) ||
        val64(version) != VERSION_VALUE)
    {
        DebugPrintf("%s: Invalid eboot. This is either not the Zenthorik eboot, or it wasn't decrypted properly "
                    "or it is a different version.\n",
                    LOAD_FN);
        return false;
    }
    stream->PopPosition();
    return true;
}

void ZKEboot::AcceptImage()
{
    verified = true;
    outside_image.clear();
    uint64_t size = stream->GetSize();
    for (const auto &row : zk_strings)
    {
        uint64_t place = place_of(row.second);
        // The offset is tested first so that size - offset cannot wrap. For example, with an image
        // of 0x6E9DC0 bytes, KEY_CONFIG at 0x6E9DA4 has 28 bytes left, which covers its 22, so it
        // stays writable.
        if (row.second.offset > size || place > size - row.second.offset)
            outside_image.insert(row.first);
    }
}

bool ZKEboot::LoadFromFile(const std::string &path, bool show_error)
{
    Reset();

    // Reset has already run, so a failure here leaves no image held.
    if (decoder.empty())
    {
        if (show_error)
            DebugPrintf("%s: decoder not set.\n", LOAD_FN);
        return false;
    }
    if (!Utils::FileExists(decoder))
    {
        if (show_error)
            DebugPrintf("%s: decoder program \"%s\" doesn't exist.\n", LOAD_FN, decoder.c_str());
        return false;
    }

    eboot_path = path;
    elf_path = path + ".elf";
    if (!RunDecoder(show_error))
        return false;

    // Nothrow new yields null on allocation failure, which the next test catches; "r+b" lets
    // SetVar write into the image in place.
    stream = new (std::nothrow) FileStream("r+b");
    if (!stream || !stream->LoadFromFile(elf_path, true))
    {
        if (show_error)
            DebugPrintf("%s: elf load failed.\n", LOAD_FN);
        return false;
    }
    // A failed check leaves the stream open with verified false.
    if (!CheckVersion())
        return false;
    AcceptImage();
    return true;
}

bool ZKEboot::VarExists(const std::string &name) const
{
    return zk_strings.count(name) != 0;
}

bool ZKEboot::VarFits(const std::string &name, const std::string &value) const
{
    auto it = zk_strings.find(name);
    if (it == zk_strings.end())
        return false;
    // The NUL is not counted: for ATTACK (size 12), a 12-character text fits and a 13-character
    // one does not.
    return it->second.is_integer || value.size() <= it->second.size;
}

bool ZKEboot::SetVar(const std::string &name, const std::string &value)
{
    auto it = zk_strings.find(name);
    // The outside_image test keeps writes from running past the end of a short image.
    if (!stream || !verified || it == zk_strings.end() || outside_image.count(name))
        return false;
    const VarParams &var = it->second;
    if (!stream->Seek((int64_t)var.offset, 0))
        return false;

    if (var.is_integer)
    {
        // The number is cut to 32 bits and then to the variable's width, so -1 becomes 0xFF in a
        // one-byte variable.
        uint32_t v = (uint32_t)Utils::GetSigned(value, -1);
        switch (var.size)
        {
        case 1:
        {
            uint8_t b = (uint8_t)v;
            return stream->Write(&b, 1);
        }
        case 2:
        {
            uint16_t h = val16((uint16_t)v);
            return stream->Write(&h, 2);
        }
        case 4:
            return stream->Write32(v);
        // Only the widths 1, 2 and 4 are written; any other integer size fails.
        default:
            DebugPrintf("%s: should not be here.\n", SETVAR_FN);
            return false;
        }
    }

    if (value.size() > var.size)
        return false;
    // The text, its NUL, then the fill up to size bytes (none for a text of
    // the full size, whose NUL lies just behind them).
    std::string bytes = value;
    bytes += '\0';
    // "PUNCH" in ATTACK gives 6 bytes with its NUL, then 6 fill bytes, 12 in all.
    if (bytes.size() < var.size)
        bytes.append((size_t)(var.size - bytes.size()), TEXT_FILL);
    return stream->Write(bytes.data(), bytes.size());
}

bool ZKEboot::SaveToFile(const std::string &path, bool show_error, bool build_path)
{
    if (injector.empty())
    {
        if (show_error)
            DebugPrintf("%s: injector not set.\n", SAVE_FN);
        return false;
    }
    if (!Utils::FileExists(injector))
    {
        if (show_error)
            DebugPrintf("%s: injector program \"%s\" doesn't exist.\n", SAVE_FN, injector.c_str());
        return false;
    }

    // The same file, not the same text: two names that differ in letter case
    // are two files here, and a file copied onto itself would be emptied.
    bool same = Utils::FileExists(path) ? Platform::IsSameFile(eboot_path, path)
                                        : Utils::NormalizePath(eboot_path) == Utils::NormalizePath(path);
    // When the output is the executable itself, nothing is copied and the injector writes into the
    // source.
    if (!same && !Utils::DoCopyFile(eboot_path, path, build_path))
    {
        if (show_error)
            DebugPrintf("%s: Failed to create faile \"%s\".\n", SAVE_FN, path.c_str());
        return false;
    }

    // The values written must be in the image's file before the injector reads it.
    if (stream)
    {
        // The stream is dropped whether or not Close succeeds, and verified is cleared, so SetVar
        // fails until the image is reopened.
        bool closed = stream->Close();
        delete stream;
        stream = nullptr;
        verified = false;
        outside_image.clear();
        if (!closed)
        {
            if (show_error)
                DebugPrintf("%s: Cannot write the image \"%s\".\n", SAVE_FN, elf_path.c_str());
            return false;
        }
    }

    // The injector takes the output copy first, then the image.
    if (Utils::RunProgram(injector, {path, elf_path}, true) != 0)
    {
        if (show_error)
            DebugPrintf(RUN_FAILED, SAVE_FN, injector.c_str());
        return false;
    }

    stream = new (std::nothrow) FileStream("r+b");
    if (!stream || !stream->LoadFromFile(elf_path, show_error))
        return false;
    // The reopened image is marked verified again without a second version check, so SetVar
    // accepts it.
    AcceptImage();
    return true;
}
