// Default settings of a log system: one output factory and one filter.
#pragma once
#include "LogInterfaces.h"

namespace qxLogSys {

class CLogSysInfo : public Common::CReference<ILogSysInfo> {
public:
    // The filter; defined in OutputLogState.h.
    class COutputLogState;

    // Null factory, empty filter.
    CLogSysInfo();
    ~CLogSysInfo() override;

    IOutputLogSystemFactory* GetFactory() override;
    ILogFilter* GetFilter() override;

    // Replaces the factory, taking over the caller's reference.
    void SetFactory(IOutputLogSystemFactory* adopted);
    // The filter itself, without an added reference, for filling it.
    COutputLogState* GetState() const { return m_pFilter.Get(); }

protected:
    // Released factory first, then filter, as the members go.
    CRef<COutputLogState> m_pFilter;
    CRef<IOutputLogSystemFactory> m_pFactory;
};

} // namespace qxLogSys

#include "OutputLogState.h"
