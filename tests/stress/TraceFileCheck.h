// Reads the trace files of a run line by line and checks that every line is
// whole (thread and time prefix, bars, one entry, exit or record text) and
// that each thread's scopes nest: an entry one bar deeper than its caller,
// its exit at the entry's depth and of the same function, records at the
// depth of the scope they stand in, and every thread back at depth zero at
// the end. It counts the outermost calls by thread and function and collects
// the record texts.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CTraceFileCheck {
public:
    CTraceFileCheck();

    // A whole trace file; false when it cannot be read.
    bool CheckFile(const std::wstring& path);
    // Bytes as a trace file holds them (ANSI, CR LF line ends).
    void CheckBytes(const std::string& bytes);
    // After the last file: every thread must be back at depth zero.
    void Finish();

    unsigned long long Lines() const { return m_lines; }
    size_t Threads() const { return m_threads.size(); }
    unsigned long long Records() const { return m_recordCount; }
    // Entries at depth zero, by thread and function ("CTvxPcXsq::GetFileInfo").
    const std::map<std::pair<DWORD, std::string>, unsigned long>& Outermost() const { return m_outermost; }
    // Record texts (without bars and the record mark) and how often each came.
    const std::map<std::string, unsigned long>& RecordTexts() const { return m_records; }
    unsigned long Problems() const { return m_problems; }
    const std::vector<std::string>& Kept() const { return m_kept; }

    static constexpr size_t kPrefixChars = 36;
    static constexpr size_t kMaxBars = 63;

private:
    enum class EKind { kEntry,
        kExit,
        kRecord };
    void Feed(const char* data, size_t size);
    void Line(const std::string& line);
    void Problem(const std::string& what, const std::string& line);
    bool PrefixIsWhole(const std::string& line, DWORD& thread) const;
    // Bars and mark: how many units, and the kind the last one marks (when
    // the code page tells the marks apart).
    bool Marks(const std::string& rest, size_t& units, size_t& used, int& lastMark) const;
    static bool IsCall(const std::string& body, std::string& function);
    static bool IsExit(const std::string& body, std::string& function, std::string& mismatch);

    // The three marks in the ANSI code page: bar, entry corner, exit corner.
    std::string m_marks[3];
    bool m_marksDistinct;
    // The bar differs from both corners: a record's mark is then known too.
    bool m_barDistinct;
    std::string m_partial;
    bool m_bareReturn = false;
    unsigned long long m_lines = 0;
    unsigned long long m_recordCount = 0;
    std::map<DWORD, std::vector<std::string>> m_threads;
    std::map<std::pair<DWORD, std::string>, unsigned long> m_outermost;
    std::map<std::string, unsigned long> m_records;
    unsigned long m_problems = 0;
    std::vector<std::string> m_kept;
};
