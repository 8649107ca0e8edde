/*
 * Creates the log objects on the caller's channel; when memory for one runs out, the result is
 * null, not an exception.
 */
#include "LogFactoryBase.h"
#include "ErrorLog.h"
#include "Log.h"
#include <new>

namespace qxLogSys {
namespace Common {

ILog* CLogFactoryBase::CreateLog(DWORD threadId, ILogIO* channel)
{
    return new (std::nothrow) CLog(threadId, channel);
}

ILog* CLogFactoryBase::CreateErrorLog(ILogIO* channel)
{
    return new (std::nothrow) CErrorLog(channel);
}

} // namespace Common
} // namespace qxLogSys
