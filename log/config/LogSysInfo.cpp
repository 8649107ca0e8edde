#include "LogSysInfo.h"
#include "NullFactory.h"

namespace qxLogSys {

CLogSysInfo::CLogSysInfo()
    : m_pFilter(new COutputLogState()), m_pFactory(new Null::COutputLogSystemFactory())
{
}

CLogSysInfo::~CLogSysInfo()
{
    if (m_pFactory)
        m_pFactory->Release();
    if (m_pFilter)
        m_pFilter->Release();
}

IOutputLogSystemFactory* CLogSysInfo::GetFactory()
{
    if (m_pFactory)
        m_pFactory->AddRef();
    return m_pFactory;
}

void CLogSysInfo::SetFactory(IOutputLogSystemFactory* adopted)
{
    IOutputLogSystemFactory* old = m_pFactory;
    m_pFactory = adopted;
    if (old)
        old->Release();
}

ILogFilter* CLogSysInfo::GetFilter()
{
    if (m_pFilter)
        m_pFilter->AddRef();
    return m_pFilter;
}

} // namespace qxLogSys
