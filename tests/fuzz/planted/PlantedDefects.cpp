#include "PlantedDefects.h"
#include "FuzzDll.h"
#include <cstring>
#include <memory>

namespace {

enum Defect : LONG { kNone, kTagOverread, kSlotOverread, kUseAfterFree };

struct DefectName {
    const char* name;
    Defect defect;
};

const DefectName kDefects[] = {
    {"tag-overread", kTagOverread},
    {"slot-overread", kSlotOverread},
    {"use-after-free", kUseAfterFree},
};

volatile LONG g_defect = kNone;

// What a planted read gives, kept so the read is not optimised away.
volatile BYTE g_seen = 0;

} // namespace

extern "C" BOOL WINAPI ZelFuzzPlantDefect(const char* name)
{
    for (const DefectName& d : kDefects) {
        if (std::strcmp(d.name, name) == 0) {
            InterlockedExchange(&g_defect, d.defect);
            return TRUE;
        }
    }
    return FALSE;
}

void ZelPlanted::FrameBody(const BYTE* pBody, unsigned long ulSize)
{
    const LONG defect = g_defect;
    if ((defect != kTagOverread && defect != kUseAfterFree) || ulSize == 0)
        return;
    // The body in a block of its own, as a reader that keeps frames has it.
    std::unique_ptr<BYTE[]> kept(new BYTE[ulSize]);
    std::memcpy(kept.get(), pBody, ulSize);
    // Through a volatile pointer, so the compiler cannot see the defect and
    // warn about it.
    BYTE* volatile pKept = kept.get();
    if (defect == kTagOverread && kept[0] == 2 && (ulSize - 1) % 2 == 1)
        g_seen = pKept[ulSize];
    if (defect == kUseAfterFree && kept[0] != 0 && kept[0] != 2) {
        kept.reset();
        g_seen = pKept[0];
    }
}

void ZelPlanted::JournalFound(CStorage& storage, const CWriteJournal& journal, CWriteJournal::State state)
{
    if (g_defect != kSlotOverread || state != CWriteJournal::kPending || journal.FirstChunkToMove() == 0)
        return;
    const DWORD kSize = CWriteJournal::kSlotHeaderSize;
    std::unique_ptr<BYTE[]> header(new BYTE[kSize]);
    const ULONGLONG ullSaved = journal.FirstChunkToMove() - 1;
    if (!storage.ReadAt(journal.SlotDataOffset(ullSaved) - kSize, header.get(), kSize))
        return;
    BYTE* volatile pHeader = header.get();
    g_seen = pHeader[kSize];
}
