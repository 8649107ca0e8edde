// Reads an error log with its backup (backup first: together they are the
// newest part of everything written) and checks that every line is whole,
// that each process's header is three lines (rule, executable, rule) before
// its records, that no other file of the log's name stands beside it, and
// that the sizes keep the limit. It gives each process's record texts in the
// order written.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>

class CErrorLogCheck {
public:
    struct CProcess {
        unsigned headers = 0;
        std::vector<std::string> executables;
        // The texts after the date and process prefix ("00042:[F] message").
        std::vector<std::string> records;
    };

    // `limit` 0: sizes are not checked.
    CErrorLogCheck(const std::wstring& path, DWORD limit);

    void Check();
    // The check of one log text; `truncated` when older lines were dropped
    // before it (a header may then be cut at its start).
    void CheckText(const std::string& bytes, bool truncated);

    bool Exists() const { return m_exists; }
    bool HasBackup() const { return m_hasBackup; }
    unsigned long long Lines() const { return m_lines; }
    const std::map<DWORD, CProcess>& Processes() const { return m_processes; }
    unsigned long Problems() const { return m_problems; }
    const std::vector<std::string>& Kept() const { return m_kept; }

    // The message of an error-record text: what follows "NNNNN:[function] ".
    static bool MessageOf(const std::string& record, std::string& message);
    static const char kRule[];

private:
    struct CHeaderState {
        int step = 0; // 0 outside, 1 after the first rule, 2 after the executable
        bool seenLine = false;
        // The rule that opened step 1 was the oldest line kept: it may be the
        // closing rule of a header whose first lines went.
        bool maybeClosing = false;
    };
    void Line(const std::string& line, bool truncated);
    void Problem(const std::string& what, const std::string& line);
    size_t LongestLine(const std::string& bytes) const;

    std::wstring m_path;
    DWORD m_limit;
    bool m_exists = false;
    bool m_hasBackup = false;
    unsigned long long m_lines = 0;
    std::map<DWORD, CProcess> m_processes;
    std::map<DWORD, CHeaderState> m_header;
    unsigned long m_problems = 0;
    std::vector<std::string> m_kept;
};
