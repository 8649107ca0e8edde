// Asks from another thread whether a named mutex could be taken right now.
#pragma once
#include <windows.h>
#include <string>

// The other thread's zero-time wait on the mutex (WAIT_FAILED when it cannot
// even open it); a mutex it takes is released again at once.
DWORD ProbeMutexFromOtherThread(const std::wstring& name);
