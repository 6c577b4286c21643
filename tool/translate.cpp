#include "translate.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "ApkFile.h"
#include "AsbFile.h"
#include "GopFile.h"
#include "IdxFile.h"
#include "IniFile.h"
#include "Utils.h"
#include "ZKEboot.h"
#include "debug.h"
#include "lua_patcher.h"
#include "menu.h"
#include "platform.h"

namespace
{

const char *const translations_dir = "translations";
const char *const output_dir = "output";

// The game's files, and the places of the patch
// inside the output folder.
const char *const game_eboot = "game_data/eboot.bin";
const char *const game_index = "game_data/pack.idx";
const char *const patched_eboot = "TLXB60473/eboot.bin";
const char *const patched_index = "TLXB60473/data/pack.idx";

// Reads one line of at most size - 1 bytes (its line feed included) into
// buf, NUL-terminated, as fgets does. False at end of input before any byte.
bool read_line(char *buf, size_t size)
{
    size_t n = 0;
    while (n + 1 < size)
    {
        int c = Platform::ConsoleGetChar();
        if (c == EOF)
            break;
        buf[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buf[n] = '\0';
    return n > 0;
}

// The translation that the answer picks: digits only, counted from 1.
// The empty text passes the digit test but gives 0, which picks none.
bool chosen_index(const std::string &answer, size_t count, uint32_t *index)
{
    if (!Utils::HasOnlyDigits(answer))
        return false;
    uint32_t i = Utils::GetUnsigned(answer, 0) - 1;
    if (i >= (uint32_t)count)
        return false;
    *index = i;
    return true;
}

// The new bytes of a member from the translation's file, converted by the
// file's suffix: an assembly text is assembled, a table's XML form is
// compiled, anything else is taken as it is; each from the bytes of the file
// that was opened. Null, with the failure reported, when the file cannot be
// converted or read; the buffer is the caller's to release.
uint8_t *member_bytes(const std::string &item, Utils::FileBelow &file, uint64_t *size)
{
    const bool is_script = Utils::EndsWith(item, ".asbasm", false);
    if (is_script || Utils::EndsWith(item, ".gop.xml", false))
    {
        UserPrintf("Compiling \"%s\"...\n", item.c_str());
        AsbFile asb;
        GopFile gop;
        BaseFile &compiled = is_script ? static_cast<BaseFile &>(asb) : gop;
        bool ok;
        if (is_script)
        {
            std::string text;
            ok = file.ReadText(text, true) && asb.Assemble((const uint8_t *)text.data(), text.size());
        }
        else
        {
            // A file that cannot be read is reported by the compiler, in its words.
            uint64_t length = 0;
            std::unique_ptr<uint8_t[]> text(file.Read(&length, false));
            ok = gop.CompileFromText(text.get(), length, file.Path(), true, false);
        }
        if (!ok)
        {
            DebugPrintf("Compilation failed. Translation aborted.\n");
            return nullptr;
        }
        uint8_t *buf = compiled.Save(size);
        if (!buf)
            DebugPrintf(is_script ? "Asb save failed. Translation aborted.\n" : "Gop save failed. Translation aborted.\n");
        return buf;
    }
    UserPrintf("Reading \"%s\"...\n", item.c_str());
    uint8_t *buf = file.Read(size, true);
    if (!buf)
        DebugPrintf("Failed. Translation aborted.\n");
    return buf;
}

// Every Lua value must give an old and a new text, and the new text must
// not break the script's line.
bool check_lua_values(const std::vector<std::string> &names, const std::vector<std::string> &values)
{
    for (size_t i = 0; i < values.size(); i++)
    {
        std::string old_text, new_text;
        if (!split_lua_value(values[i], old_text, new_text))
        {
            DebugPrintf("Invalid value in [Lua] section (in \"%s\"). Make sure there are only two items, "
                        "separated by |.\n",
                        names[i].c_str());
            DebugPrintf("Translation aborted.\n");
            return false;
        }
        if (new_text.find('\n') != std::string::npos)
        {
            DebugPrintf("ERROR: a new line \\n found in lua string (\"%s\"). Please use \\\\n instead or the "
                        "file will break.\n",
                        names[i].c_str());
            DebugPrintf("Translation aborted.\n");
            return false;
        }
    }
    return true;
}

bool load_apk(ApkFile &apk, const std::string &apk_name, const std::string &src_path)
{
    UserPrintf("Loading %s...\n", apk_name.c_str());
    if (!apk.LoadFromFile(src_path, true))
    {
        DebugPrintf("Failed to load apk \"%s\".\n", src_path.c_str());
        return false;
    }
    return true;
}

// Applies the Eboot section to a copy of the game's executable in the
// output folder.
bool patch_eboot(const std::vector<std::string> &names, const std::vector<std::string> &values,
                 const std::string &out_dir)
{
    // The patcher's image file is deleted when the object goes, on success
    // and failure alike.
    ZKEboot eboot;
    eboot.SetDecoder(DECODER_PROGRAM);
    eboot.SetInjector(INJECTOR_PROGRAM);

    UserPrintf("Loading eboot...\n");
    if (!eboot.LoadFromFile(game_eboot, true))
    {
        DebugPrintf("Failed to load \"%s\".\n", game_eboot);
        return false;
    }
    for (size_t i = 0; i < names.size(); i++)
    {
        const char *name = names[i].c_str();
        if (!eboot.VarExists(names[i]))
        {
            DebugPrintf("Error: variable \"%s\" in [Eboot] doesn't exist, translation aborted.\n", name);
            return false;
        }
        if (!eboot.VarFits(names[i], values[i]))
        {
            DebugPrintf("Value for variable \"%s\" in [Eboot] is too large.\nTranslation aborted.\n", name);
            return false;
        }
        if (!eboot.SetVar(names[i], values[i]))
        {
            DebugPrintf("Cannot set value for variable \"%s\" in [Eboot].\nTranslation will be aborted.\n", name);
            return false;
        }
    }
    UserPrintf("Saving eboot...\n");
    if (!eboot.SaveToFile(Utils::MakePathString(out_dir, patched_eboot), true, true))
    {
        DebugPrintf("Failed to save eboot.\n");
        return false;
    }
    return true;
}

} // namespace

bool list_translations_visitor(const std::string &path, bool, void *param)
{
    std::vector<std::string> *list = static_cast<std::vector<std::string> *>(param);
    if (Utils::FileExists(Utils::MakePathString(path, "translation.ini")))
        list->push_back(path);
    return true;
}

void translate_menu()
{
    static char buf[256];

    if (!Utils::DirExists(translations_dir))
    {
        DebugPrintf("\"translations\" directory doesn't exist!\n");
        press_enter_exit(-1);
    }

    std::vector<std::string> list;
    Utils::VisitDirectory(translations_dir, false, true, false, list_translations_visitor, &list, false);
    if (list.empty())
    {
        DebugPrintf("There are no translations in \"translations\" directory!");
        press_enter_exit(-1);
    }

    uint32_t index = 0;
    for (;;)
    {
        printf("Choose translation:\n");
        for (size_t i = 0; i < list.size(); i++)
            printf("%d) %s\n", (int)(i + 1), Utils::GetFileNameString(list[i]).c_str());
        fflush(stdout);

        // Nobody can answer any more: the translation cannot be made.
        if (!read_line(buf, sizeof(buf)))
        {
            printf("Translation failed.\n");
            press_enter_exit(-1);
        }
        buf[sizeof(buf) - 1] = '\0';
        std::string answer = buf;
        Utils::TrimString(answer);
        if (chosen_index(answer, list.size(), &index))
            break;
        printf("Invalid option. Try again.\n");
    }

    if (translate(list[index], output_dir))
    {
        printf("Translation successfully done.\n");
        press_enter_exit(0);
    }
    printf("Translation failed.\n");
    press_enter_exit(-1);
}

bool translate(const std::string &translation_dir, std::string out_dir)
{
    // A patch built over the leftovers of an earlier run would mix the files
    // of two runs, so a folder that cannot be emptied stops the translation.
    if (!Utils::RemoveDirFull(out_dir) || !Utils::Mkdir(out_dir) || !Utils::IsDirectoryEmpty(out_dir, false))
    {
        DebugPrintf("Cannot empty the output folder \"%s\".\n", out_dir.c_str());
        return false;
    }

    IniFile ini;
    if (!ini.LoadFromFile(Utils::MakePathString(translation_dir, "translation.ini"), true))
    {
        DebugPrintf("Ini load failed.\n");
        return false;
    }

    std::vector<std::string> names, values;
    if (ini.GetAllStringsValues("Eboot", names, values) != 0 && !patch_eboot(names, values, out_dir))
        return false;

    IdxFile idx;
    if (!idx.LoadFromFile(game_index, true))
    {
        DebugPrintf("Failed to load \"%s\".\n", game_index);
        return false;
    }

    if (!translate_apk(ini, idx, "Data", "data.apk", "game_data/data.apk", "TLXB60473/data/data.apk",
                       translation_dir, out_dir, 0, false))
        return false;
    if (!translate_apk(ini, idx, "Stage", "stage.apk", "game_data/stage.apk", "TLXB60473/data/stage.apk",
                       translation_dir, out_dir, 1, true))
        return false;

    if (!idx.SaveToFile(Utils::MakePathString(out_dir, patched_index), true, true))
    {
        DebugPrintf("Failed to save \"%s\".\n", patched_index);
        return false;
    }
    return true;
}

bool translate_apk(IniFile &ini, IdxFile &idx, const std::string &section, const std::string &apk_name,
                   const std::string &src_path, const std::string &out_path, const std::string &translation_dir,
                   const std::string &out_dir, uint32_t pack, bool with_lua)
{
    ApkFile apk;
    std::vector<std::string> names, values;

    bool has_entries = ini.GetAllStringsValues(section, names, values) != 0;
    if (has_entries)
    {
        if (!load_apk(apk, apk_name, src_path))
            return false;

        for (size_t i = 0; i < values.size(); i++)
        {
            std::vector<std::string> items;
            if (Utils::GetMultipleStrings(values[i], items, ',', true, true) != 2)
            {
                DebugPrintf("Invalid value \"%s\".\n", values[i].c_str());
                DebugPrintf("Check that there are two paths separated by a single comma and not less or more.\n");
                DebugPrintf("Translation aborted.\n");
                return false;
            }
            const std::string &file = items[0];
            const std::string &member = items[1];

            // A file item names a file of the translation; one that could
            // lead anywhere else, by its text or through a symbolic link
            // below the translation folder, is refused before anything is
            // read. What is read is the file that was opened here.
            Utils::FileBelow opened(translation_dir, file);
            if (!opened.Inside())
            {
                DebugPrintf("File \"%s\" of entry \"%s\" in [%s] is not a path inside the translation folder.\n",
                            file.c_str(), names[i].c_str(), section.c_str());
                DebugPrintf("Translation aborted.\n");
                return false;
            }

            uint64_t size = 0;
            uint8_t *buf = member_bytes(file, opened, &size);
            if (!buf)
                return false;

            UserPrintf("Replacing \"%s\"...\n", member.c_str());
            bool replaced = apk.Replace(member, buf, size);
            delete[] buf;
            if (!replaced)
            {
                DebugPrintf("Replace failed. Translation aborted.\n");
                return false;
            }
        }
    }

    if (with_lua)
    {
        std::vector<std::string> lua_names, lua_values;
        if (ini.GetAllStringsValues("Lua", lua_names, lua_values) != 0)
        {
            if (!check_lua_values(lua_names, lua_values))
                return false;
            if (!has_entries && !load_apk(apk, apk_name, src_path))
                return false;

            UserPrintf("Patching lua strings...\n");
            uint64_t count = 0;
            if (!apk.VisitFiles(lua_patcher, ".lua", &apk, &lua_values, &count))
            {
                DebugPrintf("Lua patch failed.\nTranslation aborted.\n");
                return false;
            }
            UserPrintf("%" PRIu64 " lua files patched.\n", count);
            has_entries = true;
        }
    }
    if (!has_entries)
        return true;

    UserPrintf("Saving %s...\n", apk_name.c_str());
    if (!apk.SaveToFile(Utils::MakePathString(out_dir, out_path), true, true))
    {
        DebugPrintf("Failed to save %s.\n", apk_name.c_str());
        return false;
    }
    if (!idx.UpdateFrom(&apk, pack))
    {
        DebugPrintf("Failed to update pack index.\n");
        return false;
    }
    return true;
}
