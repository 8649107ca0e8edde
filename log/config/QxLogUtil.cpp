#include "QxLogUtil.h"
#include "LogSysInfoFromXML.h"
#include "ProcessPath.h"
#include "WinHandles.h"
#include <shlwapi.h>
#include <cwchar>

namespace qxLogSys {

namespace {

enum BreakSwitch { kAssert,
    kWarning,
    kThrow,
    kError,
    kJudge };

// A REG_DWORD decides (0 off, anything else on); otherwise the default.
struct SwitchRow {
    const wchar_t* value;
    bool fallback;
};
const SwitchRow kSwitches[] = {
    {L"EnableBreakForAssert", true},
    {L"EnableBreakForWarning", true},
    {L"EnableBreakForThrow", false},
    {L"EnableBreakForError", false},
    {L"EnableBreakForJudge", false},
};

} // namespace

bool CQxLogUtil::CQxdLogImp::ReadSwitch(int which) const
{
    const SwitchRow& row = kSwitches[which];
    win::CRegKey key;
    if (!m_pOwner->GetRegistryKey() ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_pOwner->GetRegistryKey(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return row.fallback;
    // A value longer than 4 bytes fails the read.
    DWORD data = 0;
    DWORD type = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key.Get(), row.value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return row.fallback;
    return data != 0;
}

bool CQxLogUtil::CQxdLogImp::IsBreakForAssert() { return ReadSwitch(kAssert); }
bool CQxLogUtil::CQxdLogImp::IsBreakForWarning() { return ReadSwitch(kWarning); }
bool CQxLogUtil::CQxdLogImp::IsBreakForThrow() { return ReadSwitch(kThrow); }
bool CQxLogUtil::CQxdLogImp::IsBreakForError() { return ReadSwitch(kError); }
bool CQxLogUtil::CQxdLogImp::IsBreakForJudge() { return ReadSwitch(kJudge); }

std::wstring CQxLogUtil::ConfigurationPath(const wchar_t* name)
{
    // Without the executable's folder there is no configuration: a bare name
    // would be looked for in whatever the current directory is.
    std::wstring folder = ExecutableFolder();
    if (folder.empty())
        return std::wstring();
    return folder + (name ? name : L"") + L".log.xml";
}

std::wstring CQxLogUtil::ErrorLogPath(const wchar_t* fileName, const CErrorLogFolder::CPlatform& platform)
{
    std::wstring folder = CErrorLogFolder::Resolve(platform);
    if (folder.empty() || folder.size() >= MAX_PATH)
        return std::wstring();
    wchar_t path[MAX_PATH];
    wcscpy(path, folder.c_str());
    // The join must fit 260 characters, or there is no error log.
    if (!PathAppendW(path, fileName ? fileName : L""))
        return std::wstring();
    return path;
}

CQxLogUtil::CStartArgs CQxLogUtil::Prepare(const wchar_t* name, const wchar_t* errorLogFileName)
{
    CStartArgs args;
    args.errorLogPath = ErrorLogPath(errorLogFileName);
    args.settings.Reset(new CLogSysInfoFromXML(ConfigurationPath(name).c_str()));
    return args;
}

CQxLogUtil::CQxLogUtil(const wchar_t* name, const wchar_t* errorLogFileName, DWORD sizeLimit,
    const wchar_t* registryKey)
    : CQxLogUtil(Prepare(name, errorLogFileName), name, sizeLimit, registryKey)
{
}

CQxLogUtil::CQxLogUtil(CStartArgs&& args, const wchar_t* name, DWORD sizeLimit, const wchar_t* registryKey)
    : CLogSys(name, args.settings.Get(), args.errorLogPath.c_str(), sizeLimit, false),
      m_pszRegistryKey(registryKey),
      m_qxdLog(this)
{
    // The factory and the filter live on in the log system; the reader goes.
    args.settings.Reset();
}

CQxLogUtil::~CQxLogUtil() = default;

} // namespace qxLogSys
