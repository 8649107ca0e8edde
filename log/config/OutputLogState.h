// The filter of a log system: subject/level ranges in insertion order; a
// trace scope writes only when its class passes.
#pragma once
#include "CriticalSection.h"
#include "LogSysInfo.h"
#include <string>
#include <vector>

namespace qxLogSys {

class CLogSysInfo::COutputLogState : public Common::CReference<ILogFilter> {
public:
    struct FilterEntry {
        std::wstring subject;
        long minLevel;
        long maxLevel;
    };

    HRESULT IsOutput(const wchar_t* subject, long level) override;
    HRESULT IsEnabled() override;
    // Adds a range, or replaces the first range of the subject that holds maxLevel.
    HRESULT AddFilter(const wchar_t* subject, long minLevel, long maxLevel);
    // First matching range; a null subject raises E_FAIL.
    const FilterEntry* FindEntry(const wchar_t* subject, long level);

    size_t GetCount() const { return m_entries.size(); }

private:
    std::vector<FilterEntry> m_entries;
    Common::CCriticalSection m_csLock;
};

} // namespace qxLogSys
