// The guard-page heap of the fuzz builds: every operator new and delete of
// the module comes here. Each block is a reservation of its own whose last
// page is never committed, and the block ends exactly where that page
// begins, so a read or write one byte past it faults at once. A freed block
// is decommitted (any touch faults) and its address range kept out of reuse
// in a quarantine of the most recent frees, so a use after free faults too.
//
// Alignment: a block starts at its guard page minus its size, which aligns
// it to the largest power of two dividing the size. An object or array of a
// type always has a size that is a multiple of the type's alignment, so
// typed allocations come out aligned as they must, with no slack before the
// guard; only a raw byte buffer of odd size gets less than the C runtime's
// 8 or 16 bytes, which x86 code reads and writes all the same. The aligned
// forms of new round the start down to the alignment asked for, leaving at
// most that many bytes minus one of slack (none for a size that is a
// multiple of it).
//
// Not part of the plug-in: it is linked into the fuzz variants only.
#include "FuzzDll.h"
#include <malloc.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const size_t kPage = 0x1000;
// Reservations are made in 64 KiB steps; the quarantine counts them so.
const size_t kGranule = 0x10000;
const size_t kQuarantineBlocks = 2048;
const size_t kQuarantineBytes = 192u << 20;

// Kinds of allocation; delete must name the kind new made.
const DWORD kArray = 1;
const DWORD kAligned = 2;
const DWORD kLiveMagic = 0x4B4C4247; // "GBLK"

// At the start of each block's reservation, in front of the block.
struct Record {
    DWORD magic;
    DWORD kind;
    BYTE* user;
    size_t size;
};

struct Quarantined {
    BYTE* base;
    BYTE* user;
    size_t size;
    size_t reserved;
    unsigned long long serial;
};

enum Mode : LONG { kUndecided, kGuard, kPlain };
volatile LONG g_mode = kUndecided;

SRWLOCK g_lock = SRWLOCK_INIT;
Quarantined g_quarantine[kQuarantineBlocks];
size_t g_oldest = 0, g_count = 0, g_quarantinedBytes = 0;
unsigned long long g_frees = 0;
char g_misuse[320];

size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

LONG CurrentMode()
{
    LONG mode = g_mode;
    if (mode != kUndecided)
        return mode;
    char value[16] = {};
    const DWORD n = GetEnvironmentVariableA(ZEL_FUZZ_HEAP_VARIABLE, value, sizeof value);
    mode = n > 0 && n < sizeof value && std::strcmp(value, "plain") == 0 ? kPlain : kGuard;
    InterlockedCompareExchange(&g_mode, mode, kUndecided);
    return g_mode;
}

// Lets go of every quarantined block, when address space runs short.
void ReleaseQuarantine()
{
    AcquireSRWLockExclusive(&g_lock);
    for (; g_count > 0; --g_count) {
        VirtualFree(g_quarantine[g_oldest].base, 0, MEM_RELEASE);
        g_oldest = (g_oldest + 1) % kQuarantineBlocks;
    }
    g_quarantinedBytes = 0;
    ReleaseSRWLockExclusive(&g_lock);
}

BYTE* Reserve(size_t data)
{
    BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, data + kPage, MEM_RESERVE, PAGE_NOACCESS));
    if (!base)
        return nullptr;
    if (!VirtualAlloc(base, data, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    return base;
}

void* Allocate(size_t size, size_t align, DWORD kind) noexcept
{
    if (CurrentMode() == kPlain)
        return kind & kAligned ? _aligned_malloc(size ? size : 1, align) : std::malloc(size ? size : 1);
    if (size > SIZE_MAX / 2 || align > SIZE_MAX / 4)
        return nullptr;
    const size_t slack = align > 1 ? align - 1 : 0;
    const size_t data = RoundUp(sizeof(Record) + slack + size, kPage);
    BYTE* base = Reserve(data);
    if (!base) {
        ReleaseQuarantine();
        base = Reserve(data);
        if (!base)
            return nullptr;
    }
    BYTE* user = base + data - size;
    if (align > 1)
        user = reinterpret_cast<BYTE*>(reinterpret_cast<uintptr_t>(user) & ~(static_cast<uintptr_t>(align) - 1));
    Record* record = reinterpret_cast<Record*>(base);
    record->magic = kLiveMagic;
    record->kind = kind;
    record->user = user;
    record->size = size;
    return user;
}

void* AllocateOrThrow(size_t size, size_t align, DWORD kind)
{
    void* p = Allocate(size, align, kind);
    if (!p)
        throw std::bad_alloc();
    return p;
}

const Quarantined* FindQuarantined(const BYTE* base)
{
    // Read without the lock: this also runs in an exception filter.
    for (size_t i = 0; i < g_count; ++i) {
        const Quarantined& q = g_quarantine[(g_oldest + i) % kQuarantineBlocks];
        if (q.base == base)
            return &q;
    }
    return nullptr;
}

const Record* LiveRecordAt(const BYTE* base)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(base, &info, sizeof info) || info.State != MEM_COMMIT)
        return nullptr;
    const Record* record = reinterpret_cast<const Record*>(base);
    return record->magic == kLiveMagic ? record : nullptr;
}

// Where `at` lies with respect to a block of `size` bytes at `user`.
void Place(const BYTE* at, const BYTE* user, size_t size, char* text, size_t room)
{
    if (at >= user + size) {
        const unsigned long past = static_cast<unsigned long>(at - (user + size) + 1);
        std::snprintf(text, room, "%lu byte%s past the end of a %lu-byte block", past, past == 1 ? "" : "s",
            static_cast<unsigned long>(size));
    } else if (at < user) {
        const unsigned long before = static_cast<unsigned long>(user - at);
        std::snprintf(text, room, "%lu byte%s before the start of a %lu-byte block", before, before == 1 ? "" : "s",
            static_cast<unsigned long>(size));
    }
    else
        std::snprintf(text, room, "at byte %lu of a %lu-byte block", static_cast<unsigned long>(at - user),
            static_cast<unsigned long>(size));
}

