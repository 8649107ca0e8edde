/*
 * Fills in all three standard handles, because STARTF_USESTDHANDLES makes the child take its input
 * from this block too.
 */
#include "RedirectedStartup.h"

STARTUPINFOW RedirectedStartup(HANDLE output, HANDLE errors)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = errors;
    return startup;
}
