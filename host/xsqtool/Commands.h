// xsqtool's commands: one row of the command table each.
#pragma once
#include <string>
#include <vector>

struct ToolContext;

struct Command {
    const wchar_t* name;
    std::wstring usage;
    std::wstring summary;
    int (*run)(ToolContext& context, const std::vector<std::wstring>& args);
};

const std::vector<Command>& CommandTable();

// Prints "error: <what>: 0x%08X NAME" to stderr and returns the exit code 1.
int ReportFailure(const std::wstring& what, long hr);
