/*
 * Holds a log system's default factory and filter and hands them out through Share; a factory
 * replaced by SetFactory shows only in later GetFactory calls.
 */
#include "LogSysInfo.h"
#include "NullFactory.h"

namespace qxLogSys {

CLogSysInfo::CLogSysInfo()
    : m_pFilter(new COutputLogState()), m_pFactory(new Null::COutputLogSystemFactory())
{
}

CLogSysInfo::~CLogSysInfo() = default;

IOutputLogSystemFactory* CLogSysInfo::GetFactory()
{
    return m_pFactory.Share();
}

void CLogSysInfo::SetFactory(IOutputLogSystemFactory* adopted)
{
    m_pFactory.Reset(adopted);
}

ILogFilter* CLogSysInfo::GetFilter()
{
    return m_pFilter.Share();
}

} // namespace qxLogSys
