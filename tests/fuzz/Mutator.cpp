/*
 * Damages a container file in small random steps, each drawn from a table of named operations.
 * Mutate works on the whole file: before each step LayoutOf reads the tag's end and the frame
 * offsets from the current bytes, and the chosen operation may aim at those places. MutateJournal
 * is told by its caller where the journal starts, and its operations work from there on, mostly
 * through JournalPlace. The random choices come from the CRng passed in, which is what lets a step
 * be made again from its seed and index.
 */
#include "Mutator.h"
#include "WriteJournal.h"
#include <algorithm>

namespace {

// Where the parts of a file lie, as far as its bytes say.
struct Layout {
    // 0 when the file is shorter than a tag header, otherwise at least 10, so tagEnd - 10 cannot
    // wrap once the file is known to hold 10 bytes.
    size_t tagEnd = 0;          // declared tag total size, within the file
    // Each header lies wholly inside the tag, so bytes 0 to 9 from an entry can be used without a
    // bounds check. The body behind it may still run past the end of the file.
    std::vector<size_t> frames; // offsets of frame headers inside the tag
};

Layout LayoutOf(const FuzzBytes& f)
{
    Layout l;
    l.tagEnd = std::min<size_t>(TagTotalSize(f), f.size());
    // Trusts the size each frame claims: size bytes 01 05 mean 133, so the next header is looked
    // for 143 bytes on. A zero id byte counts as padding and ends the walk. A step is at least 10
    // bytes, so a frame of size 0 cannot stall it.
    for (size_t pos = 10; pos + 10 <= l.tagEnd && f[pos] != 0 && l.frames.size() < 64;) {
        l.frames.push_back(pos);
        pos += 10 + f[pos + 6] * 128 + (f[pos + 7] & 0x7F);
    }
    return l;
}

const unsigned char kInterestingBytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x0A, 0x40, 0x7E, 0x7F, 0x80, 0x81,
    0xFE, 0xFF};
const unsigned long kInterestingWords[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
    0xFFFFFFFF, 0x01000000, 0x05002000, 0x00002000};
// The frame-id mutation copies four bytes from an entry, so an entry needs at least three
// characters: "TIT" supplies its terminating zero as the fourth.
const char* const kFrameIds[] = {"TIT2", "TPE1", "TALB", "TSRC", "TRCK", "COMM", "TIT", "tit2", "\x01XYZ", "T\0T2",
    "APIC"};
// Tag body sizes near the limits and near what a file holds.
const long kTagSizes[] = {0, 1, 2, 9, 10, 11, 100, 1013, 1014, 1015, 1023, 0x3FFF, 0x7F7F};
// Frame body sizes around the accepted 1 to 127.
const long kFrameSizes[] = {0, 1, 2, 3, 4, 62, 63, 64, 125, 126, 127, 128, 129, 255, 0x3FFF};

