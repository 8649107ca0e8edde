// xsqfuzz: the long fuzz run over the instrumented plug-in and property
// handler (tools/fuzz runs it, several side by side, and starts each again
// after a crash or a hang, from the next input).
//   xsqfuzz [--seed S] [--start I] [--count N] [--seconds T] [--bound-ms MS]
//           [--findings DIR] [--progress T] [--dll PATH] [--handler PATH] [--planted DEFECT]
//           [--blind] [--corpus-dir DIR] [--corpus-file FILE|-] [--sync T]
//   xsqfuzz --replay RECIPE          runs one input again from its recipe
//   xsqfuzz --minimize OUT ...       the fewest inputs of the corpus folder and
//                                    file that reach all their edges, into OUT
//   xsqfuzz --count-edges DIR        edges reached by the runs whose maps are in DIR
//   xsqfuzz --seeds DIR              writes the seed files
//   xsqfuzz --self-test crash|hang   shows that the guard reports both
#include "FuzzSession.h"
#include "InterruptedSeeds.h"
#include "InputGuard.h"
#include "InputRunner.h"
#include "PluginTest.h"
#include "TestDir.h"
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
        "               [--findings DIR] [--progress T] [--dll PATH] [--handler PATH] [--planted DEFECT]\n"
        "               [--blind] [--corpus-dir DIR] [--corpus-file FILE|-] [--sync T]\n"
        "       xsqfuzz --replay RECIPE | --minimize OUT | --count-edges DIR | --seeds DIR\n"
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
int WriteSeeds(const std::wstring& dir)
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

int CountEdges(const std::wstring& dir)
{
    CEdgeMap edges;
    size_t maps = 0;
    for (const std::wstring& file : CorpusFilesIn(dir, L"*.edges"))
        maps += edges.MergeFile(file);
    std::printf("xsqfuzz: edges=%lu maps=%lu\n", static_cast<unsigned long>(edges.Count()),
        static_cast<unsigned long>(maps));
    return maps ? 0 : 1;
}

// The minimized corpus as the repository keeps it: the recipes with what
// each added, under a header that says where they come from.
bool WriteMinimized(const std::wstring& path, const std::vector<Recipe>& kept, const std::vector<size_t>& added,
    const FuzzStats& stats, size_t edges)
{
    std::string text =
        "# The fuzz corpus: the inputs the suite's short run replays whole and then\n"
        "# mutates from, and where tools/fuzz starts. Each line makes one input again:\n"
        "# a seed file of the fixture builder (tests/fuzz/SeedCorpus.cpp, and the\n"
        "# files with a pending write of InterruptedSeeds.cpp), then the run steps\n"
        "# (run seed:input index) whose mutations, applied in turn, made it. The\n"
        "# comment behind each line is how many edges (or new counts of an edge)\n"
        "# it added here.\n"
        "#\n"
        "# Written by tools/fuzz --minimize, which replays this file and the corpus\n"
        "# folder of the runs (build/fuzz-corpus) and keeps the fewest inputs that\n"
        "# reach every edge, with every count, that they reach: here " +
        std::to_string(kept.size()) + " of " + std::to_string(stats.replayed) + " inputs, " + std::to_string(edges) +
        " edges.\n";
    for (size_t i = 0; i < kept.size(); ++i)
        text += RecipeText(kept[i]) + "  # " + std::to_string(added[i]) + "\n";
    return WriteFileBytes(path, FuzzBytes(text.begin(), text.end()));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Progress goes to a pipe under tools/fuzz: line by line, not at exit.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    FuzzOptions options;
    options.corpusFile = Narrow2Wide(ZEL_FUZZ_CORPUS_FILE);
    std::wstring dll = CFuzzTarget::DefaultDllPath();
    std::wstring handler = CFuzzTarget::HandlerDllPath();
    std::string planted, replay;
    std::wstring minimizeTo;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--blind") {
            options.bGuided = false;
            continue;
        }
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
        else if (arg == L"--sync")
            options.syncSeconds = wcstod(value, nullptr);
        else if (arg == L"--corpus-dir")
            options.corpusDir = value;
        else if (arg == L"--corpus-file")
            options.corpusFile = std::wstring(value) == L"-" ? std::wstring() : value;
        else if (arg == L"--dll")
            dll = value;
        else if (arg == L"--handler")
            handler = value;
        else if (arg == L"--planted") {
            planted = Wide2Utf8(value);
            dll = CFuzzTarget::PlantedDllPath();
        } else if (arg == L"--replay")
            replay = Wide2Utf8(value);
        else if (arg == L"--minimize")
            minimizeTo = value;
        else if (arg == L"--count-edges")
            return CountEdges(value);
        else if (arg == L"--seeds")
            return WriteSeeds(value);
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
        if (!target.Load(dll, error) || !target.LoadHandler(handler, error) ||
            (!planted.empty() && !target.PlantDefect(planted, error))) {
            std::fprintf(stderr, "xsqfuzz: %s\n", error.c_str());
            rc = 1;
        } else if (!replay.empty()) {
            CFuzzSession session(target, options, stdout);
            Recipe recipe;
            MadeInput made;
            if (!ParseRecipe(replay, recipe, error) || !session.MakeFromRecipe(recipe, made, error)) {
                std::fprintf(stderr, "xsqfuzz: %s\n", error.c_str());
                rc = 1;
            } else {
                std::printf("xsqfuzz: %s: %s%s, %lu bytes\n", made.label.c_str(), made.description.c_str(),
                    made.write.c_str(), static_cast<unsigned long>(made.input.file.size()));
                rc = session.RunRecipes({recipe}).findings ? 3 : 0;
            }
        } else if (!minimizeTo.empty()) {
            CFuzzSession session(target, options, stdout);
            std::vector<Recipe> recipes;
            std::vector<std::string> errors;
            size_t from = 0;
            if (!options.corpusFile.empty())
                recipes = ReadRecipes(options.corpusFile, from, errors);
            for (const std::wstring& file : options.corpusDir.empty() ? std::vector<std::wstring>() :
                                                                         CorpusFilesIn(options.corpusDir)) {
                size_t start = 0;
                for (const Recipe& r : ReadRecipes(file, start, errors))
                    recipes.push_back(r);
            }
            std::vector<Recipe> kept;
            std::vector<size_t> added;
            const FuzzStats stats = session.Minimize(recipes, kept, added);
            const size_t edges = static_cast<size_t>(stats.edges);
            for (const std::string& e : errors)
                std::fprintf(stderr, "xsqfuzz: corpus: %s\n", e.c_str());
            for (const std::string& e : stats.errors)
                std::fprintf(stderr, "xsqfuzz: corpus: %s\n", e.c_str());
            std::printf("xsqfuzz: minimized %lu inputs to %lu, %lu edges, %lu findings\n",
                static_cast<unsigned long>(stats.replayed), static_cast<unsigned long>(kept.size()),
                static_cast<unsigned long>(edges), static_cast<unsigned long>(stats.findings));
            if (!WriteMinimized(minimizeTo, kept, added, stats, edges)) {
                std::fprintf(stderr, "xsqfuzz: cannot write %ls\n", minimizeTo.c_str());
                rc = 1;
            } else {
                rc = stats.findings ? 3 : 0;
            }
        } else {
            CFuzzSession session(target, options, stdout);
            const FuzzStats stats = session.Run();
            rc = stats.findings ? 3 : 0;
        }
    }
    CoUninitialize();
    return rc;
}
