// A process that takes a named mutex and ends without releasing it, leaving
// it abandoned for the next process that waits on it.
#pragma once
#include <string>
#include <vector>

class CMutexAbandoner {
public:
    // "--name MUTEX [--hold-ms N] [--held-event NAME]": the event is set once
    // the mutex is taken, and the process ends N ms later.
    bool Parse(const std::vector<std::wstring>& args, std::wstring& error);
    [[noreturn]] void Run();

private:
    std::wstring m_name;
    std::wstring m_heldEvent;
    unsigned long m_holdMilliseconds = 0;
};
