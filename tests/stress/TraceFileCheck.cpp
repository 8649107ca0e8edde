/*
 * Turns raw trace bytes into lines and replays them on a stack of open functions for each thread.
 * Feed cuts the bytes at CR LF; Line takes prefix, marks and body apart, settles whether the line
 * is an entry, an exit or a record, and then pushes, pops or counts. The stacks live on from one
 * file to the next, so files have to be passed in the order they were written, with Finish once
 * after the last.
 */
#include "TraceFileCheck.h"
#include "StressText.h"
#include "WinHandles.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Does no bounds check: at + n must lie within s, which PrefixIsWhole ensures by its length test.
bool Digits(const std::string& s, size_t at, size_t n)
{
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

bool UpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool NameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
        c == '~';
}

const size_t kKept = 30;

} // namespace

CTraceFileCheck::CTraceFileCheck()
{
    // In a code page without these characters they can come out alike; the two flags record how
    // far a mark can tell the kinds of line apart.
    m_marks[0] = Ansi(L"\x2502");
    m_marks[1] = Ansi(L"\x250C");
    m_marks[2] = Ansi(L"\x2514");
    m_barDistinct = m_marks[0] != m_marks[1] && m_marks[0] != m_marks[2];
    m_marksDistinct = m_barDistinct && m_marks[1] != m_marks[2];
}

void CTraceFileCheck::Problem(const std::string& what, const std::string& line)
{
    ++m_problems;
    if (m_kept.size() < kKept)
        m_kept.push_back(Format("line %llu: %s: %s", m_lines, what.c_str(), line.substr(0, 200).c_str()));
}

bool CTraceFileCheck::CheckFile(const std::wstring& path)
{
    const win::CFileHandle owner(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    const HANDLE h = owner.Get();
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> chunk(1 << 20);
    DWORD got = 0;
    while (ReadFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0)
        Feed(chunk.data(), got);
    if (!m_partial.empty() || m_bareReturn)
        Problem("the file ends inside a line", m_partial);
    // The line state starts afresh for the next file, but m_threads stays, so a scope may open in
    // one file and close in the next.
    m_partial.clear();
    m_bareReturn = false;
    return true;
}

void CTraceFileCheck::CheckBytes(const std::string& bytes)
{
    Feed(bytes.data(), bytes.size());
    if (!m_partial.empty() || m_bareReturn)
        Problem("the text ends inside a line", m_partial);
    m_partial.clear();
    m_bareReturn = false;
}

void CTraceFileCheck::Feed(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // A carriage return is held back until the next byte, which may come with the next chunk.
        // Before a line feed it ends the line; otherwise it goes into the text, where Line reports
        // it. An A followed by two carriage returns and a line feed gives the line A with one
        // carriage return.
        if (m_bareReturn) {
            m_bareReturn = false;
            if (c == '\n') {
                ++m_lines;
                Line(m_partial);
                m_partial.clear();
                continue;
            }
            m_partial.push_back('\r');
        }
        if (c == '\r')
            m_bareReturn = true;
        else
            m_partial.push_back(c);
    }
}

// The length test comes first, since the fixed positions up to 35 are read without further checks.
// The prefix [0000002C] gives thread 44.
bool CTraceFileCheck::PrefixIsWhole(const std::string& line, DWORD& thread) const
{
    // [0000002C][2026/12/22(18:00:14.123)]
    if (line.size() < kPrefixChars || line[0] != '[' || line[9] != ']' || line[10] != '[' || line[15] != '/' ||
        line[18] != '/' || line[21] != '(' || line[24] != ':' || line[27] != ':' || line[30] != '.' ||
        line[34] != ')' || line[35] != ']')
        return false;
    if (!std::all_of(line.begin() + 1, line.begin() + 9, UpperHex))
        return false;
    if (!Digits(line, 11, 4) || !Digits(line, 16, 2) || !Digits(line, 19, 2) || !Digits(line, 22, 2) ||
        !Digits(line, 25, 2) || !Digits(line, 28, 2) || !Digits(line, 31, 3))
        return false;
    thread = strtoul(line.substr(1, 8).c_str(), nullptr, 16);
    return true;
}

bool CTraceFileCheck::Marks(const std::string& rest, size_t& units, size_t& used, int& lastMark) const
{
    units = 0;
    used = 0;
    lastMark = -1;
    for (;;) {
        int found = -1;
        for (int m = 0; m < 3 && found < 0; ++m) {
            // An empty mark would match without moving `used` on, and the loop would not end. When
            // the two corners are alike, both are found as 1.
            if (!m_marks[m].empty() && rest.compare(used, m_marks[m].size(), m_marks[m]) == 0)
                found = m;
        }
        if (found < 0)
            break;
        // Bars stand before the mark; only the last unit may be a corner.
        if (m_marksDistinct && lastMark > 0)
            return false;
        lastMark = found;
        used += m_marks[found].size();
        ++units;
    }
    return units > 0 && used < rest.size() && rest[used] == ' ';
}

bool CTraceFileCheck::IsCall(const std::string& body, std::string& function)
{
    if (body.size() < 3 || body.compare(body.size() - 2, 2, "()") != 0)
        return false;
    function = body.substr(0, body.size() - 2);
    return function.find("::") != std::string::npos && std::all_of(function.begin(), function.end(), NameChar);
}