// Writes the high byte first and stops at the end of the file, so a position near or behind the
// end gives a partial write or none, and the file never gets longer.
void PutBig32(FuzzBytes& f, size_t at, unsigned long value)
{
    for (int i = 0; i < 4 && at + i < f.size(); ++i)
        f[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Stores a size the way the headers hold it, as a count of 128s and a remainder: 1014 becomes 07
// 76. The high byte is not held to 7 bits, so 0x7F7F becomes FE 7F, and from 32768 on it wraps.
// Callers clamp negative sizes to 0 first.
void PutSize(FuzzBytes& f, size_t at, long size, CRng& rng)
{
    if (at + 1 >= f.size())
        return;
    f[at] = static_cast<unsigned char>(size / 128);
    // The reader ignores bit 7 of the low byte: sometimes set it.
    f[at + 1] = static_cast<unsigned char>((size % 128) | (rng.OneIn(6) ? 0x80 : 0));
}

// Callers must check that the layout has frames: with none, Below(0) gives 0 and the index would
// be out of range.
size_t PickFrame(const Layout& l, CRng& rng)
{
    return l.frames[rng.Below(l.frames.size())];
}

// A position in the file, biased towards the boundaries of its parts.
size_t Boundary(const FuzzBytes& f, const Layout& l, CRng& rng)
{
    // The offsets 16 and 96 behind the tag bound the 80 bytes the secure-header mutation aims at.
    const size_t t = l.tagEnd;
    const size_t points[] = {0, 3, 6, 9, 10, 11, t ? t - 1 : 0, t, t + 1, t + 8, t + 15, t + 16, t + 17, t + 95, t + 96,
        t + 97, f.size() ? f.size() - 1 : 0};
    size_t at = rng.OneIn(3) ? rng.Below(f.size() + 1) : rng.Pick(points);
    if (rng.OneIn(4))
        at += rng.Below(5);
    // May equal the file size, which suits resize, insert and erase but is not a valid index.
    return std::min(at, f.size());
}

using Op = void (*)(FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>& corpus);

struct Mutation {
    const char* name;
    Op op;
};

// Pick chooses by position, so adding, removing or reordering entries, or changing how many
// numbers an operation draws, changes what a recorded seed and index produce. An operation that
// finds nothing to work on returns without a change, and its name still goes into the recipe.
const Mutation kMutations[] = {
    {"tag-bit", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.tagEnd)
             f[rng.Below(l.tagEnd)] ^= static_cast<unsigned char>(1u << rng.Below(8));
     }},
    {"tag-byte", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.tagEnd)
             f[rng.Below(l.tagEnd)] = rng.OneIn(2) ? rng.Pick(kInterestingBytes) : rng.Byte();
     }},
    {"tag-header", [](FuzzBytes& f, const Layout&, CRng& rng, const std::vector<SeedFile>&) {
         if (f.size() < 10)
             return;
         // Stays within bytes 0 to 7, leaving the size bytes 8 and 9 to tag-size.
         const size_t at = rng.Below(8);
         f[at] = rng.OneIn(3) ? rng.Byte() : rng.Pick(kInterestingBytes);
     }},
    {"tag-size", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (f.size() < 10)
             return;
         long size = rng.Pick(kTagSizes);
         // Half the time the size lands within 4 of the current one. A tag of 10 bytes could then
         // give -4, hence the clamp below.
         if (rng.OneIn(2))
             size = static_cast<long>(l.tagEnd) - 10 + static_cast<long>(rng.Below(9)) - 4;
         PutSize(f, 8, std::max(size, 0L), rng);
     }},
    {"frame-id", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.frames.empty())
             return;
         const size_t at = PickFrame(l, rng);
         const char* id = rng.Pick(kFrameIds);
         for (size_t i = 0; i < 4; ++i)
             f[at + i] = static_cast<unsigned char>(id[i]);
     }},
    {"frame-size", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.frames.empty())
             return;
         const size_t at = PickFrame(l, rng);
         const long size = f[at + 6] * 128 + (f[at + 7] & 0x7F);
         PutSize(f, at + 6, rng.OneIn(2) ? rng.Pick(kFrameSizes) : std::max(0L, size + static_cast<long>(rng.Below(7)) - 3), rng);
         if (rng.OneIn(4))
             f[at + 4 + rng.Below(2)] = rng.Byte();
     }},
    {"frame-flags", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (!l.frames.empty())
             f[PickFrame(l, rng) + 8 + rng.Below(2)] = rng.Pick(kInterestingBytes);
     }},
    {"frame-encoding", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.frames.empty())
             return;
         const size_t at = PickFrame(l, rng) + 10;
         const unsigned char encodings[] = {0, 1, 2, 3, 4, 0xFF};
         // The layout only vouches for the header, so the body's first byte may already be behind
         // the end of the file.
         if (at < f.size())
             f[at] = rng.Pick(encodings);
     }},
    {"frame-text", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.frames.empty())
             return;
         const size_t at = PickFrame(l, rng) + 11;
         // Reaches up to 127 bytes whatever size the frame declares, so with a short frame the
         // changes can fall into what follows it.
         const size_t end = std::min(f.size(), at + 127);
         const size_t count = 1 + rng.Below(8);
         for (size_t i = 0; i < count && at < end; ++i)
             f[at + rng.Below(end - at)] = rng.OneIn(3) ? 0 : rng.Byte();
     }},
    {"audio-header", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         const unsigned long codecs[] = {0, 0x01000000, 0x02000000, 0x05000000, 0xFF000000};
         const unsigned long sampling[] = {0x2000, 0x1000, 0x7000, 0};
         const unsigned long fields[] = {0x18, 0x26, 0x30, 0x22, 0x2E, 0xB9, 0x400, 0x200, 0xE00, 0x30000, 0x1FF};
         // Two field picks are merged with OR, so they may overlap or coincide.
         unsigned long word0 = rng.Pick(codecs) | rng.Pick(sampling) | rng.Pick(fields) | rng.Pick(fields);
         if (rng.OneIn(5))
             word0 = static_cast<unsigned long>(rng.Next());
         if (rng.OneIn(2))
             PutBig32(f, l.tagEnd, word0);
         else
             PutBig32(f, l.tagEnd + 4, rng.OneIn(2) ? rng.Pick(kInterestingWords) : static_cast<unsigned long>(rng.Next()));
     }},
    {"secure-header", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         const size_t from = l.tagEnd + 16;
         // Positions behind the end collapse onto the last byte, so a file cut inside this block
         // is still changed.
         for (size_t i = 0, n = 1 + rng.Below(20); i < n && from < f.size(); ++i)
             f[std::min(f.size() - 1, from + rng.Below(80))] = rng.Byte();
     }},
    {"word", [](FuzzBytes& f, const Layout&, CRng& rng, const std::vector<SeedFile>&) {
         if (f.size() >= 4)
             PutBig32(f, rng.Below(f.size() - 3), rng.Pick(kInterestingWords));
     }},
    {"truncate", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         f.resize(Boundary(f, l, rng));
     }},
    {"append", [](FuzzBytes& f, const Layout&, CRng& rng, const std::vector<SeedFile>&) {
         const size_t count = rng.OneIn(8) ? rng.Below(70000) : 1 + rng.Below(200);
         for (size_t i = 0; i < count; ++i)
             f.push_back(rng.OneIn(2) ? 0 : rng.Byte());
     }},
    {"insert", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         const size_t at = Boundary(f, l, rng);
         FuzzBytes bytes(1 + rng.Below(rng.OneIn(4) ? 600 : 20));
         for (unsigned char& b : bytes)
             b = rng.OneIn(2) ? 0 : rng.Byte();
         f.insert(f.begin() + at, bytes.begin(), bytes.end());
         // Growing the tag with its declared size keeps the headers found.
         if (at < l.tagEnd && f.size() >= 10 && rng.OneIn(2))
             PutSize(f, 8, static_cast<long>(l.tagEnd - 10 + bytes.size()), rng);
     }},
    {"remove", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         const size_t at = Boundary(f, l, rng);
         const size_t count = std::min(f.size() - at, 1 + rng.Below(rng.OneIn(4) ? 300 : 16));
         f.erase(f.begin() + at, f.begin() + at + count);
         // The size check is repeated because the erase may have taken header bytes. The removed
         // count is capped at the body size so the result cannot go below 0: 16 bytes out of a
         // 1024-byte tag leave 998.
         if (at < l.tagEnd && f.size() >= 10 && rng.OneIn(2))
             PutSize(f, 8, static_cast<long>(l.tagEnd - 10) - static_cast<long>(std::min(count, l.tagEnd - 10)), rng);
     }},
    {"copy-frame", [](FuzzBytes& f, const Layout& l, CRng& rng, const std::vector<SeedFile>&) {
         if (l.frames.empty())
             return;
         const size_t at = PickFrame(l, rng);
         const size_t end = std::min(f.size(), at + 10 + f[at + 6] * 128 + (f[at + 7] & 0x7F));
         // Copied out first, because inserting a range of a vector into itself is not allowed.
         const FuzzBytes frame(f.begin() + at, f.begin() + end);
         f.insert(f.begin() + end, frame.begin(), frame.end());
         // In the other two thirds the declared size stays, so the tag's old last bytes are pushed
         // behind its declared end.
         if (rng.OneIn(3))
             PutSize(f, 8, static_cast<long>(l.tagEnd - 10 + frame.size()), rng);
     }},
    {"splice", [](FuzzBytes& f, const Layout&, CRng& rng, const std::vector<SeedFile>& corpus) {
         // Needs a corpus with at least one seed.
         const FuzzBytes& other = corpus[rng.Below(corpus.size())].bytes;
         if (other.empty() || f.empty())
             return;
         // Both files use the same offset, so a piece lands where it stood in its own file, and
         // the length stays as it was.
         const size_t at = rng.Below(std::min(f.size(), other.size()));
         const size_t count = std::min({1 + rng.Below(200), f.size() - at, other.size() - at});
         std::copy(other.begin() + at, other.begin() + at + count, f.begin() + at);
     }},
};