void Describe(const void* address, char* text, size_t room)
{
    text[0] = 0;
    if (CurrentMode() != kGuard || room == 0)
        return;
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info) || info.State == MEM_FREE)
        return;
    const BYTE* at = static_cast<const BYTE*>(address);
    const BYTE* base = static_cast<const BYTE*>(info.AllocationBase);
    char place[160];
    if (const Record* record = LiveRecordAt(base)) {
        Place(at, record->user, record->size, place, sizeof place);
        std::snprintf(text, room, "guard heap: %s", place);
    } else if (const Quarantined* q = FindQuarantined(base)) {
        Place(at, q->user, q->size, place, sizeof place);
        std::snprintf(text, room, "guard heap: %s already freed (a use after free; %llu more freed since)", place,
            g_frees - q->serial);
    }
}

[[noreturn]] void Misuse(const char* what, const void* p)
{
    char place[200];
    Describe(p, place, sizeof place);
    std::snprintf(g_misuse, sizeof g_misuse, "%s (%p%s%s)", what, p, place[0] ? ": " : "", place);
    const ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(g_misuse);
    RaiseException(kGuardHeapMisuse, EXCEPTION_NONCONTINUABLE, 1, &argument);
    std::abort();
}

const size_t kAnySize = SIZE_MAX;

void Release(void* p, DWORD kind, size_t size) noexcept
{
    if (!p)
        return;
    if (CurrentMode() == kPlain) {
        if (kind & kAligned)
            _aligned_free(p);
        else
            std::free(p);
        return;
    }
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(p, &info, sizeof info) || info.State == MEM_FREE)
        Misuse("guard heap: delete of memory it never handed out", p);
    // A block of 0 bytes starts on its guard page: the record says whose it is.
    BYTE* base = static_cast<BYTE*>(info.AllocationBase);
    Record* record = const_cast<Record*>(LiveRecordAt(base));
    if (!record)
        Misuse(FindQuarantined(base) ? "guard heap: a block deleted twice" :
                                       "guard heap: delete of memory it never handed out",
            p);
    if (record->user != p)
        Misuse("guard heap: delete of an address that is not the start of one of its blocks", p);
    if (record->kind != kind)
        Misuse((record->kind & kArray) != (kind & kArray) ? "guard heap: delete and delete[] mixed up" :
                                                             "guard heap: aligned and plain delete mixed up",
            p);
    if (size != kAnySize && size != record->size)
        Misuse("guard heap: sized delete with a size other than the block's", p);
    const BYTE* user = record->user;
    const size_t blockSize = record->size;
    const size_t data = RoundUp(static_cast<size_t>(user + blockSize - base), kPage);
    VirtualFree(base, data, MEM_DECOMMIT);

    BYTE* evicted = nullptr;
    AcquireSRWLockExclusive(&g_lock);
    if (g_count == kQuarantineBlocks || g_quarantinedBytes > kQuarantineBytes) {
        Quarantined& oldest = g_quarantine[g_oldest];
        evicted = oldest.base;
        g_quarantinedBytes -= oldest.reserved;
        g_oldest = (g_oldest + 1) % kQuarantineBlocks;
        --g_count;
    }
    Quarantined& q = g_quarantine[(g_oldest + g_count) % kQuarantineBlocks];
    q = {base, const_cast<BYTE*>(user), blockSize, RoundUp(data + kPage, kGranule), ++g_frees};
    g_quarantinedBytes += q.reserved;
    ++g_count;
    ReleaseSRWLockExclusive(&g_lock);
    if (evicted)
        VirtualFree(evicted, 0, MEM_RELEASE);
}

size_t Alignment(std::align_val_t align)
{
    return static_cast<size_t>(align);
}

} // namespace

void* operator new(size_t size) { return AllocateOrThrow(size, 1, 0); }
void* operator new[](size_t size) { return AllocateOrThrow(size, 1, kArray); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 1, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 1, kArray); }
void* operator new(size_t size, std::align_val_t align) { return AllocateOrThrow(size, Alignment(align), kAligned); }
void* operator new[](size_t size, std::align_val_t align)
{
    return AllocateOrThrow(size, Alignment(align), kAligned | kArray);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Allocate(size, Alignment(align), kAligned);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Allocate(size, Alignment(align), kAligned | kArray);
}

void operator delete(void* p) noexcept { Release(p, 0, kAnySize); }
void operator delete[](void* p) noexcept { Release(p, kArray, kAnySize); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p, 0, kAnySize); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p, kArray, kAnySize); }
void operator delete(void* p, size_t size) noexcept { Release(p, 0, size); }
void operator delete[](void* p, size_t size) noexcept { Release(p, kArray, size); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p, kAligned, kAnySize); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p, kAligned | kArray, kAnySize); }
void operator delete(void* p, size_t size, std::align_val_t) noexcept { Release(p, kAligned, size); }
void operator delete[](void* p, size_t size, std::align_val_t) noexcept { Release(p, kAligned | kArray, size); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p, kAligned, kAnySize); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p, kAligned | kArray, kAnySize);
}

extern "C" void WINAPI ZelFuzzHeapDescribe(const void* address, char* text, DWORD size)
{
    Describe(address, text, size);
}
