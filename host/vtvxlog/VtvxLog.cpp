// Stand-in for the host's external log module: appends each message, formatted,
// to the file named by ZEL_VTVXLOG_FILE (one line per message).
#include <windows.h>
#include <cstdarg>
#include <cstdio>

extern "C" __declspec(dllexport) void __cdecl vtvxlog(const char* format, va_list args)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("ZEL_VTVXLOG_FILE", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !format)
        return;
    if (FILE* f = fopen(path, "a")) {
        fprintf(f, "format=%s|", format);
        vfprintf(f, format, args);
        fputc('\n', f);
        fclose(f);
    }
}