unsigned long Little32(const FuzzBytes& f, size_t at)
{
    // The caller makes sure four bytes are there. The top byte is widened before its shift because
    // a value such as 0x80 << 24 does not fit an int.
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<unsigned long>(f[at + 3]) << 24;
}

// Where the second slot's header stands: behind the first slot, as long as
// the record's chunk length (or all that moves, when that is less). The
// record may be damaged already; the place stays inside the journal.
size_t SecondSlotAt(const FuzzBytes& f, size_t at)
{
    if (f.size() < at + CWriteJournal::kRecordSize)
        return at;
    const size_t record = f.size() - CWriteJournal::kRecordSize;
    const unsigned long tag = Little32(f, record + 12), old = Little32(f, record + 16);
    const unsigned long chunk = Little32(f, record + 8) == 1 ? 0x10000 : Little32(f, record + 36);
    // With tag 100 and old 5100, 5000 bytes move; a chunk of 0x10000 is larger, so the slot is
    // 5000 long. A damaged record with old not above tag gives 0 instead of a wrapped difference.
    const size_t slot = std::min<size_t>(chunk, old > tag ? old - tag : 0);
    return std::min<size_t>(at + CWriteJournal::kSlotHeaderSize + slot, record);
}

// A place in the journal, biased towards its record (the file's last bytes
// while a write is pending) and the headers of its two slots (with each
// slot's checksums of its chunk and of the chunk before).
size_t JournalPlace(const FuzzBytes& f, size_t at, CRng& rng)
{
    // Requires at < f.size(). The result then lies from `at` up to the last byte, so callers may
    // index with it directly.
    const size_t length = f.size() - at;
    const size_t record = std::min<size_t>(length, CWriteJournal::kRecordSize);
    // Half the picks go to the record, a quarter to a slot header and a quarter anywhere in the
    // journal.
    switch (rng.Below(4)) {
    case 0:
    case 1:
        return f.size() - record + rng.Below(record);
    case 2: {
        const size_t header = rng.OneIn(2) ? at : SecondSlotAt(f, at);
        return std::min(header + rng.Below(CWriteJournal::kSlotHeaderSize), f.size() - 1);
    }
    default:
        return at + rng.Below(length);
    }
}

