// The harness's own promises: an input is made again exactly from its seed
// and index, and from its recipe (so a finding or a corpus input can be
// reproduced alone); and the write checks catch a rewrite that lost or moved
// data, or a refused write that changed the file.
#include "ExpectedValues.h"
#include "FuzzSession.h"
#include "InputRunner.h"
#include "Recipe.h"
#include "TestDir.h"
#include "WriteCheck.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

TEST(FuzzHarness, InputIsMadeAgainFromSeedAndIndex)
{
    CFuzzTarget target; // not loaded: making inputs needs no plug-in
    FuzzOptions options;
    options.seed = 77;
    CFuzzSession first(target, options, stdout), second(target, options, stdout);
    for (std::uint64_t index : {0ull, 1ull, 999ull, 123456789ull}) {
        const MadeInput a = first.Make(index), b = second.Make(index);
        EXPECT_EQ(a.input.file, b.input.file) << index;
        EXPECT_EQ(a.input.write.propertyId, b.input.write.propertyId) << index;
        EXPECT_EQ(a.input.write.kind, b.input.write.kind) << index;
        EXPECT_EQ(a.input.write.text, b.input.write.text) << index;
        EXPECT_EQ(a.input.probeId, b.input.probeId) << index;
        EXPECT_EQ(a.description + a.write, b.description + b.write) << index;
        EXPECT_TRUE(a.recipe == b.recipe) << index;
    }
    const MadeInput one = first.Make(1), two = first.Make(2);
    EXPECT_TRUE(one.input.file != two.input.file || one.description != two.description);
}

// What a corpus line stands for is made again from the line alone: the seed
// file, each step's mutations in turn, the last step's write.
TEST(FuzzHarness, InputIsMadeAgainFromItsRecipe)
{
    CFuzzTarget target;
    FuzzOptions options;
    CFuzzSession session(target, options, stdout);
    ASSERT_EQ(session.SeedError(), "");
    MadeInput made;
    std::string error;
    const Recipe recipe{"growth", {}};
    ASSERT_FALSE(session.MakeFromRecipe(recipe, made, error));
    EXPECT_NE(error.find("\"growth\""), std::string::npos) << error;
    // Three generations: each step mutates what the ones before made.
    std::string interrupted;
    for (const SeedFile& seed : session.Seeds()) {
        if (!seed.pendingNew.empty())
            interrupted = seed.name;
    }
    ASSERT_NE(interrupted, "");
    for (const std::string& seed : {std::string("utf16-texts"), interrupted}) {
        Recipe chain{seed, {}};
        for (std::uint64_t index : {3ull, 17ull, 4242ull}) {
            chain.steps.push_back(RunStep{5, index});
            MadeInput now;
            ASSERT_TRUE(session.MakeFromRecipe(chain, now, error)) << error;
            Recipe parsed;
            ASSERT_TRUE(ParseRecipe(RecipeText(chain), parsed, error)) << error;
            MadeInput again;
            ASSERT_TRUE(session.MakeFromRecipe(parsed, again, error)) << error;
            EXPECT_EQ(again.input.file, now.input.file) << RecipeText(chain);
            EXPECT_EQ(again.input.write.text, now.input.write.text) << RecipeText(chain);
            EXPECT_EQ(again.input.bJournalOnly, now.input.bJournalOnly) << RecipeText(chain);
            EXPECT_EQ(now.input.pending != nullptr, seed == interrupted) << RecipeText(chain);
        }
    }
}

TEST(FuzzHarness, RecipeLinesAreReadAsWritten)
{
    const struct {
        const char* line;
        bool bRecipe;
        const char* text; // as written back
    } cases[] = {
        {"utf16-texts 7:1234 7:98765", true, "utf16-texts 7:1234 7:98765"},
        {"  one-frame\t18446744073709551615:0 ", true, "one-frame 18446744073709551615:0"},
        {"no-data", true, "no-data"},
        {"no-data 7-1", false, ""},
        {"no-data 7:", false, ""},
        {"no-data :5", false, ""},
        {"no-data 7:x", false, ""},
        {"no-data 123456789012345678901:1", false, ""},
    };
    for (const auto& c : cases) {
        Recipe recipe;
        std::string error;
        EXPECT_EQ(ParseRecipe(c.line, recipe, error), c.bRecipe) << c.line;
        if (c.bRecipe)
            EXPECT_EQ(RecipeText(recipe), c.text) << c.line;
        else
            EXPECT_FALSE(error.empty()) << c.line;
    }
}

// The reader model takes every file the mutators make, down to a frame of
// its encoding byte alone that ends the file (found by the fuzz run: the
// harness's own bounds check stopped it).
TEST(FuzzHarness, ModelReadsAFrameThatEndsTheFile)
{
    const FuzzBytes file = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 11, 'T', 'I', 'T', '2', 0, 0, 0, 1, 0, 0, 2};
    const ExpectedTag tag = ExpectedTagOf(file);
    EXPECT_EQ(tag.outcome, ExpectedTag::kUnreadable) << tag.reason;
    EXPECT_FALSE(tag.bHasText[0]);
}

// A correct rewrite of a 100-byte tag: title "AB", data moved to 1024.
struct Rewrite {
    FuzzBytes before, after;
};

Rewrite GoodRewrite()
{
    CXsqBuilder b;
    b.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "old")).PadTagTo(100).PayloadPattern(500);
    Rewrite r;
    r.before = b.Build();
    // Size 07 76 is 1014, which with the ten header bytes makes 1024. The frame body has 7 bytes:
    // encoding 2, two big-endian units and a zero unit.
    r.after.assign({'I', 'D', '3', 4, 0, 0, 0, 0, 0x07, 0x76, 'T', 'I', 'T', '2', 0, 0, 0, 7, 0, 0, 2, 0, 'A', 0, 'B',
        0, 0});
    r.after.resize(1024, 0);
    // PadTagTo(100) puts the data of the old file at offset 100; behind the new tag it must follow
    // unchanged.
    r.after.insert(r.after.end(), r.before.begin() + 100, r.before.end());
    return r;
}

