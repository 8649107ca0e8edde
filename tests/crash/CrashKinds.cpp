#include "CrashKinds.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"

namespace {

using B = CXsqBuilder;

B Texts()
{
    B b;
    b.AddTexts(u"Before the cut", u"The Old Artist", u"First Pressing");
    return b;
}

// 1.3 MiB behind the headers, moved in three whole chunks of 384 KiB and a
// short one: the move runs through both kinds of chunk, and a byte out of
// place shows in the pattern.
std::vector<unsigned char> Growth()
{
    return Texts().Padding(20).AudioHeader(0x01002422, 90000).PayloadPattern(20 * 0x10000 + 3000, 11).Build();
}

// Frames the writer drops fill the old tag to its end, so that every part of
// the tag differs between the two versions and a torn tag write shows.
std::vector<unsigned char> Rewrite()
{
    B b = Texts();
    for (unsigned i = 0; i < 6; ++i)
        b.AddFrame(B::TextFrame("TXXX", 0, B::PatternBytes(120, 20 + i)));
    return b.PadTagTo(1024).AudioHeader(0x01002422, 5000).PayloadPattern(70000, 12).Build();
}

} // namespace

const CCrashKind kCrashKinds[2] = {
    {"Growth", &Growth, zelProp_title, L"A title written while the host is killed", 8},
    {"Rewrite", &Rewrite, zelProp_artist, L"A New Artist", 2},
};