void PutLittle32(FuzzBytes& f, size_t at, unsigned long value)
{
    for (int i = 0; i < 4 && at + i < f.size(); ++i)
        f[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

using JournalOp = void (*)(FuzzBytes& f, size_t at, CRng& rng);

struct JournalMutation {
    const char* name;
    JournalOp op;
};

const JournalMutation kJournalMutations[] = {
    {"journal-bit", [](FuzzBytes& f, size_t at, CRng& rng) {
         f[JournalPlace(f, at, rng)] ^= static_cast<unsigned char>(1u << rng.Below(8));
     }},
    {"journal-byte", [](FuzzBytes& f, size_t at, CRng& rng) {
         f[JournalPlace(f, at, rng)] = rng.OneIn(2) ? rng.Pick(kInterestingBytes) : rng.Byte();
     }},
    // Sizes and offsets: the file's own, just beside them, and past its end.
    {"journal-size", [](FuzzBytes& f, size_t at, CRng& rng) {
         const unsigned long sizes[] = {0, 1, static_cast<unsigned long>(at), static_cast<unsigned long>(at - 1),
             static_cast<unsigned long>(f.size()), static_cast<unsigned long>(f.size() + 1), 1024, 1023, 0x10000,
             0x20000, 0x400000, 0x7FFFFFFF, 0xFFFFFFFF};
         // Rounds down to a multiple of 4 in the file, which can fall in front of the journal:
         // 1031 becomes 1028 when the journal starts at 1030. The max below brings it back to
         // 1030.
         const size_t place = JournalPlace(f, at, rng) & ~static_cast<size_t>(3);
         // The offset runs from -4 to 4 in unsigned arithmetic, so 0 may wrap to a value near the
         // maximum.
         const unsigned long value = rng.Pick(sizes) + (rng.OneIn(3) ? static_cast<unsigned long>(rng.Below(9)) - 4 : 0);
         if (rng.OneIn(4))
             PutBig32(f, std::max(place, at), value);
         else
             PutLittle32(f, std::max(place, at), value);
     }},
    // Torn: the file ends inside its journal.
    {"journal-cut", [](FuzzBytes& f, size_t at, CRng& rng) { f.resize(JournalPlace(f, at, rng)); }},
    // Appended to since the write was cut off.
    {"journal-append", [](FuzzBytes& f, size_t, CRng& rng) {
         for (size_t i = 0, n = 1 + rng.Below(rng.OneIn(4) ? 2000 : 16); i < n; ++i)
             f.push_back(rng.OneIn(2) ? 0 : rng.Byte());
     }},
    {"journal-remove", [](FuzzBytes& f, size_t at, CRng& rng) {
         const size_t from = JournalPlace(f, at, rng);
         f.erase(f.begin() + from, f.begin() + std::min(f.size(), from + 1 + rng.Below(8)));
     }},
    {"journal-insert", [](FuzzBytes& f, size_t at, CRng& rng) {
         // One random byte, repeated 1 to 8 times.
         f.insert(f.begin() + JournalPlace(f, at, rng), 1 + rng.Below(8), rng.Byte());
     }},
};

} // namespace

void CMutator::MutateJournal(FuzzBytes& file, size_t journalAt, CRng& rng, int steps, std::string& recipe) const
{
    // The length is tested before each step because a cut or removal can take the whole journal,
    // and JournalPlace needs at least one byte behind journalAt.
    for (int i = 0; i < steps && journalAt < file.size(); ++i) {
        const JournalMutation& m = rng.Pick(kJournalMutations);
        m.op(file, journalAt, rng);
        recipe += recipe.empty() ? "" : " ";
        recipe += m.name;
    }
}

void CMutator::Mutate(FuzzBytes& file, CRng& rng, int steps, std::string& recipe) const
{
    for (int i = 0; i < steps; ++i) {
        const Mutation& m = rng.Pick(kMutations);
        // The layout is built anew for each step, since the one before may have moved frames or
        // changed the declared size. Operations must cope with an empty file, which truncate can
        // leave behind.
        m.op(file, LayoutOf(file), rng, m_corpus);
        if (file.size() > kMaxInputSize)
            file.resize(kMaxInputSize);
        recipe += recipe.empty() ? "" : " ";
        recipe += m.name;
    }
}
