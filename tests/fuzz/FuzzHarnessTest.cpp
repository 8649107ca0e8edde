// The harness's own promises: an input is made again exactly from its seed
// and index (so a finding can be reproduced alone), and the write checks
// catch a rewrite that lost or moved data, or a refused write that changed
// the file.
#include "FuzzSession.h"
#include "WriteCheck.h"
#include "XsqBuilder.h"
#include <gtest/gtest.h>

namespace {

// Two sessions with the same options each build their own corpus, so equal inputs show that
// nothing but the seed and the index goes into them.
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
        EXPECT_EQ(a.recipe, b.recipe) << index;
    }
    const MadeInput one = first.Make(1), two = first.Make(2);
    // Two indexes may pick the same seed file unchanged, so a difference in the recipe, which also
    // names the write and the probe, is enough.
    EXPECT_TRUE(one.input.file != two.input.file || one.recipe != two.recipe);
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

} // namespace
