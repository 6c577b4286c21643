#include <new>

#include "debug.h"
#include "menu.h"

int main(int, char **)
{
    // The loaders bound what outside input can make them allocate; should
    // memory still run out, the program ends in order instead of aborting.
    try
    {
        if (!Requirements())
            press_enter_exit(-1);
        HolyQuindrel();
    }
    catch (const std::bad_alloc &)
    {
        DebugPrintf("Out of memory.\n");
        press_enter_exit(-1);
    }
}
