/*
 * Stands in front of the process's WriteFile, ReadFile, SetEndOfFile and FlushFileBuffers and lets
 * the armed mode decide whether a call passes, fails or is recorded. The constructor hooks the
 * imports, an arming method sets the mode and the target call, and the four replacements act on
 * both. Everything they share, the real functions included, sits in one global state, so use one
 * cutter at a time: a second would reset the first.
 */
#include "WriteCutter.h"
#include "ImportTap.h"
#include <cstdio>

namespace {

typedef BOOL(WINAPI* WriteFileFn)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef BOOL(WINAPI* ReadFileFn)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef BOOL(WINAPI* HandleFn)(HANDLE);

enum Mode { kOff,
    kCount,
    kKill,
    kFailWrite,
    kFailRead,
    kRecord };

struct State {
    Mode mode = kOff;
    CWriteCutter::Cut cut = CWriteCutter::kNothingWritten;
    unsigned long target = 0;
    unsigned long writes = 0;
    unsigned long reads = 0;
    bool fired = false;
    bool dead = false;
    // kHooks hands the addresses of these four slots to ImportTap::Install. The replacements reach
    // the real functions through them, so arming must leave them alone.
    WriteFileFn writeFile = nullptr;
    ReadFileFn readFile = nullptr;
    HandleFn setEndOfFile = nullptr;
    HandleFn flushFileBuffers = nullptr;
    std::vector<CRecordedChange> recorded;
};

State g_state;

BOOL Refuse(LPDWORD pCount, DWORD dwError)
{
    // Callers without a byte count, the end-of-file change and the flush, pass null here.
    if (pCount)
        *pCount = 0;
    SetLastError(dwError);
    return FALSE;
}

void Keep(CRecordedChange::Kind kind, ULONGLONG ullAt, const void* p = nullptr, DWORD n = 0)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    // For an end-of-file change or a flush, p is null and n is 0, which makes an empty range.
    g_state.recorded.push_back({kind, ullAt, std::vector<unsigned char>(bytes, bytes + n)});
}

BOOL WINAPI CutWriteFile(HANDLE h, LPCVOID p, DWORD n, LPDWORD pWritten, LPOVERLAPPED o)
{
    State& s = g_state;
    if (s.mode == kRecord) {
        // Taken before the write, because the write itself moves the file pointer.
        const ULONGLONG ullAt = ImportTap::FilePosition(h);
        const BOOL ok = s.writeFile(h, p, n, pWritten, o);
        if (ok && pWritten)
            Keep(CRecordedChange::kWrite, ullAt, p, *pWritten);
        return ok;
    }
    if (s.mode == kOff || s.mode == kFailRead)
        return s.writeFile(h, p, n, pWritten, o);
    // Checked before counting, so Writes() stays at the target after a kill.
    if (s.dead)
        return Refuse(pWritten, ERROR_WRITE_FAULT);
    // With target 3, calls 1 and 2 pass here and call 3 falls through to the cut. After FailWrite,
    // call 4 no longer equals the target and passes again.
    if (++s.writes != s.target || s.mode == kCount)
        return s.writeFile(h, p, n, pWritten, o);
    s.fired = true;
    if (s.mode == kKill) {
        s.dead = true;
        // Five bytes leave two on disk; a single byte has no half, so nothing is written. The
        // count goes to ulHalf because the caller must still be told that nothing was written.
        if (s.cut == CWriteCutter::kHalfWritten && n / 2 > 0) {
            DWORD ulHalf = 0;
            s.writeFile(h, p, n / 2, &ulHalf, o);
        }
    }
    return Refuse(pWritten, ERROR_WRITE_FAULT);
}

BOOL WINAPI CutReadFile(HANDLE h, LPVOID p, DWORD n, LPDWORD pRead, LPOVERLAPPED o)
{
    State& s = g_state;
    if (s.mode == kCount)
        ++s.reads;
    if (s.mode == kFailRead && ++s.reads == s.target) {
        s.fired = true;
        return Refuse(pRead, ERROR_CRC);
    }
    return s.readFile(h, p, n, pRead, o);
}

