// A log system whose output factory keeps every written line in memory, for
// observing error records and trace lines without any file.
#pragma once
#include "CriticalSection.h"
#include "Log.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include <string>
#include <vector>

class CCollectingIO : public qxLogSys::Common::CReference<qxLogSys::ILogIO> {
public:
    long Lock() override { return m_lock.Lock(); }
    long Unlock() override { return m_lock.Unlock(); }
    long WriteLine(const wchar_t* text) override
    {
        m_text += text;
        m_text += L"\r\n";
        return 1;
    }
    long Write(const wchar_t* text) override
    {
        m_text += text;
        return 1;
    }
    void Flush() override {}
    // Complete lines written so far, without their prefix up to the first "]".
    std::vector<std::wstring> Lines(bool stripPrefix = true) const;

private:
    // The library's own channel lock: recursive, like the file channels'.
    qxLogSys::Common::CCriticalSection m_lock;
    std::wstring m_text;
};

class CCollectingFactory : public qxLogSys::Common::CReference<qxLogSys::IOutputLogSystemFactory> {
public:
    qxLogSys::ILogIO* CreateLogIO(const wchar_t*) override
    {
        m_io->AddRef();
        return m_io;
    }
    qxLogSys::ILog* CreateLog(DWORD threadId, qxLogSys::ILogIO* channel) override
    {
        return new qxLogSys::CLog(threadId, channel);
    }
    qxLogSys::ILog* CreateErrorLog(qxLogSys::ILogIO* channel) override { return new qxLogSys::CLog(0, channel); }
    ~CCollectingFactory() override { m_io->Release(); }
    CCollectingIO* m_io = new CCollectingIO();
};

// Settings with the collecting factory and, optionally, subjects traced at level 10.
class CCollectingSettings : public qxLogSys::CLogSysInfo {
public:
    explicit CCollectingSettings(const std::vector<std::wstring>& tracedSubjects = {});
    CCollectingIO* IO() const { return m_collector; }

private:
    CCollectingIO* m_collector;
};

// A log system writing into memory; Lines() gives what reached its output.
struct CCollectingLogSys {
    explicit CCollectingLogSys(const std::vector<std::wstring>& tracedSubjects = {});
    ~CCollectingLogSys();
    std::vector<std::wstring> Lines() const { return settings->IO()->Lines(); }
    CCollectingSettings* settings;
    qxLogSys::CLogSys* logSys;
};
