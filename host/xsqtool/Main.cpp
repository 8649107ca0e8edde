// xsqtool: a command-line host for the plug-in, driving it through COM as the
// media library does.
#include "Commands.h"
#include "ToolContext.h"
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace {
void PrintUsage()
{
    fwprintf(stderr, L"usage: xsqtool COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : CommandTable())
        fwprintf(stderr, L"  %-40ls %ls\n", c.usage.c_str(), c.summary.c_str());
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Asking for help is a success and exits with 0; giving no command prints the same text but
    // exits with the usage code 2.
    if (argc < 2 || wcscmp(argv[1], L"--help") == 0 || wcscmp(argv[1], L"help") == 0) {
        PrintUsage();
        return argc < 2 ? 2 : 0;
    }
    // argc is at least 2 here, so the range is valid and simply empty when the command has no
    // arguments. The command name itself is not passed on.
    std::vector<std::wstring> args(argv + 2, argv + argc);
    for (const Command& c : CommandTable()) {
        if (wcscmp(argv[1], c.name) == 0) {
            ToolContext context;
            return c.run(context, args);
        }
    }
    fwprintf(stderr, L"xsqtool: unknown command '%ls'\n", argv[1]);
    PrintUsage();
    return 2;
}
