/*
 * Splits log texts into lines and follows the header of each process with a small state machine,
 * so lines of several processes may interleave. Check reads the backup before the log and passes
 * both to CheckText, which hands each complete line to Line; header states and record lists carry
 * over from one text to the next. A problem is counted and reading goes on, except where a text
 * ends without a line break. A header left open is reported by Check alone, after both texts.
 */
#include "ErrorLogCheck.h"
#include "StressText.h"
#include <algorithm>
#include <cstdlib>

const char CErrorLogCheck::kRule[] = "-------------------------------------------------------------------------------";

namespace {

// Only this many problem texts are kept; the count goes on beyond it.
const size_t kKept = 30;

bool Digits(const std::string& s, size_t at, size_t n)
{
    if (s.size() < at + n)
        return false;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// "[2026/12/22 18:00:14][1A2C] ": the length of the prefix, 0 if none.
size_t PrefixLength(const std::string& line, DWORD& process)
{
    // The shortest prefix has 25 characters: 22 up to the second opening bracket, one digit, the
    // closing bracket and a space. Checking the size first keeps the fixed positions below inside
    // the line.
    if (line.size() < 25 || line[0] != '[' || !Digits(line, 1, 4) || line[5] != '/' || !Digits(line, 6, 2) ||
        line[8] != '/' || !Digits(line, 9, 2) || line[11] != ' ' || !Digits(line, 12, 2) || line[14] != ':' ||
        !Digits(line, 15, 2) || line[17] != ':' || !Digits(line, 18, 2) || line[20] != ']' || line[21] != '[')
        return 0;
    size_t end = 22;
    while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || (line[end] >= 'A' && line[end] <= 'F')))
        ++end;
    // Upper-case hexadecimal without leading zeros.
    if (end == 22 || end - 22 > 8 || line[22] == '0' || end + 1 >= line.size() || line[end] != ']' ||
        line[end + 1] != ' ')
        return 0;
    // At most eight digits got this far, so the value fits a DWORD. For "[2026/12/22
    // 18:00:14][1A2C] " `end` is 26 and the length returned 28.
    process = strtoul(line.substr(22, end - 22).c_str(), nullptr, 16);
    return end + 2;
}

bool IsRecord(const std::string& text)
{
    std::string message;
    return CErrorLogCheck::MessageOf(text, message);
}

} // namespace

CErrorLogCheck::CErrorLogCheck(const std::wstring& path, DWORD limit) : m_path(path), m_limit(limit)
{
}

bool CErrorLogCheck::MessageOf(const std::string& record, std::string& message)
{
    size_t digits = 0;
    while (digits < record.size() && record[digits] >= '0' && record[digits] <= '9')
        ++digits;
    // The number has at least five digits and may have more. In "00042:[F] text" `digits` is 5,
    // the bracket closes at 8 and the message starts at 10.
    if (digits < 5 || record.compare(digits, 2, ":[") != 0)
        return false;
    // The first closing bracket followed by a space ends the function name, so the message may
    // hold brackets of its own. An empty name is refused.
    const size_t close = record.find("] ", digits + 2);
    if (close == std::string::npos || close == digits + 2)
        return false;
    message = record.substr(close + 2);
    return true;
}

void CErrorLogCheck::Problem(const std::string& what, const std::string& line)
{
    ++m_problems;
    if (m_kept.size() < kKept)
        m_kept.push_back(what + (line.empty() ? std::string() : ": " + line.substr(0, 200)));
}

// The line break counts as part of the line: "ab\r\nc" gives 4. Check allows the backup this much
// over the limit, for the record that crossed it.
size_t CErrorLogCheck::LongestLine(const std::string& bytes) const
{
    size_t longest = 0, start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        end = end == std::string::npos ? bytes.size() : end + 2;
        longest = std::max(longest, end - start);
        start = end;
    }
    return longest;
}

