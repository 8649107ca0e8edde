/*
 * Runs CrashWriter.exe once per call and turns what it prints into a CWriterResult. The public
 * calls only build an argument string; Run adds the kill point, starts the child with its output
 * going to a file, waits, and passes that file line by line to ParseLine. The describing functions
 * at the top of the call chain word these results for test messages and comparisons.
 */
#include "CrashWriterRun.h"
#include "ChildProcess.h"
#include "FileWriteTap.h"
#include "TestDir.h"
#include <cstdio>
#include <sstream>

namespace {

// A writer process takes well under a second; this only bounds a hang.
const DWORD kRunBoundMs = 60000;

// Nothing is escaped, so the text must hold no quote and not end in a backslash, or the child
// would split its arguments differently.
std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// The order of the tests matters: the last pattern takes a word followed by a hex number, so it
// would also match "property" and "answer" lines. The closing "changes N" line fits no pattern and
// is dropped.
void ParseLine(const std::string& line, CWriterResult& r)
{
    CFileChange change;
    char kind[16] = {};
    unsigned long long at = 0;
    if (std::sscanf(line.c_str(), "change %lu %15s %lu at %llu", &change.ulIndex, kind, &change.ulSize, &at) == 4) {
        change.bWrite = std::string(kind) == "write";
        change.ullAt = at;
        r.changes.push_back(change);
        return;
    }
    long id = 0;
    unsigned long hr = 0;
    int used = 0;
    // %n gives the offset behind the id, so `property 0x0010 0x00000000 "A"` stores `0x00000000
    // "A"` under 0x10.
    if (std::sscanf(line.c_str(), "property 0x%lX %n", &id, &used) == 1 && used > 0) {
        r.properties[id] = line.substr(static_cast<size_t>(used));
        return;
    }
    if (line.compare(0, 6, "shell ") == 0) {
        // The name ends at the first space after the prefix; later spaces belong to the text.
        const size_t space = line.find(' ', 6);
        if (space != std::string::npos)
            r.shell[line.substr(6, space - 6)] = line.substr(space + 1);
        return;
    }
    unsigned long answer = 0;
    if (std::sscanf(line.c_str(), "answer 0x%lX", &answer) == 1) {
        r.lAnswer = static_cast<long>(answer);
        return;
    }
    char what[16] = {};
    // A repeated call name keeps only its last result.
    if (std::sscanf(line.c_str(), "%15s 0x%lX", what, &hr) == 2)
        r.results[what] = static_cast<HRESULT>(hr);
}

} // namespace

std::string CFileChange::Describe() const
{
    std::ostringstream s;
    s << "change " << ulIndex << " (" << (bWrite ? "write of " + std::to_string(ulSize) + " bytes" : "truncate")
      << " at " << ullAt << ")";
    return s.str();
}

// The exit code counts only if the child ended within the time bound.
bool CWriterResult::Killed() const
{
    return bEnded && exitCode == CFileWriteTap::kKilledExitCode;
}

// Each line carries the HRESULT too, so equal values with different results compare unequal.
std::string CWriterResult::PropertyText() const
{
    std::string text;
    for (const auto& p : properties) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%04lX ", p.first);
        text += id + p.second + "\n";
    }
    return text;
}

std::string CKillPoint::Describe() const
{
    return (bHalf ? "half of change " : "after change ") + std::to_string(ulAt);
}

std::wstring CCrashWriterRun::Exe()
{
    return BinDir() + L"\\CrashWriter.exe";
}

CWriterResult CCrashWriterRun::Write(const wchar_t* mode, const std::wstring& path, long lProperty,
    const std::wstring& text, CKillPoint kill)
{
    // The parentheses build a wstring first; mode + L" " would add two pointers.
    return Run(mode + (L" " + Quoted(path)) + L" " + std::to_wstring(lProperty) + L" " + Quoted(text), kill);
}

CWriterResult CCrashWriterRun::Put(const std::wstring& path, long lProperty, const std::wstring& text,
    CKillPoint kill)
{
    return Write(L"put", path, lProperty, text, kill);
}

CWriterResult CCrashWriterRun::Recover(const std::wstring& path, CKillPoint kill)
{
    return Run(L"recover " + Quoted(path), kill);
}

CWriterResult CCrashWriterRun::CanRead(const std::wstring& path)
{
    return Run(L"canread " + Quoted(path), {});
}

CWriterResult CCrashWriterRun::Read(const std::wstring& path)
{
    return Run(L"read " + Quoted(path), {});
}

CWriterResult CCrashWriterRun::ShellPut(const std::wstring& path, long lProperty, const std::wstring& text,
    CKillPoint kill)
{
    return Write(L"shellput", path, lProperty, text, kill);
}

CWriterResult CCrashWriterRun::ShellRecover(const std::wstring& path, CKillPoint kill)
{
    return Run(L"shellrecover " + Quoted(path), kill);
}

CWriterResult CCrashWriterRun::ShellRead(const std::wstring& path)
{
    return Run(L"shellread " + Quoted(path), {});
}

CWriterResult CCrashWriterRun::Run(const std::wstring& arguments, CKillPoint kill)
{
    std::wstring command = arguments;
    // Changes are numbered from 1, so 0 means no kill.
    if (kill.ulAt)
        command += L" --kill " + std::to_wstring(kill.ulAt) + (kill.bHalf ? L" half" : L" whole");
    const std::wstring output = m_folder + L"\\writer-" + std::to_wstring(++m_runs) + L".txt";
    CWriterResult r;
    CChildProcess child;
    if (!child.Start(Exe(), command, m_folder, output)) {
        r.output = "cannot start CrashWriter.exe";
        return r;
    }
    r.bEnded = child.Wait(kRunBoundMs);
    r.exitCode = child.ExitCode();
    r.output = ReadAllText(output);
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        // getline leaves the CR of a CRLF ending, which would otherwise become part of stored
        // property and shell texts.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ParseLine(line, r);
    }
    DeleteFileW(output.c_str());
    return r;
}
