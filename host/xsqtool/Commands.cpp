#include "Commands.h"
#include "HresultNames.h"
#include <cstdio>

int RunAbout(ToolContext& context, const std::vector<std::wstring>& args);

const std::vector<Command>& CommandTable()
{
    static const std::vector<Command> table = {
        {L"about", L"about", L"the plug-in's description and formats", RunAbout},
    };
    return table;
}

int ReportFailure(const std::wstring& what, long hr)
{
    fwprintf(stderr, L"xsqtool: error: %ls: 0x%08lX %ls\n", what.c_str(), static_cast<unsigned long>(hr),
        HresultName(hr));
    return 1;
}
