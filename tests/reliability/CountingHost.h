// Stand-ins for the host's system-information and property-definition
// objects, registered as class objects of this process for as long as the
// holder lives, so the plug-in's CoCreateInstance reaches them instead of the
// registered stand-in DLL. They answer as that DLL does by default (version
// 37; the identifiers of HostDefinedIds.h defined) and count their objects, which
// shows a host object the plug-in forgot to release.
#pragma once
#include <windows.h>

class CCountingHost {
public:
    CCountingHost();
    ~CCountingHost();
    CCountingHost(const CCountingHost&) = delete;
    CCountingHost& operator=(const CCountingHost&) = delete;

    bool Registered() const { return m_bRegistered; }
    // Host objects alive now, and created since the process started.
    static long LiveObjects();
    static long CreatedObjects();

private:
    DWORD m_cookies[2] = {0, 0};
    bool m_bRegistered = false;
};
