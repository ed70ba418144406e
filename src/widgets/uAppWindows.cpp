/*
 * Makes one TAppWindows for the whole program, created on the first call.
 */
#include "uAppWindows.h"

TAppWindows& AppWindows()
{
    static TAppWindows windows;
    return windows;
}
