#include "ProbeHost.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <windows.h>
#include <shellapi.h>
#include <gtest/gtest.h>

CProbeHost::CProbeHost(const std::wstring& folder) : m_folder(folder), m_exe(folder + L"\\zellogprobe.exe")
{
    std::wstring built = BinDir() + L"\\zellogprobe.exe";
    EXPECT_TRUE(CopyFileW(built.c_str(), m_exe.c_str(), FALSE)) << "cannot copy the probe";
}

CProbeHost::~CProbeHost()
{
    if (m_hProcess)
        Finish();
}

void CProbeHost::WriteConfiguration(const std::string& xml) const
{
    WriteAllBytes(m_folder + L"\\ZelXsq.log.xml", std::vector<unsigned char>(xml.begin(), xml.end()));
}

int CProbeHost::Run(const std::wstring& verbs)
{
    m_output.clear();
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    win::CHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &sa, 0))
        return -1;
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.Get();
    si.hStdError = writeEnd.Get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring command = L"\"" + m_exe + L"\" " + verbs;
    // The probe's working folder is another one than its own, so that nothing
    // found beside it can have come from the current directory.
    std::wstring cwd = BinDir();
    BOOL started = CreateProcessW(m_exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &si, &pi);
    writeEnd.Reset();
    if (!started) {
        readEnd.Reset();
        return -1;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
        m_output.append(buffer, got);
    readEnd.Reset();
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    win::CHandle(pi.hThread).Reset();
    win::CHandle(pi.hProcess).Reset();
    return static_cast<int>(code);
}

bool CProbeHost::Start(const std::wstring& verbs)
{
    if (m_hProcess)
        return false;
    m_output.clear();
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    win::CHandle out(CreateFileW((m_folder + L"\\probe-output.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
        CREATE_ALWAYS, 0, nullptr));
    if (out.Get() == INVALID_HANDLE_VALUE)
        return false;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.Get();
    si.hStdError = out.Get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring command = L"\"" + m_exe + L"\" " + verbs;
    std::wstring cwd = BinDir();
    BOOL started = CreateProcessW(m_exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &si, &pi);
    out.Reset();
    if (!started)
        return false;
    win::CHandle(pi.hThread).Reset();
    m_hProcess.Reset(pi.hProcess);
    return true;
}

int CProbeHost::Finish()
{
    if (!m_hProcess)
        return -1;
    WaitForSingleObject(m_hProcess.Get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(m_hProcess.Get(), &code);
    m_hProcess.Reset();
    m_output = ReadAllText(m_folder + L"\\probe-output.txt");
    return static_cast<int>(code);
}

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
    h.Reset(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!h)
        return;
    do {
        std::wstring name = found.cFileName;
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

std::string Ansi(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

void RemoveTree(const std::wstring& folder)
{
    std::wstring from = folder;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}
