#include "extract.h"

#include "menu.h"

// Extraction is not available yet: the option ends the program without
// doing any work.
void extract_apk_test(const std::string &, const std::string &)
{
    press_enter_exit(-1);
}
