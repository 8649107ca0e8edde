// Points single imports of a loaded module at wrappers of the test's own, so
// the code that calls those functions runs as it was built. The container
// tests' write cutter taps the test executable (the container code is linked
// into it), the crash writer and the plug-in tests' string allocation tap
// patch the plug-in DLL; each names its wrappers in a table and installs it
// here.
#pragma once
#include <windows.h>
#include <string>

namespace ImportTap {

// One wrapped import: its name, the wrapper, and where the function it
// replaced is kept for the wrapper to call.
struct Hook {
    const char* name;
    void* wrapper;
    void** real;
};

// Points each import of `dll` by `module` named in the table at its wrapper.
// False, with `error` set, when one cannot be patched or is not imported by
// name; what was patched before stays patched (Remove puts it back).
template <size_t N>
bool Install(HMODULE module, const char* dll, const Hook (&hooks)[N], std::string& error);
bool Install(HMODULE module, const char* dll, const Hook* hooks, size_t count, std::string& error);
// Points the imports back at the functions kept in the table.
void Remove(HMODULE module, const char* dll, const Hook* hooks, size_t count);

template <size_t N>
bool Install(HMODULE module, const char* dll, const Hook (&hooks)[N], std::string& error)
{
    return Install(module, dll, hooks, N, error);
}
template <size_t N>
void Remove(HMODULE module, const char* dll, const Hook (&hooks)[N])
{
    Remove(module, dll, hooks, N);
}

// The file position of `h`: where its next write goes.
ULONGLONG FilePosition(HANDLE h);

} // namespace ImportTap
