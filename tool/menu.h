// Start-up check, main menu and the exit routine of the console program.
#ifndef MENU_H
#define MENU_H

#include <set>
#include <string>

// The two outside programs in the working folder: the decoder turns the game
// executable into a plain ELF image, the injector turns the image back.
extern const char *const DECODER_PROGRAM;
extern const char *const INJECTOR_PROGRAM;

// Texture file names of the game kept for reference; nothing reads them.
extern const std::set<std::string> texture_exceptions;

// True when the outside programs and the game files are all in place; the
// first one missing is reported.
bool Requirements();
// Waits for a key, then ends the process with the status.
[[noreturn]] void press_enter_exit(int status);
// Discards the rest of the current input line.
void wait_enter();
// The main menu loop; every option ends the program.
[[noreturn]] void HolyQuindrel();

#endif
