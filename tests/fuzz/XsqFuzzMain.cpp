// xsqfuzz: the long fuzz run over the instrumented plug-in (tools/fuzz runs
// it and starts it again after a crash or a hang, from the next input).
//   xsqfuzz [--seed S] [--start I] [--count N] [--seconds T] [--bound-ms MS]
//           [--findings DIR] [--progress T] [--dll PATH] [--corpus DIR]
//   xsqfuzz --self-test crash|hang   (shows that the guard reports both)
#include "FuzzSession.h"
#include "InterruptedSeeds.h"
#include "InputGuard.h"
#include "InputRunner.h"
#include <objbase.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
        "usage: xsqfuzz [--seed S] [--start I] [--count N] [--seconds T] [--bound-ms MS]\n"
        "               [--findings DIR] [--progress T] [--dll PATH] [--corpus DIR]\n"
        "       xsqfuzz --self-test crash|hang\n");
    return 2;
}

// An input that crashes or never ends, to see the guard at work.
int SelfTest(const std::wstring& what, unsigned long boundMs)
{
    CInputGuard guard(boundMs, [](const char*, const std::string&) {});
    guard.Begin("self-test");
    guard.Stage(what == L"crash" ? "a trap" : "an endless wait");
    if (what == L"crash")
        __builtin_trap();
    Sleep(INFINITE);
    return 1;
}

bool WriteSeedFile(const std::wstring& dir, const std::string& name, const FuzzBytes& bytes)
{
    const std::wstring path = dir + L"\\" + std::wstring(name.begin(), name.end()) + L".xsq";
    if (WriteFileBytes(path, bytes))
        return true;
    std::fprintf(stderr, "xsqfuzz: cannot write %ls\n", path.c_str());
    return false;
}

// A seed with a pending write comes with the file before that write (NAME.old)
// and the file it makes (NAME.new).
int WriteCorpus(const std::wstring& dir)
{
    CreateDirectoryW(dir.c_str(), nullptr);
    std::vector<SeedFile> corpus = BuildSeedCorpus();
    std::string error;
    if (!AddInterruptedSeeds(corpus, error))
        std::fprintf(stderr, "xsqfuzz: no seeds with a pending write: %s\n", error.c_str());
    for (const SeedFile& seed : corpus) {
        if (!WriteSeedFile(dir, seed.name, seed.bytes))
            return 1;
        if (!seed.pendingNew.empty() &&
            (!WriteSeedFile(dir, seed.name + ".old", seed.pendingOld) ||
                !WriteSeedFile(dir, seed.name + ".new", seed.pendingNew)))
            return 1;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Progress goes to a pipe under tools/fuzz: line by line, not at exit.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    FuzzOptions options;
    std::wstring dll = CFuzzTarget::DefaultDllPath();
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return Usage();
        ++i;
        if (arg == L"--seed")
            options.seed = wcstoull(value, nullptr, 0);
        else if (arg == L"--start")
            options.start = wcstoull(value, nullptr, 0);
        else if (arg == L"--count")
            options.count = wcstoull(value, nullptr, 0);
        else if (arg == L"--seconds")
            options.seconds = wcstod(value, nullptr);
        else if (arg == L"--bound-ms")
            options.boundMs = wcstoul(value, nullptr, 0);
        else if (arg == L"--findings")
            options.findingsDir = value;
        else if (arg == L"--progress")
            options.progressSeconds = wcstod(value, nullptr);
        else if (arg == L"--dll")
            dll = value;
        else if (arg == L"--corpus")
            return WriteCorpus(value);
        else if (arg == L"--self-test")
            return SelfTest(value, options.boundMs);
        else
            return Usage();
    }
    if (!options.findingsDir.empty())
        CreateDirectoryW(options.findingsDir.c_str(), nullptr);

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int rc = 0;
    {
        CFuzzTarget target;
        std::string error;
        if (!target.Load(dll, error)) {
            std::fprintf(stderr, "xsqfuzz: %s\n", error.c_str());
            rc = 1;
        } else {
            CFuzzSession session(target, options, stdout);
            const FuzzStats stats = session.Run();
            rc = stats.findings ? 3 : 0;
        }
    }
    CoUninitialize();
    return rc;
}
