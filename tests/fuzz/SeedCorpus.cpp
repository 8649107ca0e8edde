/*
 * Makes the starting inputs from a static table that pairs a name with a function assembling one
 * file through CXsqBuilder. BuildSeedCorpus walks the table in order, runs each function and keeps
 * the built bytes under its name. The functions run only then, so static initialization builds no
 * file and every call makes the bytes anew. The pending members stay empty here; WriteCorpus
 * passes the corpus on to AddInterruptedSeeds afterwards.
 */
#include "SeedCorpus.h"
#include "XsqBuilder.h"
#include <functional>

namespace {

using B = CXsqBuilder;

B Texts()
{
    B b;
    b.AddTexts(u"Morning Tide", u"The Harbour Lights", u"Coastal").Padding(40);
    return b;
}

B::Frame Unterminated(const std::string& id, unsigned char encoding, size_t length)
{
    // The length counts text bytes alone. The encoding byte comes on top, so 126 gives a frame
    // body of 127, the most that the lowest 7-bit size byte can hold.
    return B::TextFrame(id, encoding, B::PatternBytes(length, 7), false);
}

struct SeedRecipe {
    // WriteCorpus makes a file name of this by widening each char, so it must be plain ASCII,
    // valid in a path and unique, or one seed overwrites another.
    const char* name;
    std::function<B()> make;
};

const SeedRecipe kSeeds[] = {
    {"utf16-texts", [] { return Texts().AudioHeader(0x01002422, 10000).PayloadPattern(300); }},
    {"ansi-texts",
        [] {
            B b;
            b.AddFrame(B::AnsiFrame("TIT2", "Hello")).AddFrame(B::AnsiFrame("TPE1", "Caf\xe9")).AddFrame(B::AnsiFrame("TALB", "Album"));
            return b.Padding(20).AudioHeader(0x00032030, 500).PayloadPattern(200);
        }},
    {"empty-tag", [] { return B().AudioHeader(0x00002018, 44).PayloadPattern(64); }},
    {"tag-1024", [] { return Texts().PadTagTo(1024).AudioHeader(0x01002A2E, 2000).PayloadPattern(500); }},
    {"skipped-frames",
        [] {
            // Three other frames stand between the two kept ones, so a reader reaches TALB only by
            // stepping over each of them by its size.
            B b;
            b.AddFrame(B::AnsiFrame("TIT2", "Kept"))
                .AddFrame(B::AnsiFrame("COMM", "a comment"))
                .AddFrame(B::AnsiFrame("TSRC", "ISRC0000001"))
                .AddFrame(B::AnsiFrame("TRCK", "3/12"))
                .AddFrame(B::Utf16Frame("TALB", u"Also kept"));
            return b.Padding(10).AudioHeader(0x01002422, 3).PayloadPattern(100);
        }},
    {"longest-frames",
        [] {
            // TALB gets 125 bytes, an odd count: 62 UTF-16 units and one byte left over.
            B b;
            b.AddFrame(Unterminated("TIT2", 0, 126)).AddFrame(Unterminated("TPE1", 2, 126)).AddFrame(B::TextFrame("TALB", 2, B::PatternBytes(125, 3), false));
            return b.AudioHeader(0x010024B9, 77).PayloadPattern(50);
        }},
    {"one-frame", [] { return Texts().AudioHeader(0x01002422, 1).PayloadPattern(20); }},
    {"stereo-256k", [] { return Texts().AudioHeader(0x010022B9, 123456).PayloadPattern(20); }},
    {"codec0-105k", [] { return Texts().AudioHeader(0x00002026, 44).PayloadPattern(20); }},
    {"sampling-1000", [] { return Texts().AudioHeader(0x01001422, 10).PayloadPattern(20); }},
    {"codec-5", [] { return Texts().AudioHeader(0x05002000, 10).PayloadPattern(20); }},
    {"pcm-beyond-32-bits", [] { return Texts().AudioHeader(0x00002030, 0xFFFFFFFF).PayloadPattern(20); }},
    // More than two move chunks behind the tag.
    {"large-data", [] { return Texts().AudioHeader(0x01002422, 60000).PayloadPattern(140000, 5); }},
    {"no-data", [] { return Texts().AudioHeader(0x01002422, 0); }},
    {"frame-past-tag",
        [] {
            // A declared body of 4 bytes ends inside the frame's own 10-byte header, well before
            // its text.
            B b;
            b.AddFrame(B::Utf16Frame("TIT2", u"Runs over the end")).DeclaredTagSize(4);
            return b.AudioHeader(0x01002422, 10).PayloadPattern(40);
        }},
    {"two-titles",
        [] {
            B b;
            b.AddFrame(B::AnsiFrame("TIT2", "First")).AddFrame(B::Utf16Frame("TIT2", u"Second"));
            return b.AudioHeader(0x01002422, 10).PayloadPattern(40);
        }},
    {"empty-texts",
        [] {
            B b;
            b.AddFrame(B::Utf16Frame("TIT2", u"")).AddFrame(B::AnsiFrame("TPE1", "")).AddFrame(B::TextFrame("TALB", 2, {}, false));
            return b.Padding(8).AudioHeader(0x01002422, 10).PayloadPattern(40);
        }},
    {"odd-utf16",
        [] {
            // In big-endian order 00 41 and 00 42 are "A" and "B"; the last byte, 43, is half a
            // unit.
            B b;
            b.AddFrame(B::TextFrame("TIT2", 2, {0x00, 0x41, 0x00, 0x42, 0x43}, false));
            return b.AudioHeader(0x01002422, 10).PayloadPattern(40);
        }},
    {"bytes-after-padding",
        [] { return Texts().Padding(30).AddRawTagBytes({'T', 'I', 'T', '2', 9, 9}).AudioHeader(0x01002422, 9); }},
    {"size-high-bytes",
        [] {
            // The upper size bytes of both the frame and the tag are non-zero here. TagTotalSize
            // adds up only the lower two, so a reader that used all four would see a far larger
            // tag.
            B::Frame f = B::Utf16Frame("TPE1", u"High");
            f.sizeHigh[0] = 0x12;
            f.sizeHigh[1] = 0x34;
            B b;
            b.TagSizeHigh(0x55, 0x66).AddFrame(f);
            return b.AudioHeader(0x01002422, 10).PayloadPattern(40);
        }},
    // Just outside the format: the mutators walk back in from here.
    {"version-2.3", [] { return Texts().Version(3, 0).AudioHeader(0x01002422, 10).PayloadPattern(40); }},
    {"tag-flags", [] { return Texts().TagFlags(0x40).AudioHeader(0x01002422, 10); }},
    {"not-id3", [] { return Texts().Identifier("ID2").AudioHeader(0x01002422, 10); }},
    {"headers-cut", [] { return Texts().AudioHeaderBytes({0x01, 0x00, 0x24, 0x22, 0, 0, 0, 10}).SecureHeaderBytes({1}); }},
    {"nine-bytes", [] { return B().RawTag({'I', 'D', '3', 4, 0, 0, 0, 0, 0}).TagOnly(); }},
};

} // namespace

std::vector<SeedFile> BuildSeedCorpus()
{
    std::vector<SeedFile> corpus;
    for (const SeedRecipe& seed : kSeeds)
        corpus.push_back({seed.name, seed.make().Build(), {}, {}});
    return corpus;
}
