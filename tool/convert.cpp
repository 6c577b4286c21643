#include "convert.h"

#include "menu.h"

// The conversion walks are not available yet: the option ends the program
// without doing any work.
void all_asb_dis(const std::string &)
{
    press_enter_exit(-1);
}

void all_gop_dec(const std::string &)
{
    press_enter_exit(-1);
}
