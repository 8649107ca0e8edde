#include "InterruptedSeeds.h"
#include "CrashWriterRun.h"
#include "InputRunner.h"
#include "TestDir.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <algorithm>

namespace {

using B = CXsqBuilder;

struct InterruptedRecipe {
    const char* name;
    FuzzBytes (*build)();
    long lProperty;
    const wchar_t* text;
};

// A short tag in front of two move chunks (a whole one and a short one), and
// a 1024-byte tag rewritten in place. Small enough that a file with its
// journal stays within the mutator's input size.
const InterruptedRecipe kRecipes[] = {
    {"growth",
        [] {
            return B()
                .AddFrame(B::Utf16Frame("TIT2", u"Half Moved"))
                .AddFrame(B::AnsiFrame("TPE1", "Old Artist"))
                .Padding(30)
                .AudioHeader(0x01002422, 7000)
                .PayloadPattern(0x10000 + 4000, 9)
                .Build();
        },
        zelProp_title, L"Moved all the way"},
    {"rewrite",
        [] {
            return B()
                .AddFrame(B::Utf16Frame("TIT2", u"In Place"))
                .AddFrame(B::Utf16Frame("TALB", u"Old Album"))
                .PadTagTo(1024)
                .AudioHeader(0x01002422, 300)
                .PayloadPattern(3000, 10)
                .Build();
        },
        zelProp_album, L"New Album"},
};

// Kill points spread over a write: its first change, a third of the way in
// (halfway through that change), the middle, two thirds (halfway) and the
// last but one change.
std::vector<CKillPoint> SpreadPoints(const std::vector<CFileChange>& changes)
{
    const size_t n = changes.size();
    const struct {
        size_t index;
        bool bHalf;
    } picks[] = {{0, false}, {n / 3, true}, {n / 2, false}, {2 * n / 3, true}, {n >= 2 ? n - 2 : 0, false}};
    std::vector<CKillPoint> points;
    for (const auto& pick : picks) {
        const CFileChange& c = changes[std::min(pick.index, n - 1)];
        const CKillPoint point{c.ulIndex, pick.bHalf && c.bWrite && c.ulSize > 1};
        const bool bSeen = std::any_of(points.begin(), points.end(),
            [&](const CKillPoint& p) { return p.ulAt == point.ulAt && p.bHalf == point.bHalf; });
        if (!bSeen)
            points.push_back(point);
    }
    return points;
}

} // namespace

bool AddInterruptedSeeds(std::vector<SeedFile>& corpus, std::string& error)
{
    CTestDir folder;
    CCrashWriterRun writer(folder.Path());
    const std::wstring path = folder.File(L"seed.xsq");
    for (const InterruptedRecipe& recipe : kRecipes) {
        const FuzzBytes oldFile = recipe.build();
        WriteFileBytes(path, oldFile);
        const CWriterResult whole = writer.Put(path, recipe.lProperty, recipe.text);
        if (!whole.Succeeded() || whole.changes.empty()) {
            error = std::string("the uninterrupted ") + recipe.name + " failed:\n" + whole.output;
            return false;
        }
        const FuzzBytes newFile = ReadAllBytes(path);
        for (const CKillPoint& kill : SpreadPoints(whole.changes)) {
            WriteFileBytes(path, oldFile);
            const CWriterResult killed = writer.Put(path, recipe.lProperty, recipe.text, kill);
            if (!killed.Killed()) {
                error = std::string("the ") + recipe.name + " killed " + kill.Describe() + " was not ended:\n" +
                    killed.output;
                return false;
            }
            // Only a file that still carries its journal is a seed of this kind.
            FuzzBytes pending = ReadAllBytes(path);
            if (pending.size() <= newFile.size())
                continue;
            corpus.push_back({std::string("interrupted-") + recipe.name + "-" + (kill.bHalf ? "half-" : "after-") +
                    std::to_string(kill.ulAt),
                std::move(pending), oldFile, newFile});
        }
    }
    return true;
}
