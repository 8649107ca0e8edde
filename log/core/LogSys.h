// A log system: named outputs with per-thread log objects, a filter for trace
// scopes and the settings of its error log.
#pragma once
#include "CriticalSection.h"
#include "WinHandles.h"
#include <cwchar>
#include <map>
#include <string>

namespace qxLogSys {

class COutputErrorLogIO;

class CLogSys {
public:
    // One output name: its shared channel and the log object of each thread.
    struct CChannel {
        std::wstring name;
        CRef<ILogIO> channel;
        std::map<DWORD, CRef<ILog>> threadLogs;
    };

    CLogSys(const wchar_t* name, ILogSysInfo* settings, const wchar_t* errorLogPath, DWORD sizeLimit,
        bool trimSwitch);
    virtual ~CLogSys();
    CLogSys(const CLogSys&) = delete;
    CLogSys& operator=(const CLogSys&) = delete;

    // Writes one record through the calling thread's log object.
    void Trace(const wchar_t* format, ...);
    void TraceV(const wchar_t* format, va_list args);
    // The calling thread's log object; no reference is added for the caller.
    ILog* GetThreadLog(const wchar_t* name);
    CChannel& GetChannel(const wchar_t* name);
    // Appends one line to the error log file, when there is one; the first
    // line of a process is preceded by the three-line process header. All of
    // it is written under one hold of the file's lock. A line for which the
    // lock cannot be had in time is dropped and counted (a header due stays
    // due), and the next line that is written is followed by
    // kDroppedLinesNote.
    void WriteErrorLog(const wchar_t* text);
    // "QXLOGSYS_ERRORLOG:<process id>:<path>", the path's backslashes, colons
    // and periods made underscores.
    static std::wstring HeaderMutexName(DWORD processId, const wchar_t* errorLogPath);

    const wchar_t* GetName() const { return m_strName.c_str(); }
    const wchar_t* GetErrorLogPath() const { return m_strErrorLogPath.c_str(); }
    DWORD GetErrorLogSizeLimit() const { return m_dwSizeLimit; }
    bool GetErrorLogTrim() const { return m_bTrim; }
    ILogFilter* GetFilter() const { return m_filter.Get(); }
    IOutputLogSystemFactory* GetFactory() const { return m_factory.Get(); }

    static constexpr int kTextChars = 1024;
    // First and last line of the process header: 79 hyphens.
    static constexpr const wchar_t* kHeaderRule =
        L"-------------------------------------------------------------------------------";
    // A record of its own (source line, function, message) with the count of
    // lines dropped since the last note and the wait in ms.
    static constexpr const wchar_t* kDroppedLinesNote = L"%05d:[qxLogSys::CLogSys::WriteErrorLog] %lu earlier lines "
                                                        L"were not written: the error log stayed locked for more than "
                                                        L"%lu ms.";

protected:
    // Creates the per-process header mutex; true when this is the first
    // holder, which writes the header.
    bool OpenHeaderMutex();
    void WriteErrorLogHeader();
    void NoteDroppedLines();

    struct NameLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const { return wcscmp(a.c_str(), b.c_str()) < 0; }
    };

    Common::CCriticalSection m_csLock;
    std::map<std::wstring, CChannel, NameLess> m_outputs;
    std::wstring m_strName;
    std::wstring m_strErrorLogPath;
    DWORD m_dwSizeLimit;
    bool m_bTrim;
    win::CHandle m_hErrorLogMutex;
    CRef<IOutputLogSystemFactory> m_factory;
    CRef<ILogFilter> m_filter;
    CRef<ILog> m_errorLog;
    // The channel of m_errorLog, which keeps it alive.
    COutputErrorLogIO* m_pErrorLogChannel = nullptr;
    bool m_bHeaderDue = false;
    DWORD m_dwDroppedLines = 0;
};

} // namespace qxLogSys
