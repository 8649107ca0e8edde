// What the worker process of a stress run hands back: its figures, its calls
// per thread and method (for the trace check), the faults it found and what
// it checked. Written as a small text file beside the worker.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct CWorkerReport {
    DWORD processId = 0;
    int sharedThreads = 0;
    int separateThreads = 0;
    int seconds = 0;
    // Operations by kind, in the order the threads list them.
    std::vector<std::pair<std::string, unsigned long long>> operations;
    // Plug-in calls by thread id and method name.
    std::map<std::pair<DWORD, std::string>, unsigned long> calls;
    unsigned long violations = 0;
    std::vector<std::string> kept;
    std::vector<std::string> checked;
    // The last line was written: the worker got to its end.
    bool complete = false;

    unsigned long long Operations() const;
    unsigned long long Calls() const;

    // Its name in the worker's folder.
    static const wchar_t kFileName[];

    bool Write(const std::wstring& path) const;
    static bool Read(const std::wstring& path, CWorkerReport& report);
};
