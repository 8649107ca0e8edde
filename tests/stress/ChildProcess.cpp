/*
 * Starts a program with its standard output and error going to one file, and makes sure it does
 * not outlive its holder. Start must succeed before Wait can return true; the exit code is read
 * only when the process ended by itself in time, and is STILL_ACTIVE until then.
 */
#include "ChildProcess.h"
#include "RedirectedStartup.h"

CChildProcess::~CChildProcess()
{
    // The handle itself goes with its holder.
    if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
        TerminateProcess(m_process.Get(), 1);
}

bool CChildProcess::Start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder,
    const std::wstring& outputPath)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    win::CFileHandle output(CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output)
        return false;
    STARTUPINFOW startup = RedirectedStartup(output.Get(), output.Get());
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets a buffer of its own. The quotes
    // keep a path with spaces in one piece.
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    const BOOL started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
        folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    output.Reset();
    if (!started)
        return false;
    // Only the process is waited for.
    win::CHandle(info.hThread).Reset();
    m_process.Reset(info.hProcess);
    m_processId = info.dwProcessId;
    return true;
}

bool CChildProcess::Wait(DWORD milliseconds)
{
    if (!m_process)
        return false;
    if (WaitForSingleObject(m_process.Get(), milliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(m_process.Get(), 1);
        // TerminateProcess does not wait for the end, so this gives the process up to ten seconds
        // to be gone before the caller goes on.
        WaitForSingleObject(m_process.Get(), 10000);
        return false;
    }
    GetExitCodeProcess(m_process.Get(), &m_exitCode);
    return true;
}
