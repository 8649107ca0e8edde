// zelstress: the stress harness of the plug-in.
//   zelstress run [OPTIONS]     a whole run: worker, trace and error-log checks, summary
//   zelstress worker [OPTIONS]  the worker process itself (the run starts it)
//   zelstress errlog-write ...  writes records into an error log of its own
//   zelstress abandon-mutex ... takes a named mutex and ends holding it
#include "ErrorLogWriter.h"
#include "MutexAbandoner.h"
#include "StressLauncher.h"
#include "StressOptions.h"
#include "StressText.h"
#include "StressWorker.h"
#include <cstdio>
#include <cwchar>

namespace {

int Usage(const std::wstring& error)
{
    printf("zelstress: %s\nusage: zelstress run|worker [OPTIONS]\n       zelstress errlog-write --path P --limit BYTES "
           "--count N [--threads T] [--start-event NAME]\n       zelstress abandon-mutex --name MUTEX [--hold-ms N] "
           "[--held-event NAME]\n%s",
        Utf8(error).c_str(), Utf8(CStressOptions::Usage()).c_str());
    return 64;
}

int RunWhole(const std::vector<std::wstring>& args)
{
    CStressOptions options;
    std::wstring error;
    if (!options.Parse(args, error))
        return Usage(error);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    printf("zelstress: %d threads on one object, %d with an object each, %d s (watchdog %d s)\n",
        options.sharedThreads, options.separateThreads, options.seconds, options.watchdogSeconds);
    fflush(stdout);
    const CStressReport report = CStressLauncher(options, self).Run();
    printf("%s", report.Summary().c_str());
    return report.Passed() ? 0 : 1;
}

int RunWorker(const std::vector<std::wstring>& args)
{
    CStressOptions options;
    std::wstring error;
    if (!options.Parse(args, error))
        return Usage(error);
    return CStressWorker(options).Run();
}

int RunWriter(const std::vector<std::wstring>& args)
{
    CErrorLogWriter writer;
    std::wstring error;
    if (!writer.Parse(args, error))
        return Usage(error);
    return writer.Run();
}

int RunAbandoner(const std::vector<std::wstring>& args)
{
    CMutexAbandoner abandoner;
    std::wstring error;
    if (!abandoner.Parse(args, error))
        return Usage(error);
    abandoner.Run();
}

struct CVerb {
    const wchar_t* name;
    int (*run)(const std::vector<std::wstring>& args);
};

const CVerb kVerbs[] = {
    {L"run", RunWhole},
    {L"worker", RunWorker},
    {L"errlog-write", RunWriter},
    {L"abandon-mutex", RunAbandoner},
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage(L"no verb");
    const std::vector<std::wstring> args(argv + 2, argv + argc);
    for (const CVerb& verb : kVerbs) {
        if (wcscmp(argv[1], verb.name) == 0) {
            const int code = verb.run(args);
            fflush(stdout);
            return code;
        }
    }
    return Usage(std::wstring(L"unknown verb ") + argv[1]);
}
