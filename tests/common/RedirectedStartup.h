// The start-up block of a child process whose output and errors go to
// handles of ours (inheritable ones) and whose input is ours (nothing here
// needs GoogleTest).
#pragma once
#include <windows.h>

STARTUPINFOW RedirectedStartup(HANDLE output, HANDLE errors);
