/*
 * Stores a worker's results as lines that each begin with a keyword, and reads them back into the
 * same fields. Write puts `end` last and Read succeeds only if it met that line, so a file cut
 * short counts as incomplete. Process and thread ids are hexadecimal in both directions.
 */
#include "WorkerReport.h"
#include "StressText.h"
#include <cstdio>
#include <cstdlib>
#include <sstream>

const wchar_t CWorkerReport::kFileName[] = L"report.txt";

unsigned long long CWorkerReport::Operations() const
{
    unsigned long long total = 0;
    for (const auto& op : operations)
        total += op.second;
    return total;
}

unsigned long long CWorkerReport::Calls() const
{
    unsigned long long total = 0;
    for (const auto& call : calls)
        total += call.second;
    return total;
}

bool CWorkerReport::Write(const std::wstring& path) const
{
    std::string text = Format("pid %lX\nthreads %d %d\nseconds %d\n", static_cast<unsigned long>(processId),
        sharedThreads, separateThreads, seconds);
    for (const auto& op : operations)
        text += Format("op %llu %s\n", op.second, op.first.c_str());
    for (const auto& call : calls)
        text += Format("call %s %s %lu\n", Hex8(call.first.first).c_str(), call.first.second.c_str(), call.second);
    text += Format("violations %lu\n", violations);
    // Each kept text must fit on one line: Read would take whatever follows a line break as a line
    // with its own keyword.
    for (const std::string& line : kept)
        text += "violation " + line + "\n";
    for (const std::string& line : checked)
        text += "checked " + line + "\n";
    text += "end\n";
    return WriteWholeFile(path, text);
}

bool CWorkerReport::Read(const std::wstring& path, CWorkerReport& report)
{
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    // The lists below are appended to, so what the caller's report held before must go first.
    report = CWorkerReport();
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        // Without a space, `space` is npos and substr takes the whole line; that is how `end`
        // becomes a key with an empty rest.
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::istringstream words(rest);
        if (key == "pid") {
            report.processId = strtoul(rest.c_str(), nullptr, 16);
        } else if (key == "threads") {
            words >> report.sharedThreads >> report.separateThreads;
        } else if (key == "seconds") {
            words >> report.seconds;
        } else if (key == "op") {
            unsigned long long count = 0;
            words >> count;
            std::string name;
            // The name is the rest of the line and may contain spaces: `op 12 read title` gives 12
            // and "read title". A method name in a `call` line must be one word.
            std::getline(words >> std::ws, name);
            report.operations.emplace_back(name, count);
        } else if (key == "call") {
            std::string thread, method;
            unsigned long count = 0;
            words >> thread >> method >> count;
            report.calls[{strtoul(thread.c_str(), nullptr, 16), method}] = count;
        } else if (key == "violations") {
            words >> report.violations;
        } else if (key == "violation") {
            report.kept.push_back(rest);
        } else if (key == "checked") {
            report.checked.push_back(rest);
        } else if (key == "end") {
            report.complete = true;
        }
    }
    return report.complete;
}
