// The host stand-in's objects (host/stub/HostObjects.h), registered as class
// objects of this process for as long as the holder lives, so the plug-in's
// CoCreateInstance reaches them here instead of in the registered stand-in
// DLL. They answer as that DLL does, and this process counts them, which
// shows a host object the plug-in forgot to release.
#pragma once
#include "HostObjects.h"
#include <windows.h>

class CCountingHost {
public:
    CCountingHost();
    ~CCountingHost();
    CCountingHost(const CCountingHost&) = delete;
    CCountingHost& operator=(const CCountingHost&) = delete;

    bool Registered() const { return m_bRegistered; }
    // Host objects alive now, and created since the process started.
    static long LiveObjects() { return host::LiveObjects(); }
    static long CreatedObjects() { return host::CreatedObjects(); }

private:
    DWORD m_cookies[host::kHostClassCount] = {};
    bool m_bRegistered = false;
};