void CErrorLogCheck::Check()
{
    const std::wstring backup = m_path + L".bak";
    const size_t slash = m_path.find_last_of(L'\\');
    const std::wstring folder = m_path.substr(0, slash);
    const std::wstring name = m_path.substr(slash + 1);
    m_exists = PathExists(m_path);
    m_hasBackup = PathExists(backup);
    // Rotation keeps one backup: nothing else of the log's name.
    for (const std::wstring& found : FilesMatching(folder, name + L"*")) {
        if (found != name && found != name + L".bak")
            Problem("a file beside the log that rotation should not make: " + Utf8(found), std::string());
    }
    if (m_hasBackup) {
        const std::string bytes = ReadWholeFile(backup);
        if (m_limit && bytes.size() > m_limit + LongestLine(bytes))
            Problem(Format("the backup holds %u bytes, more than the limit and one line", static_cast<unsigned>(bytes.size())),
                std::string());
        CheckText(bytes, true);
    }
    if (m_exists) {
        const std::string bytes = ReadWholeFile(m_path);
        // Closing a record moves a file past the limit aside at once.
        if (m_limit && bytes.size() > m_limit)
            Problem(Format("the log holds %u bytes, more than its limit of %lu", static_cast<unsigned>(bytes.size()),
                        static_cast<unsigned long>(m_limit)),
                std::string());
        // With a backup present the log is a continuation: a header begun at the end of the backup
        // may be completed here, and a process not seen there may start in the middle of one.
        CheckText(bytes, m_hasBackup);
    }
    for (const auto& state : m_header) {
        if (state.second.step != 0)
            Problem(Format("process %lX ends inside its header", static_cast<unsigned long>(state.first)), std::string());
    }
}

void CErrorLogCheck::CheckText(const std::string& bytes, bool truncated)
{
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            Problem("the log ends inside a line", bytes.substr(start));
            return;
        }
        ++m_lines;
        Line(bytes.substr(start, end - start), truncated);
        start = end + 2;
    }
}

void CErrorLogCheck::Line(const std::string& line, bool truncated)
{
    DWORD process = 0;
    const size_t prefix = PrefixLength(line, process);
    if (prefix == 0 || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        Problem("a line without a whole date and process prefix", line);
        return;
    }
    const std::string text = line.substr(prefix);
    // The entry is made by the first line with a good prefix, so a refused line never adds a
    // process.
    CProcess& p = m_processes[process];
    CHeaderState& state = m_header[process];
    // The oldest lines kept may start inside a header whose first lines went.
    const bool first = !state.seenLine;
    state.seenLine = true;
    if (text == kRule) {
        // A rule means different things by step: after the executable it completes the header,
        // outside a header it opens one, and right after another rule it is a problem.
        if (state.step == 2) {
            ++p.headers;
            state.step = 0;
        } else if (state.step == 0) {
            if (!p.records.empty())
                Problem(Format("process %lX writes a header after its records", static_cast<unsigned long>(process)), line);
            state.step = 1;
            state.maybeClosing = first && truncated;
        } else {
            Problem(Format("process %lX has a header without its executable", static_cast<unsigned long>(process)), line);
            // The second rule is taken as an opening one, so an executable and a rule after it
            // still count as a header.
            state.step = 1;
        }
    } else if (state.step == 1 && state.maybeClosing && IsRecord(text)) {
        // The record shows that the rule before it closed a header whose start was dropped. That
        // header is not counted.
        state.step = 0;
        state.maybeClosing = false;
        p.records.push_back(text);
    } else if (state.step == 1 && IsRecord(text)) {
        Problem(Format("process %lX writes a record inside its header", static_cast<unsigned long>(process)), line);
        // Leaving the header here keeps the records that follow from being reported as well.
        state.step = 0;
        p.records.push_back(text);
    } else if (state.step == 1) {
        p.executables.push_back(text);
        state.step = 2;
    } else if (state.step == 2) {
        Problem(Format("process %lX has a header without its closing rule", static_cast<unsigned long>(process)), line);
        // The line is not stored, even if it is a record; the next one is read as outside a
        // header.
        state.step = 0;
    } else if (IsRecord(text)) {
        p.records.push_back(text);
    } else if (first && truncated) {
        // The executable line of a header whose first rule was dropped.
        p.executables.push_back(text);
        state.step = 2;
    } else {
        Problem("a line that is neither a record nor part of a header", line);
    }
}
