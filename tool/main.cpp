#include "menu.h"

int main(int, char **)
{
    if (!Requirements())
        press_enter_exit(-1);
    HolyQuindrel();
}
