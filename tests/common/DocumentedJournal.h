// Files with a pending tag write, built from the journal layouts that
// docs/reliability.md gives ("The journal" and "Journals of the previous
// layout") by the code of this file alone, with a CRC-32 of its own: they
// show that the documentation says enough to write a journal the plug-in
// takes for its own, and they stand for the journals of the previous
// layout, which the plug-in no longer writes.
#pragma once
#include <cstddef>
#include <vector>

namespace DocumentedJournal {

using Bytes = std::vector<unsigned char>;

// CRC-32 as documented: reflected, polynomial 0xEDB88320, register starting
// at all ones, complemented at the end; `crc` continues an earlier one.
unsigned long Crc32(const unsigned char* p, size_t n, unsigned long crc = 0);

// A tag write: the file before it, its tag's size, the tag it writes, the
// layout and (for the current one) the length of its chunks.
struct Write {
    Bytes oldFile;
    size_t oldTagSize = 0;
    Bytes newTag;
    unsigned version = 2;
    unsigned long chunkLength = 0x10000;
};

// How far it came before it was cut off.
struct Progress {
    size_t moved = 0;         // chunks at their destinations (their slots written before)
    bool nextInSlot = false;  // and the next chunk kept in its slot, not yet moved
    bool tagWritten = false;  // every chunk moved and the tag written
};

// The layout's numbers for a write.
size_t ChunkCount(const Write& w);
size_t SlotDataSize(const Write& w);
size_t NewSize(const Write& w);
size_t SlotOffset(const Write& w, unsigned position);
size_t RecordOffset(const Write& w);

// The file as the write leaves it when cut off at `progress`.
Bytes Pending(const Write& w, const Progress& progress);
// The file the write makes: the new tag, then everything behind the old one.
Bytes Finished(const Write& w);

// Sets the checksums of the record at the end of `file` (the sizes' and the
// whole record's) as a writer would, after a field was changed.
void ResealRecord(Bytes& file, unsigned version);
// Sets the checksum of the slot header at `at` as a writer would.
void ResealSlot(Bytes& file, size_t at, unsigned version);

} // namespace DocumentedJournal
