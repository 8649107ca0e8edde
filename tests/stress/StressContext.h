// What the threads of one stress run share: the clock, the fixture files, the
// answers taken before the threads started, the ledger of the shared file's
// writes, the fault log, the reopen counts and the stop flag.
#pragma once
#include "FixtureFiles.h"
#include "StressClock.h"
#include "ViolationLog.h"
#include "WinHandles.h"
#include "WriteLedger.h"
#include "ZelXsq.h"
#include "ZelXsqProperties.h"
#include <atomic>
#include <string>

struct CReferenceAnswers {
    std::wstring record;      // RecordShape of the shared file
    std::wstring byIndex[ZEL_PROPERTY_COUNT]; // PropertyShape by index; empty for the record's texts
    long idByIndex[ZEL_PROPERTY_COUNT] = {};
    std::wstring description; // DescriptionShape of GetPcInfo
    std::wstring formats;     // FormatShape of GetFormatInfo
};

struct CStressContext {
    CStressClock clock;
    const CFixtureFiles* fixtures = nullptr;
    CReferenceAnswers reference;
    CWriteLedger* ledger = nullptr;
    CViolationLog violations;
    std::atomic<bool> stop{false};
    // Reopens of the shared object begun and ended: a call that finds it
    // closed is right only while one was under way.
    std::atomic<unsigned long> reopensStarted{0};
    std::atomic<unsigned long> reopensFinished{0};
    std::atomic<unsigned long> foundClosed{0};
    // Manual-reset: every thread starts its calls at once.
    win::CHandle start;
};
