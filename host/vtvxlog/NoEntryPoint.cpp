// A library in the external log module's place that lacks its entry point
// "vtvxlog": loading it works, finding the entry point does not. Its one
// export has a name close to it, so only the exact name can be looked for.
#include <windows.h>
#include <cstdarg>

extern "C" __declspec(dllexport) void __cdecl vtvxlog2(const char*, va_list)
{
}