BOOL WINAPI CutSetEndOfFile(HANDLE h)
{
    if (g_state.mode == kRecord) {
        const BOOL ok = g_state.setEndOfFile(h);
        // The file is cut at the current file pointer, so that position is the new end.
        if (ok)
            Keep(CRecordedChange::kSetEnd, ImportTap::FilePosition(h));
        return ok;
    }
    return g_state.dead ? Refuse(nullptr, ERROR_WRITE_FAULT) : g_state.setEndOfFile(h);
}

BOOL WINAPI CutFlushFileBuffers(HANDLE h)
{
    if (g_state.mode == kRecord) {
        const BOOL ok = g_state.flushFileBuffers(h);
        if (ok)
            Keep(CRecordedChange::kFlush, 0);
        return ok;
    }
    return g_state.dead ? Refuse(nullptr, ERROR_WRITE_FAULT) : g_state.flushFileBuffers(h);
}

// The container code is linked into this executable: its own imports are
// the ones to tap.
const ImportTap::Hook kHooks[] = {
    {"WriteFile", reinterpret_cast<void*>(&CutWriteFile), reinterpret_cast<void**>(&g_state.writeFile)},
    {"ReadFile", reinterpret_cast<void*>(&CutReadFile), reinterpret_cast<void**>(&g_state.readFile)},
    {"SetEndOfFile", reinterpret_cast<void*>(&CutSetEndOfFile), reinterpret_cast<void**>(&g_state.setEndOfFile)},
    {"FlushFileBuffers", reinterpret_cast<void*>(&CutFlushFileBuffers),
        reinterpret_cast<void**>(&g_state.flushFileBuffers)},
};

// Starts a fresh run: counters, flags and recorded changes go, while the real function pointers
// stay.
void Arm(Mode mode, unsigned long target)
{
    State& s = g_state;
    s.mode = mode;
    s.target = target;
    s.writes = 0;
    s.reads = 0;
    s.fired = false;
    s.dead = false;
    s.recorded.clear();
}

} // namespace

CWriteCutter::CWriteCutter()
{
    // Must come before Install, or the reset would wipe the pointers to the real functions.
    g_state = State();
    std::string error;
    if (!ImportTap::Install(GetModuleHandleW(nullptr), "kernel32.dll", kHooks, error))
        std::fprintf(stderr, "WriteCutter: %s\n", error.c_str());
}

CWriteCutter::~CWriteCutter()
{
    // Unhook first: after the reset the real function pointers are null, and a replacement still
    // hooked would call through them.
    ImportTap::Remove(GetModuleHandleW(nullptr), "kernel32.dll", kHooks);
    g_state = State();
}

void CWriteCutter::KillAtWrite(unsigned long ulCall, Cut cut)
{
    Arm(kKill, ulCall);
    g_state.cut = cut;
}

void CWriteCutter::FailWrite(unsigned long ulCall)
{
    Arm(kFailWrite, ulCall);
}

void CWriteCutter::FailRead(unsigned long ulCall)
{
    Arm(kFailRead, ulCall);
}

void CWriteCutter::Count()
{
    Arm(kCount, 0);
}

void CWriteCutter::Record()
{
    Arm(kRecord, 0);
}

const std::vector<CRecordedChange>& CWriteCutter::Recorded() const
{
    // This is the live list: arming again or destroying the cutter empties it, so copy it if it
    // must last.
    return g_state.recorded;
}

void CWriteCutter::Off()
{
    // Counters, the fired flag and the recorded changes stay readable after this.
    g_state.mode = kOff;
    g_state.dead = false;
}

unsigned long CWriteCutter::Writes() const
{
    return g_state.writes;
}

unsigned long CWriteCutter::Reads() const
{
    return g_state.reads;
}

bool CWriteCutter::Fired() const
{
    return g_state.fired;
}
