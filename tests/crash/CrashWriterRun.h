// Runs CrashWriter.exe, the crash tests' writer process, and reads what it
// printed: the changes it made to the file, the results of its calls and the
// properties it read.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>

// One change of the file as the writer saw it.
struct CFileChange {
    unsigned long ulIndex = 0; // 1-based, the --kill number
    bool bWrite = false;       // a WriteFile; else a SetEndOfFile
    unsigned long ulSize = 0;  // bytes asked for
    ULONGLONG ullAt = 0;       // file position of the call

    std::string Describe() const;
};

struct CWriterResult {
    bool bEnded = false; // the process ended within the bound
    DWORD exitCode = 0;
    std::string output; // everything it printed
    std::vector<CFileChange> changes;
    std::map<std::string, HRESULT> results; // "open", "put", "canread", ...
    std::map<long, std::string> properties; // identifier: result and value
    std::map<std::string, std::string> shell; // the handler's texts by name ("-": none)
    long lAnswer = -1;                      // CanRead's answer

    bool Killed() const;
    bool Succeeded() const { return bEnded && exitCode == 0; }
    // The properties as one text, to compare whole sets.
    std::string PropertyText() const;
};

// How the writer ends itself: at change N, after it or halfway through it.
struct CKillPoint {
    unsigned long ulAt = 0; // 0: no kill
    bool bHalf = false;

    std::string Describe() const;
};

class CCrashWriterRun {
public:
    // Output files of the runs go into `folder`.
    explicit CCrashWriterRun(const std::wstring& folder) : m_folder(folder) {}

    CWriterResult Put(const std::wstring& path, long lProperty, const std::wstring& text, CKillPoint kill = {});
    CWriterResult Recover(const std::wstring& path, CKillPoint kill = {});
    CWriterResult CanRead(const std::wstring& path);
    CWriterResult Read(const std::wstring& path);
    // The same through the shell's property handler, on streams.
    CWriterResult ShellPut(const std::wstring& path, long lProperty, const std::wstring& text, CKillPoint kill = {});
    CWriterResult ShellRecover(const std::wstring& path, CKillPoint kill = {});
    CWriterResult ShellRead(const std::wstring& path);

    static std::wstring Exe();

private:
    CWriterResult Write(const wchar_t* mode, const std::wstring& path, long lProperty, const std::wstring& text,
        CKillPoint kill);
    CWriterResult Run(const std::wstring& arguments, CKillPoint kill);

    std::wstring m_folder;
    unsigned m_runs = 0;
};
