#include "OdsFactory.h"
#include <new>

namespace qxLogSys {
namespace Ods {

long COutputLogSystemFactory::COutputDebugStringIO::WriteLine(const wchar_t* text)
{
    OutputDebugStringW(text ? text : L"");
    // A line feed only: the debugger's convention, unlike the files' CR LF.
    OutputDebugStringW(L"\n");
    return 0;
}

long COutputLogSystemFactory::COutputDebugStringIO::Write(const wchar_t* text)
{
    OutputDebugStringW(text ? text : L"");
    return 0;
}

ILogIO* COutputLogSystemFactory::CreateLogIO(const wchar_t*)
{
    return new (std::nothrow) COutputDebugStringIO();
}

} // namespace Ods
} // namespace qxLogSys
