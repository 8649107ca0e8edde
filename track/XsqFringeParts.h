// What the files of CXsqFringe share: the source name and log system of their
// records, and the frames of their operations.
#pragma once
#include "XsqFringe.h"
#include "ErrorRecord.h"
#include "LogStartup.h"
#include "QxdLog.h"
#include "TracedOperation.h"

#define ZEL_SOURCE_FILE L".\\XsqFringe"
#define ZEL_LOG_SYSTEM() ZelMainLogSystem()

// Traced with the main log system while the trace switch is on.
struct FringeTrace {
    static constexpr const wchar_t* kSubject = L"CXsqFringe";
    static bool IsOn() { return g_bTraceSwitch; }
    static qxLogSys::CLogSys* LogSystem() { return ZEL_LOG_SYSTEM(); }
};

template <class Body>
HRESULT CXsqFringe::OnOpenTrack(const wchar_t* zelFunction, Body&& body)
{
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT& hr) {
        win::CCriticalSectionLock lock(m_csLock);
        if (!m_bOpened) ZEL_FAIL(E_UNEXPECTED, L"File has not opened yet.");
        body(hr);
    });
}
