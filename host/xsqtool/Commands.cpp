/*
 * Ties each command name to its usage text, its summary and the function that runs it. Main walks
 * this one table both to dispatch and to print the usage, so a new row changes both at once. The
 * functions are only declared here; their addresses go into the rows. A failure that ends a
 * command can be returned straight through ReportFailure, which prints it and supplies the exit
 * code.
 */
#include "Commands.h"
#include "HresultNames.h"
#include "TrackSession.h"
#include <cstdio>

int RunAbout(ToolContext& context, const std::vector<std::wstring>& args);
int RunInfo(ToolContext& context, const std::vector<std::wstring>& args);
int RunCheck(ToolContext& context, const std::vector<std::wstring>& args);
int RunSet(ToolContext& context, const std::vector<std::wstring>& args);
int RunScan(ToolContext& context, const std::vector<std::wstring>& args);
int RunNew(ToolContext& context, const std::vector<std::wstring>& args);
int RunRepair(ToolContext& context, const std::vector<std::wstring>& args);

const std::vector<Command>& CommandTable()
{
    // Built on the first call, since some texts are assembled at run time, and kept until exit, so
    // the returned reference stays valid. Row order is the order of the usage list.
    static const std::vector<Command> table = {
        {L"about", L"about", L"the plug-in's description, formats and DLL file version", RunAbout},
        {L"info", L"info [--json] FILE...", L"every property of each file, as a table or JSON", RunInfo},
        {L"check", L"check FILE...", L"the plug-in's CanRead answer for each file; names a pending interrupted write",
            RunCheck},
        {L"set", L"set FILE" + TagTextList(L" [--", L" TEXT]", L""),
            L"write texts; " + TagTextList(L"--clear-", L"", L", ") + L" remove them", RunSet},
        {L"repair", L"repair FILE...",
            L"open each file read-write so the plug-in finishes an interrupted write; says whether there was one",
            RunRepair},
        {L"scan", L"scan DIR", L"every file under DIR through CanRead and info, with a summary", RunScan},
        {L"new", L"new OUT [OPTIONS]",
            L"write a synthetic container file; options: --codec 0|1, --frames N, --sampling-field F,"
            L" --channel-config C, --frame-length L, --content-id HEX40, " + TagTextList(L"--", L" TEXT", L", ") +
                L", --ansi, --tag-size N, --audio-bytes N, --force",
            RunNew},
    };
    return table;
}

int ReportFailure(const std::wstring& what, long hr)
{
    fwprintf(stderr, L"xsqtool: error: %ls: 0x%08lX %ls\n", what.c_str(), static_cast<unsigned long>(hr),
        HresultName(hr));
    return 1;
}
