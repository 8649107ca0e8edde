// A copy of the test host zellogprobe.exe in a folder of the test's own, with
// or without a ZelXsq.log.xml beside it, run as a child process.
#pragma once
// The log tests compare with Ansi texts and remove folders with RemoveTree.
#include "FolderTree.h"
#include "WideText.h"
#include "WinHandles.h"
#include <windows.h>
#include <string>
#include <vector>

class CProbeHost {
public:
    explicit CProbeHost(const std::wstring& folder);
    ~CProbeHost();
    CProbeHost(const CProbeHost&) = delete;
    CProbeHost& operator=(const CProbeHost&) = delete;

    const std::wstring& Folder() const { return m_folder; }
    // Writes ZelXsq.log.xml beside the probe.
    void WriteConfiguration(const std::string& xml) const;
    // Runs the probe with `verbs`; answers its exit code (-1 when it could
    // not be started) and keeps what it printed.
    int Run(const std::wstring& verbs);
    // Starts the probe without waiting, its output going to a file beside it;
    // Finish waits for it and answers like Run.
    bool Start(const std::wstring& verbs);
    int Finish();
    const std::string& Output() const { return m_output; }
    bool Printed(const std::string& line) const;

private:
    // Starts the probe with `verbs`, its output and errors going to
    // `output`; answers the process, or nothing where it did not start.
    win::CHandle Launch(const std::wstring& verbs, HANDLE output) const;

    std::wstring m_folder;
    std::wstring m_exe;
    std::string m_output;
    win::CHandle m_hProcess;
};

// Paths, relative to `folder`, of the files below it whose name matches
// `pattern` (for example "ZelXsq-*.log"), in every subfolder.
std::vector<std::wstring> FindFiles(const std::wstring& folder, const std::wstring& pattern);
// Lines of a log file as written (ANSI), without their CR LF.
std::vector<std::string> ReadLines(const std::wstring& path);
