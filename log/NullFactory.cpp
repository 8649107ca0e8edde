#include "NullFactory.h"
#include "Log.h"
#include <new>

namespace qxLogSys {
namespace Null {

ILogIO* COutputLogSystemFactory::CreateLogIO(const wchar_t*)
{
    return new (std::nothrow) CNullIO();
}

ILog* COutputLogSystemFactory::CreateLog(DWORD threadId, ILogIO* channel)
{
    return new (std::nothrow) CLog(threadId, channel);
}

ILog* COutputLogSystemFactory::CreateErrorLog(ILogIO* channel)
{
    // Error log records get their own log object with the error-log prefix.
    return new (std::nothrow) CLog(0, channel);
}

} // namespace Null
} // namespace qxLogSys
