/*
 * Makes a new discarding channel per call, or null when memory runs out.
 */
#include "NullFactory.h"
#include <new>

namespace qxLogSys {
namespace Null {

ILogIO* COutputLogSystemFactory::CreateLogIO(const wchar_t*)
{
    return new (std::nothrow) CNullIO();
}

} // namespace Null
} // namespace qxLogSys
