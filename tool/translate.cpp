#include "translate.h"

#include <cstdio>
#include <vector>

#include "Utils.h"
#include "debug.h"
#include "menu.h"
#include "platform.h"

namespace
{

const char *const translations_dir = "translations";
const char *const output_dir = "output";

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
    (void)translation_dir;
    return false;
}
