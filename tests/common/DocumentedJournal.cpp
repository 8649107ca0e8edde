#include "DocumentedJournal.h"
#include <algorithm>
#include <cstring>

namespace DocumentedJournal {

namespace {

const size_t kTag = 1024;
const size_t kRecord = 2116;
const size_t kSlotHeader = 32;
const size_t kSmallestChunk = 65536;
const size_t kPage = 4096;

void Put32(unsigned char* p, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put64(unsigned char* p, unsigned long long v)
{
    Put32(p, static_cast<unsigned long>(v));
    Put32(p + 4, static_cast<unsigned long>(v >> 32));
}

void ResealRecordAt(Bytes& file, size_t at, unsigned version)
{
    const size_t sizesCrcAt = version == 1 ? 36 : 40;
    Put32(&file[at + sizesCrcAt], Crc32(&file[at], sizesCrcAt));
    Put32(&file[at + 2112], Crc32(&file[at], 2112));
}

bool HasSlots(const Write& w)
{
    return w.oldTagSize < kTag && w.oldFile.size() > w.oldTagSize;
}

size_t MoveLength(const Write& w)
{
    return w.oldFile.size() - w.oldTagSize;
}

size_t Distance(const Write& w)
{
    return kTag - w.oldTagSize;
}

size_t ChunkLength(const Write& w)
{
    return w.version == 1 ? kSmallestChunk : w.chunkLength;
}

struct Chunk {
    size_t source, length;
};

// Chunk k: the chunk length's worth of bytes (or what is left) before the
// k chunks already taken from the far end.
Chunk ChunkAt(const Write& w, size_t k)
{
    const size_t done = k * ChunkLength(w);
    const size_t length = std::min(ChunkLength(w), MoveLength(w) - done);
    return {w.oldTagSize + MoveLength(w) - done - length, length};
}

// The record as the layout of `w.version` has it.
Bytes Record(const Write& w)
{
    Bytes r(kRecord, 0);
    const unsigned char magic[8] = {'X', 'S', 'Q', 'J', 'R', 'N', 'L', 0x1A};
    std::memcpy(r.data(), magic, 8);
    Put32(&r[8], w.version);
    Put32(&r[12], static_cast<unsigned long>(w.oldTagSize));
    Put64(&r[16], w.oldFile.size());
    Put64(&r[24], NewSize(w));
    Bytes head(w.oldFile.begin(), w.oldFile.begin() + std::min(kTag, w.oldFile.size()));
    Put32(&r[32], Crc32(head.data(), head.size()));
    if (w.version == 2) {
        Put32(&r[36], static_cast<unsigned long>(ChunkLength(w)));
        if (HasSlots(w)) {
            const Chunk first = ChunkAt(w, 0);
            Put32(&r[44], Crc32(&w.oldFile[first.source], first.length));
        }
    }
    std::copy(w.newTag.begin(), w.newTag.end(), r.begin() + 64);
    std::copy(head.begin(), head.end(), r.begin() + 64 + kTag);
    ResealRecordAt(r, 0, w.version);
    return r;
}

void WriteSlot(const Write& w, Bytes& file, size_t k)
{
    const Chunk chunk = ChunkAt(w, k);
    const size_t at = SlotOffset(w, static_cast<unsigned>(k % 2));
    unsigned char* h = &file[at];
    std::memset(h, 0, kSlotHeader);
    std::memcpy(h, "XSQS", 4);
    Put32(h + 4, static_cast<unsigned long>(k));
    Put64(h + 8, chunk.source + Distance(w));
    Put32(h + 16, static_cast<unsigned long>(chunk.length));
    if (w.version == 2) {
        Put32(h + 20, Crc32(&w.oldFile[chunk.source], chunk.length));
        if (k > 0) {
            const Chunk previous = ChunkAt(w, k - 1);
            Put32(h + 24, Crc32(&w.oldFile[previous.source], previous.length));
        }
    }
    std::copy(w.oldFile.begin() + chunk.source, w.oldFile.begin() + chunk.source + chunk.length, file.begin() + at + kSlotHeader);
    ResealSlot(file, at, w.version);
}

} // namespace

unsigned long Crc32(const unsigned char* p, size_t n, unsigned long crc)
{
    unsigned long c = ~crc & 0xFFFFFFFFul;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
    }
    return ~c & 0xFFFFFFFFul;
}

size_t ChunkCount(const Write& w)
{
    return HasSlots(w) ? (MoveLength(w) + ChunkLength(w) - 1) / ChunkLength(w) : 0;
}

size_t SlotDataSize(const Write& w)
{
    return HasSlots(w) ? std::min(ChunkLength(w), MoveLength(w)) : 0;
}

size_t NewSize(const Write& w)
{
    return w.oldFile.size() + Distance(w);
}

size_t SlotOffset(const Write& w, unsigned position)
{
    return NewSize(w) + position * (kSlotHeader + SlotDataSize(w));
}

size_t RecordOffset(const Write& w)
{
    const size_t end = NewSize(w) + (HasSlots(w) ? 2 * (kSlotHeader + SlotDataSize(w)) : 0);
    return w.version == 1 ? end : (end + kPage - 1) / kPage * kPage;
}

Bytes Pending(const Write& w, const Progress& progress)
{
    Bytes file = w.oldFile;
    const size_t recordAt = RecordOffset(w);
    file.resize(recordAt, 0);
    const Bytes record = Record(w);
    file.insert(file.end(), record.begin(), record.end());
    for (size_t k = 0; k < progress.moved; ++k) {
        WriteSlot(w, file, k);
        const Chunk chunk = ChunkAt(w, k);
        std::copy(w.oldFile.begin() + chunk.source, w.oldFile.begin() + chunk.source + chunk.length,
            file.begin() + chunk.source + Distance(w));
    }
    if (progress.nextInSlot)
        WriteSlot(w, file, progress.moved);
    if (progress.tagWritten)
        std::copy(w.newTag.begin(), w.newTag.end(), file.begin());
    return file;
}

Bytes Finished(const Write& w)
{
    Bytes file = w.newTag;
    file.insert(file.end(), w.oldFile.begin() + w.oldTagSize, w.oldFile.end());
    return file;
}

void ResealRecord(Bytes& file, unsigned version)
{
    ResealRecordAt(file, file.size() - kRecord, version);
}

void ResealSlot(Bytes& file, size_t at, unsigned version)
{
    // The slot's checksum: the record's CRC as its four bytes stand in the
    // file, then the header up to the checksum's own place.
    const size_t crcAt = version == 1 ? 24 : 28;
    unsigned long crc = Crc32(&file[file.size() - 4], 4);
    crc = Crc32(&file[at], crcAt, crc);
    Put32(&file[at + crcAt], crc);
}

} // namespace DocumentedJournal
