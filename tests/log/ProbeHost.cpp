/*
 * Runs a private copy of the probe executable as a child process and keeps its exit code and
 * printed text for the tests to examine. There are two ways to run it: Run collects the output
 * through a pipe and returns when the child has ended, while Start sends it to a file and leaves
 * the child running until Finish. Both go through Launch, and both replace the same stored output,
 * which Printed then searches line by line. Two helpers list files below a folder and split a log
 * file into lines.
 */
#include "ProbeHost.h"
#include "RedirectedStartup.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <windows.h>
#include <gtest/gtest.h>

CProbeHost::CProbeHost(const std::wstring& folder) : m_folder(folder), m_exe(folder + L"\\zellogprobe.exe")
{
    std::wstring built = BinDir() + L"\\zellogprobe.exe";
    EXPECT_TRUE(CopyFileW(built.c_str(), m_exe.c_str(), FALSE)) << "cannot copy the probe";
}

// A child begun by Start is waited for here without a time limit, so a probe that never ends
// blocks the destructor too.
CProbeHost::~CProbeHost()
{
    if (m_hProcess)
        Finish();
}

void CProbeHost::WriteConfiguration(const std::string& xml) const
{
    WriteAllBytes(m_folder + L"\\ZelXsq.log.xml", std::vector<unsigned char>(xml.begin(), xml.end()));
}

namespace {

// Waits for a process to end; answers its exit code.
int ExitCodeOf(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

} // namespace

win::CHandle CProbeHost::Launch(const std::wstring& verbs, HANDLE output) const
{
    STARTUPINFOW si = RedirectedStartup(output, output);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, hence the modifiable string. The quotes keep
    // a folder with spaces from splitting the program name into several arguments.
    std::wstring command = L"\"" + m_exe + L"\" " + verbs;
    // The probe's working folder is another one than its own, so that nothing
    // found beside it can have come from the current directory.
    std::wstring cwd = BinDir();
    if (!CreateProcessW(m_exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &si, &pi))
        return win::CHandle();
    // The thread handle is not needed, and this temporary closes it at once; the caller owns the
    // process handle alone.
    win::CHandle(pi.hThread).Reset();
    return win::CHandle(pi.hProcess);
}

int CProbeHost::Run(const std::wstring& verbs)
{
    m_output.clear();
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    win::CHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &sa, 0))
        return -1;
    // The security attributes made both ends inheritable, but the child is to inherit just the
    // write end.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    const win::CHandle process = Launch(verbs, writeEnd.Get());
    // Only the child's copy of the write end may stay, or the reads never end.
    writeEnd.Reset();
    if (!process)
        return -1;
    char buffer[4096];
    DWORD got = 0;
    // The pipe is drained before the wait for the exit code: a child that fills the pipe would
    // block in its write while this side waits for its end. ReadFile fails once the last write end
    // is closed, which ends the loop.
    while (ReadFile(readEnd.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
        m_output.append(buffer, got);
    readEnd.Reset();
    return ExitCodeOf(process.Get());
}

bool CProbeHost::Start(const std::wstring& verbs)
{
    // A second Start would overwrite the handle of a child still to be collected, so Finish has to
    // come first.
    if (m_hProcess)
        return false;
    m_output.clear();
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    win::CHandle out(CreateFileW((m_folder + L"\\probe-output.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
        CREATE_ALWAYS, 0, nullptr));
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null.
    if (out.Get() == INVALID_HANDLE_VALUE)
        return false;
    m_hProcess = Launch(verbs, out.Get());
    return m_hProcess.IsValid();
}

int CProbeHost::Finish()
{
    if (!m_hProcess)
        return -1;
    const int code = ExitCodeOf(m_hProcess.Get());
    m_hProcess.Reset();
    // Read after the child has ended, so that its output is complete.
    m_output = ReadAllText(m_folder + L"\\probe-output.txt");
    return code;
}

// Matches whole lines only: with "formatinfo-null 0x80004003" printed, asking for "formatinfo"
// fails because "-" follows the match. The search then goes on one character further.
bool CProbeHost::Printed(const std::string& line) const
{
    size_t at = 0;
    while ((at = m_output.find(line, at)) != std::string::npos) {
        bool starts = at == 0 || m_output[at - 1] == '\n';
        size_t end = at + line.size();
        bool ends = end == m_output.size() || m_output[end] == '\r' || m_output[end] == '\n';
        if (starts && ends)
            return true;
        ++at;
    }
    return false;
}

namespace {

void Collect(const std::wstring& root, const std::wstring& relative, const std::wstring& pattern,
    std::vector<std::wstring>& out)
{
    std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    WIN32_FIND_DATAW found;
    win::CFindHandle h(FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
    if (h) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                out.push_back(relative.empty() ? found.cFileName : relative + L"\\" + found.cFileName);
        } while (FindNextFileW(h.Get(), &found));
    }
    // A second search with "*" is needed because a pattern such as "*.log" would pass over most
    // subfolders.
    h.Reset(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!h)
        return;
    do {
        std::wstring name = found.cFileName;
        // Following "." or ".." would recurse without end.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            Collect(root, relative.empty() ? name : relative + L"\\" + name, pattern, out);
    } while (FindNextFileW(h.Get(), &found));
}

} // namespace

std::vector<std::wstring> FindFiles(const std::wstring& folder, const std::wstring& pattern)
{
    std::vector<std::wstring> out;
    Collect(folder, L"", pattern, out);
    return out;
}

// "a\r\nb" gives "a" and "b", and "a\r\n" gives just "a". Empty lines between others are kept, and
// an empty file gives no lines.
std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::string text = ReadAllText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
