/*
 * Reads and writes the settings of a run through one table, kOptions, whose rows pair a name with
 * a function to read the value and one to write it. Parse finds the row of each name and lets it
 * store the value. WorkerArguments goes the other way for the rows marked for the worker, giving
 * text that Parse can read again there, and Usage lists the same rows. A new option therefore
 * needs a field and one row.
 */
#include "StressOptions.h"
#include <cwchar>
#include <cstdlib>

namespace {

struct CConfigurationName {
    EConfiguration value;
    const wchar_t* name;
};
// Searched by name when reading and by value when writing, so both columns must stay free of
// duplicates.
const CConfigurationName kConfigurations[] = {
    {EConfiguration::kTrace, L"trace"},
    {EConfiguration::kNone, L"none"},
    {EConfiguration::kHeld, L"held"},
    {EConfiguration::kFolder, L"folder"},
};

// Leaves `to` unchanged on failure. "12x" fails on the text left after the digits. An empty text
// needs its own test, since wcstol gives 0 with nothing left over, which --separate would accept.
// A number too large for long is clamped by wcstol and then fails the range.
bool ReadInt(const std::wstring& text, int& to, long low, long high)
{
    wchar_t* end = nullptr;
    const long value = wcstol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        return false;
    to = static_cast<int>(value);
    return true;
}

bool ReadConfiguration(const std::wstring& text, EConfiguration& to)
{
    for (const CConfigurationName& c : kConfigurations) {
        if (text == c.name) {
            to = c.value;
            return true;
        }
    }
    return false;
}

const wchar_t* ConfigurationName(EConfiguration value)
{
    for (const CConfigurationName& c : kConfigurations) {
        if (c.value == value)
            return c.name;
    }
    return L"trace";
}

// One row per option: its name, whether the worker gets it, and how it is read.
struct COption {
    const wchar_t* name;
    // WorkerArguments puts no quotes around values, so a row marked true must write text that is
    // not empty and has no spaces; the present ones write plain numbers.
    bool forWorker;
    const wchar_t* help;
    // False makes Parse stop with "bad value for" and the option's name.
    bool (*read)(CStressOptions& o, const std::wstring& value);
    std::wstring (*write)(const CStressOptions& o);
};

// Beyond an hour the clock of the run wraps.
const long kLongestRun = 3000;

// The lambdas capture nothing, which lets them convert to the plain function pointers of COption.
// Only --trace-location accepts an empty value, which means the run folder.
const COption kOptions[] = {
    {L"--threads", true, L"threads on one shared plug-in object (1-64)",
        [](CStressOptions& o, const std::wstring& v) { return ReadInt(v, o.sharedThreads, 1, 64); },
        [](const CStressOptions& o) { return std::to_wstring(o.sharedThreads); }},
    {L"--separate", true, L"threads with an object and a file each (0-64)",
        [](CStressOptions& o, const std::wstring& v) { return ReadInt(v, o.separateThreads, 0, 64); },
        [](const CStressOptions& o) { return std::to_wstring(o.separateThreads); }},
    {L"--seconds", true, L"length of the run (1-3000)",
        [](CStressOptions& o, const std::wstring& v) { return ReadInt(v, o.seconds, 1, kLongestRun); },
        [](const CStressOptions& o) { return std::to_wstring(o.seconds); }},
    {L"--watchdog", true, L"seconds one call may take before the run counts as hung (5-600)",
        [](CStressOptions& o, const std::wstring& v) { return ReadInt(v, o.watchdogSeconds, 5, 600); },
        [](const CStressOptions& o) { return std::to_wstring(o.watchdogSeconds); }},
    {L"--seed", true, L"seed of the threads' choices",
        [](CStressOptions& o, const std::wstring& v) {
            wchar_t* end = nullptr;
            // Read as unsigned long and not through ReadInt, so seeds above the range of int work
            // too.
            o.seed = wcstoul(v.c_str(), &end, 10);
            return !v.empty() && !*end;
        },
        [](const CStressOptions& o) { return std::to_wstring(o.seed); }},
    {L"--config", false, L"ZelXsq.log.xml beside the worker: trace, none, held (unreadable), folder",
        [](CStressOptions& o, const std::wstring& v) { return ReadConfiguration(v, o.configuration); },
        [](const CStressOptions& o) { return std::wstring(ConfigurationName(o.configuration)); }},
    {L"--trace-location", false, L"location attribute of the File output (default: beside the worker)",
        [](CStressOptions& o, const std::wstring& v) { o.traceLocation = v; return true; },
        [](const CStressOptions& o) { return o.traceLocation; }},
    {L"--error-log", false, L"error log to check: auto, none or a path",
        [](CStressOptions& o, const std::wstring& v) { o.errorLog = v; return !v.empty(); },
        [](const CStressOptions& o) { return o.errorLog; }},
    {L"--keep", false, L"run in this new or empty folder and keep it (trace file, report, fixture files)",
        [](CStressOptions& o, const std::wstring& v) { o.keepFolder = v; return !v.empty(); },
        [](const CStressOptions& o) { return o.keepFolder; }},
};

} // namespace

bool CStressOptions::Parse(const std::vector<std::wstring>& args, std::wstring& error)
{
    // Names stand at even positions and values at odd ones. A name given twice keeps its last
    // value, and on an error the pairs before it have already been stored.
    for (size_t i = 0; i < args.size(); i += 2) {
        const COption* found = nullptr;
        for (const COption& option : kOptions) {
            if (args[i] == option.name)
                found = &option;
        }
        if (!found) {
            error = L"unknown option " + args[i];
            return false;
        }
        // The count is tested first: a lone "--seconds" has no second entry, and reading it would
        // go past the end.
        if (i + 1 >= args.size() || !found->read(*this, args[i + 1])) {
            error = L"bad value for " + args[i];
            return false;
        }
    }
    return true;
}

// With the defaults this gives "--threads 12 --separate 6 --seconds 60 --watchdog 60 --seed 1", in
// the order of the table.
std::wstring CStressOptions::WorkerArguments() const
{
    std::wstring tail;
    for (const COption& option : kOptions) {
        if (option.forWorker)
            tail += std::wstring(tail.empty() ? L"" : L" ") + option.name + L" " + option.write(*this);
    }
    return tail;
}

std::wstring CStressOptions::Usage()
{
    std::wstring text = L"options:\n";
    for (const COption& option : kOptions)
        text += std::wstring(L"  ") + option.name + L" VALUE\t" + option.help + L"\n";
    return text;
}
