// Default settings of a log system: one output factory and one filter.
#pragma once
#include "CriticalSection.h"
#include <string>
#include <vector>

namespace qxLogSys {

class CLogSysInfo : public Common::CReference<ILogSysInfo> {
public:
    // Subject/level ranges; a trace scope writes only when its class passes.
    class COutputLogState : public Common::CReference<ILogFilter> {
    public:
        struct FilterEntry {
            std::wstring subject;
            long minLevel;
            long maxLevel;
        };

        HRESULT IsOutput(const wchar_t* subject, long level) override;
        HRESULT IsEnabled() override;
        HRESULT AddFilter(const wchar_t* subject, long minLevel, long maxLevel);
        const FilterEntry* FindEntry(const wchar_t* subject, long level);

    private:
        std::vector<FilterEntry> m_entries;
        Common::CCriticalSection m_csLock;
    };

    CLogSysInfo();
    ~CLogSysInfo() override;

    IOutputLogSystemFactory* GetFactory() override;
    ILogFilter* GetFilter() override;

protected:
    COutputLogState* m_pFilter;
    IOutputLogSystemFactory* m_pFactory;
};

} // namespace qxLogSys
