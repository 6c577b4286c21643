/*
 * Runs the console front end: Requirements checks the outside programs and game files, then
 * HolyQuindrel takes a one-character answer per line and starts the chosen job. Every job ends in
 * press_enter_exit, which waits for a key and exits, so each run does one job.
 */
#include "menu.h"

#include <cstdio>
#include <cstdlib>

#include "Utils.h"
#include "convert.h"
#include "debug.h"
#include "extract.h"
#include "platform.h"
#include "translate.h"

const std::set<std::string> texture_exceptions = {
    "font00.gxt", "font01.gxt", "title.gxt", "logo.gxt",
    "system.gxt", "window.gxt", "icon.gxt",  "cursor.gxt",
};

const char *const DECODER_PROGRAM = "external_programs/vita-unmake-fself.exe";
const char *const INJECTOR_PROGRAM = "external_programs/vita-elf-inject.exe";

namespace
{

struct Required
{
    const char *path;
    const char *message;
};

// Checked in this order, so a missing injector is reported before a missing decoder or game file.
const Required required_files[] = {
    {INJECTOR_PROGRAM, "Program \"%s\" not found.\nPlease read instructions.\n"},
    {DECODER_PROGRAM, "Program \"%s\" not found.\nPlease read instructions.\n"},
    {"game_data/data.apk", "File \"%s\" not found.\nPlease read instructions.\n"},
    {"game_data/stage.apk", "File \"%s\" not found.\nPlease read instructions.\n"},
    {"game_data/pack.idx", "File \"%s\" not found.\nPlease read instructions.\n"},
};

const char *const main_menu =
    "Choose an option:\n"
    "1) Create translation patch.\n"
    "2) Extract apks.\n"
    "3) Extract apks and decompile asb/gop files.\n";

const char *const unrecognized = "Unrecognized option. Try again.\n";

// Each archive gets its own folder, made before extracting; option 3 then converts only what the
// data archive gave.
void extract_both()
{
    Utils::Mkdir("extracted_data");
    Utils::Mkdir("extracted_stage");
    extract_apk_test("game_data/data.apk", "extracted_data");
    extract_apk_test("game_data/stage.apk", "extracted_stage");
}

} // namespace

bool Requirements()
{
    for (const Required &r : required_files)
    {
        if (!Utils::FileExists(r.path))
        {
            // The message texts are fixed above; only the path is an argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            DebugPrintf(r.message, r.path);
#pragma GCC diagnostic pop
            return false;
        }
    }
    return true;
}

void press_enter_exit(int status)
{
    // Output is flushed and pending console input dropped first, so an earlier typed line cannot
    // answer the prompt at once.
    fflush(stdout);
    Platform::ConsoleDiscardPending();
    printf("Press enter to exit.");
    fflush(stdout);
    Platform::ConsoleGetChar();
    exit(status);
}

void wait_enter()
{
    int c;
    do
    {
        c = Platform::ConsoleGetChar();
    } while (c != '\n' && c != EOF);
}

void HolyQuindrel()
{
    for (;;)
    {
        printf("%s", main_menu);
        fflush(stdout);

        int c = Platform::ConsoleGetChar();
        // Input has ended: nobody can answer the menu any more.
        if (c == EOF)
            press_enter_exit(-1);
        // An empty line, just a line end, is refused without reading more.
        if (c == '\n')
        {
            printf("%s", unrecognized);
            continue;
        }

        // The answer must be exactly one character then a line end; for example "12\n" reads '1',
        // sees '2', drops the rest of the line and is refused.
        int next = Platform::ConsoleGetChar();
        if (next == EOF)
            press_enter_exit(-1);
        if (next == '\r')
        {
            // A CR LF line end counts as a plain line end, as console text mode does.
            next = Platform::ConsoleGetChar();
            if (next != '\n')
            {
                // After EOF there is no line left to discard, so wait_enter is skipped.
                if (next != EOF)
                    wait_enter();
                printf("%s", unrecognized);
                continue;
            }
        }
        else if (next != '\n')
        {
            wait_enter();
            printf("%s", unrecognized);
            continue;
        }

        switch (c)
        {
        case '1':
            translate_menu();
            // press_enter_exit never returns, so no case falls through to the next.
            press_enter_exit(-1);
        case '2':
            extract_both();
            press_enter_exit(-1);
        case '3':
            extract_both();
            all_asb_dis("extracted_data");
            all_gop_dec("extracted_data");
            press_enter_exit(-1);
        default:
            printf("%s", unrecognized);
            break;
        }
    }
}
