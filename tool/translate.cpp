#include "translate.h"

#include "menu.h"

// Building a patch is not available yet: the option ends the program
// without doing any work.
void translate_menu()
{
    press_enter_exit(-1);
}
