#include "WriteCutter.h"
#include "ImportSlots.h"
#include <cstring>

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
    WriteFileFn writeFile = nullptr;
    ReadFileFn readFile = nullptr;
    HandleFn setEndOfFile = nullptr;
    HandleFn flushFileBuffers = nullptr;
    std::vector<CRecordedChange> recorded;
};

State g_state;

BOOL Refuse(LPDWORD pCount, DWORD dwError)
{
    if (pCount)
        *pCount = 0;
    SetLastError(dwError);
    return FALSE;
}

ULONGLONG Position(HANDLE h)
{
    LARGE_INTEGER zero = {}, at = {};
    SetFilePointerEx(h, zero, &at, FILE_CURRENT);
    return static_cast<ULONGLONG>(at.QuadPart);
}

void Keep(CRecordedChange::Kind kind, ULONGLONG ullAt, const void* p = nullptr, DWORD n = 0)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    g_state.recorded.push_back({kind, ullAt, std::vector<unsigned char>(bytes, bytes + n)});
}

BOOL WINAPI CutWriteFile(HANDLE h, LPCVOID p, DWORD n, LPDWORD pWritten, LPOVERLAPPED o)
{
    State& s = g_state;
    if (s.mode == kRecord) {
        const ULONGLONG ullAt = Position(h);
        const BOOL ok = s.writeFile(h, p, n, pWritten, o);
        if (ok && pWritten)
            Keep(CRecordedChange::kWrite, ullAt, p, *pWritten);
        return ok;
    }
    if (s.mode == kOff || s.mode == kFailRead)
        return s.writeFile(h, p, n, pWritten, o);
    if (s.dead)
        return Refuse(pWritten, ERROR_WRITE_FAULT);
    if (++s.writes != s.target || s.mode == kCount)
        return s.writeFile(h, p, n, pWritten, o);
    s.fired = true;
    if (s.mode == kKill) {
        s.dead = true;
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
        if (ok)
            Keep(CRecordedChange::kSetEnd, Position(h));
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

// Points this executable's import of kernel32!`name` at `hook`; answers the
// function it pointed at before.
void* Patch(const char* name, void* hook)
{
    void* previous = nullptr;
    ImportSlots::ForEach(GetModuleHandleW(nullptr), "kernel32.dll", [&](const char* import, ULONG_PTR* slot) {
        if (std::strcmp(import, name) != 0)
            return true;
        ImportSlots::Point(slot, hook, &previous);
        return false;
    });
    return previous;
}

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
    State& s = g_state;
    s = State();
    s.writeFile = reinterpret_cast<WriteFileFn>(Patch("WriteFile", reinterpret_cast<void*>(CutWriteFile)));
    s.readFile = reinterpret_cast<ReadFileFn>(Patch("ReadFile", reinterpret_cast<void*>(CutReadFile)));
    s.setEndOfFile = reinterpret_cast<HandleFn>(Patch("SetEndOfFile", reinterpret_cast<void*>(CutSetEndOfFile)));
    s.flushFileBuffers =
        reinterpret_cast<HandleFn>(Patch("FlushFileBuffers", reinterpret_cast<void*>(CutFlushFileBuffers)));
}

CWriteCutter::~CWriteCutter()
{
    State& s = g_state;
    Patch("WriteFile", reinterpret_cast<void*>(s.writeFile));
    Patch("ReadFile", reinterpret_cast<void*>(s.readFile));
    Patch("SetEndOfFile", reinterpret_cast<void*>(s.setEndOfFile));
    Patch("FlushFileBuffers", reinterpret_cast<void*>(s.flushFileBuffers));
    s = State();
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
    return g_state.recorded;
}

void CWriteCutter::Off()
{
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