// A call with a malformed result still returns true with `mismatch` set, so that Line closes the
// scope and later depths stay right.
bool CTraceFileCheck::IsExit(const std::string& body, std::string& function, std::string& mismatch)
{
    const size_t at = body.find(" : return 0x");
    if (at == std::string::npos || !IsCall(body.substr(0, at), function))
        return false;
    // "0x%08X [%d]": the same value twice.
    const std::string value = body.substr(at + 12);
    if (value.size() < 12 || !std::all_of(value.begin(), value.begin() + 8, UpperHex) || value[8] != ' ' ||
        value[9] != '[' || value.back() != ']') {
        mismatch = "a result that is not \"0x%08X [%d]\"";
        return true;
    }
    const unsigned long hex = strtoul(value.substr(0, 8).c_str(), nullptr, 16);
    // For "80004005 [-2147467259]" the size is 22, so the 11 characters from position 10 are the
    // decimal; cast to unsigned long it is 0x80004005 again.
    const std::string decimal = value.substr(10, value.size() - 11);
    char* end = nullptr;
    const long signedValue = strtol(decimal.c_str(), &end, 10);
    if (decimal.empty() || *end || static_cast<unsigned long>(signedValue) != hex)
        mismatch = "a result whose hexadecimal and decimal forms differ";
    return true;
}

void CTraceFileCheck::Line(const std::string& line)
{
    DWORD thread = 0;
    // The explicit length 3 keeps the zero byte in the set.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        Problem("a line with a stray carriage return, line feed or zero byte", line);
        return;
    }
    if (!PrefixIsWhole(line, thread)) {
        Problem("a line without a whole thread and time prefix", line);
        return;
    }
    const std::string rest = line.substr(kPrefixChars);
    size_t units = 0, used = 0;
    int mark = -1;
    if (!Marks(rest, units, used, mark)) {
        Problem("a line without its bars and mark", line);
        return;
    }
    const size_t bars = units - 1;
    const std::string body = rest.substr(used + 1);
    std::vector<std::string>& open = m_threads[thread];
    const size_t depth = open.size();

    std::string function, mismatch;
    EKind kind = EKind::kRecord;
    if (IsExit(body, function, mismatch)) {
        kind = EKind::kExit;
    } else if (IsCall(body, function)) {
        // "└ F()" without a result looks like an entry; its depth tells.
        const bool closes = depth > 0 && open.back() == function && bars == std::min(depth - 1, kMaxBars);
        kind = closes ? EKind::kExit : EKind::kEntry;
    }
    if (m_marksDistinct) {
        const EKind marked = mark == 1 ? EKind::kEntry : mark == 2 ? EKind::kExit :
                                                                     EKind::kRecord;
        // An exit mark may stand before text taken for an entry, as when an exit without a result
        // does not match the open scope; the switch then reports what does not fit. Other
        // disagreements leave the stack untouched.
        if (marked != kind && !(marked == EKind::kExit && kind == EKind::kEntry)) {
            Problem("a mark that does not fit the text", line);
            return;
        }
        kind = marked;
    }
    // Matters when only the two corners are alike: a bar must still mean a record, and a corner
    // must not.
    if (m_barDistinct && (mark == 0) != (kind == EKind::kRecord)) {
        Problem("a mark that does not fit the text", line);
        return;
    }
    if (!mismatch.empty())
        Problem(mismatch, line);
    // Lines of two threads run into one.
    for (size_t at = body.find("]["); at != std::string::npos; at = body.find("][", at + 1)) {
        // In "[0000002C][2026/" the "][" is at 9, with the opening bracket 9 before it and the
        // slash 6 after. The line is still processed after the report.
        if (at >= 9 && body[at - 9] == '[' && body.size() > at + 6 && body[at + 6] == '/') {
            Problem("another line's prefix inside a line", line);
            break;
        }
    }
    switch (kind) {
    case EKind::kEntry:
        // Bars stop at kMaxBars, so an entry at depth 70 is expected with 63.
        if (bars != std::min(depth, kMaxBars))
            Problem(Format("an entry at depth %u with %u bars", static_cast<unsigned>(depth), static_cast<unsigned>(bars)), line);
        if (depth == 0)
            ++m_outermost[{thread, function}];
        open.push_back(function);
        break;
    case EKind::kExit:
        if (depth == 0) {
            Problem("an exit with no scope open", line);
            break;
        }
        if (open.back() != function)
            Problem("the exit of another function than the open " + open.back(), line);
        if (bars != std::min(depth - 1, kMaxBars))
            Problem(Format("an exit at depth %u with %u bars", static_cast<unsigned>(depth), static_cast<unsigned>(bars)), line);
        // Popped even when the name or the bars were wrong, so that one bad line does not put the
        // thread's later lines out of step.
        open.pop_back();
        break;
    case EKind::kRecord:
        if (body.empty())
            Problem("an empty record", line);
        // The test for depth 0 keeps the subtraction from wrapping: a record outside all scopes
        // has no bars, one at depth 2 has one.
        if (bars != std::min(depth > 0 ? depth - 1 : 0, kMaxBars))
            Problem(Format("a record at depth %u with %u bars", static_cast<unsigned>(depth), static_cast<unsigned>(bars)), line);
        ++m_records[body];
        ++m_recordCount;
        break;
    }
}

// Leaves the stacks as they are, so a second call would report the same threads again.
void CTraceFileCheck::Finish()
{
    for (const auto& thread : m_threads) {
        if (thread.second.empty())
            continue;
        std::string names;
        for (const std::string& f : thread.second)
            names += " " + f;
        Problem(Format("thread %s ends %u deep, open:", Hex8(thread.first).c_str(),
                    static_cast<unsigned>(thread.second.size())) +
                names,
            std::string());
    }
}
