#include "OutputLogState.h"
#include "WinResult.h"

namespace qxLogSys {

HRESULT CLogSysInfo::COutputLogState::IsOutput(const wchar_t* subject, long level)
{
    return FindEntry(subject, level) ? S_OK : E_FAIL;
}

HRESULT CLogSysInfo::COutputLogState::IsEnabled()
{
    // Entries are only added during start-up, so the size is read unlocked.
    return m_entries.empty() ? E_FAIL : S_OK;
}

HRESULT CLogSysInfo::COutputLogState::AddFilter(const wchar_t* subject, long minLevel, long maxLevel)
{
    Common::CAutoLock lock(m_csLock);
    // A range whose maximum falls inside an existing range replaces it.
    if (FilterEntry* found = const_cast<FilterEntry*>(FindEntry(subject, maxLevel))) {
        found->minLevel = minLevel;
        found->maxLevel = maxLevel;
    } else {
        m_entries.push_back(FilterEntry{subject, minLevel, maxLevel});
    }
    return S_OK;
}

const CLogSysInfo::COutputLogState::FilterEntry* CLogSysInfo::COutputLogState::FindEntry(const wchar_t* subject, long level)
{
    Common::CAutoLock lock(m_csLock);
    if (!subject)
        throw win::CRaisedResult(E_FAIL);
    for (const FilterEntry& e : m_entries) {
        if (e.subject == subject && e.minLevel <= level && level <= e.maxLevel)
            return &e;
    }
    return nullptr;
}

} // namespace qxLogSys
