// The plug-in calls of one thread, made the way the host makes them: each is
// counted by method (the trace must show exactly these calls for this thread)
// and shown to the watchdog while it runs.
#pragma once
#include "StressClock.h"
#include "ThreadSlot.h"
#include "ZelXsq.h"

enum EPluginMethod : int {
    kGetPcInfo,
    kGetFormatInfo,
    kCanRead,
    kOpenPcFile,
    kClosePcFile,
    kGetPropertyById,
    kPutPropertyById,
    kGetPropertyCount,
    kGetPropertyByIndex,
    kGetFileInfo,
    kPutFileInfo,
    kCreate,       // CoCreateInstance: the object's constructor
    kFinalRelease, // the Release of the last reference
    kMethodCount
};

// The function names the trace shows for each, after "CTvxPcXsq::".
extern const char* const kMethodNames[kMethodCount];

class CHostCalls {
public:
    // Belongs to the thread that constructs it.
    CHostCalls(CThreadSlot& slot, const CStressClock& clock);

    template <class F>
    HRESULT Call(EPluginMethod method, F&& call)
    {
        Enter(method);
        const HRESULT hr = call();
        Leave();
        return hr;
    }

    // A new plug-in object, asked for `iid`.
    HRESULT Create(REFIID iid, void** object);
    // Releases what should be the last reference; false if others remained.
    bool ReleaseLast(IUnknown* object);

    const unsigned long* Counts() const { return m_counts; }
    DWORD ThreadId() const { return m_threadId; }

private:
    void Enter(EPluginMethod method);
    void Leave();

    CThreadSlot& m_slot;
    const CStressClock& m_clock;
    DWORD m_threadId;
    EPluginMethod m_current = kMethodCount;
    unsigned long m_counts[kMethodCount] = {};
};
