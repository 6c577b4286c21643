// Menu option 1: building a translation patch.
#ifndef TRANSLATE_H
#define TRANSLATE_H

// Lets the user choose a translation and builds its patch in output/;
// ends the program.
[[noreturn]] void translate_menu();

#endif