TEST(FuzzHarness, RewriteCheckPassesACorrectRewrite)
{
    const Rewrite r = GoodRewrite();
    EXPECT_TRUE(CheckRewrite(r.before, r.after, "TIT2", std::u16string(u"AB")).empty());
    // The file has no TPE1 frame, so expecting a text there must be reported, while std::nullopt,
    // meaning no such text, must pass.
    EXPECT_FALSE(CheckRewrite(r.before, r.after, "TPE1", std::u16string(u"AB")).empty());
    EXPECT_TRUE(CheckRewrite(r.before, r.after, "TPE1", std::nullopt).empty());
}

// One case spoils one thing. Where the function does nothing, the file stays correct and the
// expected title is the wrong part.
TEST(FuzzHarness, RewriteCheckCatchesWhatAWriteMustNotDo)
{
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*spoil)(Rewrite&);
        ExpectedText title;
    } cases[] = {
        {"a data byte changed", [](Rewrite& r) { r.after[1024 + 333] ^= 1; }, u"AB"},
        {"data one byte off", [](Rewrite& r) { r.after.insert(r.after.begin() + 1024, 0); }, u"AB"},
        {"last byte lost", [](Rewrite& r) { r.after.pop_back(); }, u"AB"},
        {"old tag left behind the new one", [](Rewrite& r) {
             // Puts the old 100-byte tag between the new tag and the data, which then start at
             // 1124 instead of 1024.
             r.after.insert(r.after.begin() + 1024, r.before.begin(), r.before.begin() + 100);
         },
            u"AB"},
        {"tag size field", [](Rewrite& r) { r.after[9] = 0x75; }, u"AB"},
        {"other title", [](Rewrite&) {}, u"AC"},
        {"title kept though removed", [](Rewrite&) {}, std::nullopt},
        {"no frame left", [](Rewrite& r) { std::fill(r.after.begin() + 10, r.after.begin() + 1024, 0); }, std::nullopt},
        {"padding not zero", [](Rewrite& r) { r.after[1000] = 1; }, u"AB"},
        {"frame of another kind", [](Rewrite& r) { r.after[13] = '3'; }, u"AB"},
    };
    for (const auto& c : cases) {
        // A fresh copy, so that one case's damage cannot make the next one pass.
        Rewrite r = GoodRewrite();
        c.spoil(r);
        EXPECT_FALSE(CheckRewrite(r.before, r.after, "TIT2", c.title).empty()) << c.what;
    }
}

TEST(FuzzHarness, RefusedWriteCheckCatchesAnyChange)
{
    const FuzzBytes before = GoodRewrite().before;
    // One copy differs in length and the other in a single bit at the same length, so a check that
    // compared only sizes would fail here.
    FuzzBytes longer = before, changed = before;
    longer.push_back(0);
    changed[5] ^= 0x80;
    // Without this a check that complained about everything would pass the test.
    EXPECT_TRUE(CheckUnchanged(before, before).empty());
    EXPECT_FALSE(CheckUnchanged(before, longer).empty());
    EXPECT_FALSE(CheckUnchanged(before, changed).empty());
}

// A write the plug-in refuses, rightly, because the file it would make ends
// with a journal an open would take for its own (one left alone, carried as
// data), is no finding; on the same file a write that makes another tag goes
// through. Found by a fuzz run, which then counted the refusal: a file with
// a pending write whose tag was changed since, written back to that write's
// own tag.
TEST(FuzzHarness, RefusalForACarriedJournalIsNoFinding)
{
    CFuzzTarget target;
    std::string error;
    ASSERT_TRUE(target.Load(CFuzzTarget::DefaultDllPath(), error)) << error;
    // The handler's write of the same text is refused alike.
    ASSERT_TRUE(target.LoadHandler(CFuzzTarget::HandlerDllPath(), error)) << error;
    FuzzOptions options;
    CFuzzSession session(target, options, stdout);
    ASSERT_EQ(session.SeedError(), "");
    // A growth killed once its tag was out: the new tag, the moved data, the journal.
    const SeedFile* killed = nullptr;
    for (const SeedFile& seed : session.Seeds()) {
        if (seed.name.rfind("interrupted-growth", 0) == 0 && seed.pendingNew.size() >= 1024 &&
            seed.bytes.size() > seed.pendingNew.size() &&
            std::equal(seed.pendingNew.begin(), seed.pendingNew.begin() + 1024, seed.bytes.begin()))
            killed = &seed;
    }
    ASSERT_NE(killed, nullptr) << "no growth seed killed after its tag went out";
    FuzzBytes changed = killed->bytes;
    // The first letter of the title that write put out, "Moved all the way",
    // in big-endian UTF-16 behind the frame's encoding byte.
    ASSERT_EQ(changed[22], 'M');
    changed[22] ^= 0x01;
    const struct {
        const char16_t* title;
        bool bWritten;
    } cases[] = {
        {u"Moved all the way", false},
        {u"Moved elsewhere", true},
    };
    CTestDir dir;
    for (const auto& c : cases) {
        FuzzInput input;
        input.file = changed;
        input.write.propertyId = zelProp_title;
        input.write.text = c.title;
        CInputRunner runner(target, dir.Path(), nullptr);
        for (const std::string& problem : runner.Run(input))
            ADD_FAILURE() << problem;
        EXPECT_EQ(runner.LastOutcome().bRewritten, c.bWritten) << (c.bWritten ? "not written" : "written");
    }
}

} // namespace
