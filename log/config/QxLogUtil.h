// The module's configured log system: error log under the machine-wide log
// folder, settings from "<name>.log.xml" beside the host executable, and the
// debug-break switches under its registry key.
#pragma once
#include "ErrorLogFolder.h"
#include "LogSys.h"
#include "QxdLog.h"
#include <string>

namespace qxLogSys {

class CQxLogUtil : public CLogSys {
public:
    // The IQxdLog of this log system; its switches are read from the
    // registry at every question.
    class CQxdLogImp : public IQxdLog {
    public:
        explicit CQxdLogImp(CQxLogUtil* owner) : m_pOwner(owner) {}
        CLogSys* GetLogSystem() override { return m_pOwner; }
        bool IsBreakForAssert() override;
        bool IsBreakForWarning() override;
        bool IsBreakForThrow() override;
        bool IsBreakForError() override;
        bool IsBreakForJudge() override;

    private:
        bool ReadSwitch(int which) const;

        CQxLogUtil* m_pOwner;
    };

    // `registryKey` (below HKEY_LOCAL_MACHINE) is kept, not copied.
    CQxLogUtil(const wchar_t* name, const wchar_t* errorLogFileName, DWORD sizeLimit, const wchar_t* registryKey);
    ~CQxLogUtil() override;

    IQxdLog* GetQxdLog() { return &m_qxdLog; }
    const wchar_t* GetRegistryKey() const { return m_pszRegistryKey; }

    // Drive and directory of the host executable, `name` and ".log.xml".
    static std::wstring ConfigurationPath(const wchar_t* name);
    // The error-log folder joined with `fileName`; empty without a folder.
    static std::wstring ErrorLogPath(const wchar_t* fileName,
        const CErrorLogFolder::CPlatform& platform = CErrorLogFolder::kSystem);

private:
    struct CStartArgs {
        std::wstring errorLogPath;
        CRef<ILogSysInfo> settings;
    };
    static CStartArgs Prepare(const wchar_t* name, const wchar_t* errorLogFileName);
    CQxLogUtil(CStartArgs&& args, const wchar_t* name, DWORD sizeLimit, const wchar_t* registryKey);

    const wchar_t* m_pszRegistryKey;
    CQxdLogImp m_qxdLog;
};

} // namespace qxLogSys
