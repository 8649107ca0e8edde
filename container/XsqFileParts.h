// What the files of CXsqFile share: the source name and log system of their
// records, the trace of their operations, the size cap of the 32-bit views
// and the frames of the tag, which the reader and the writer agree on (the
// kept ones come from the property table).
#pragma once
#include "QxdLog.h"
#include "TagProperties.h"
#include "TracedOperation.h"
#include <windows.h>
#include <cstddef>
#include <string>

#define ZEL_SOURCE_FILE L".\\XsqFile"
#define ZEL_LOG_SYSTEM() (GetCurrentQxdLog()->GetLogSystem())

namespace XsqFileParts {

inline constexpr wchar_t kSubject[] = L"CXsqFile";

// Traced with the current IQxdLog's log system while the fallback trace
// switch is on.
struct FileTrace {
    static constexpr const wchar_t* kSubject = XsqFileParts::kSubject;
    static bool IsOn() { return g_bFallbackTraceSwitch; }
    static qxLogSys::CLogSys* LogSystem() { return ZEL_LOG_SYSTEM(); }
};

// Sizes from here on are taken in full; the 32-bit views of a size stop here,
// because 0xFFFFFFFF is also what the 32-bit size call answers on failure.
inline constexpr ULONGLONG kSizeCap = 0xFFFFFFFF;

// The frame of the tag text in a slot: the slots are the order the writer
// puts the frames into a new tag.
inline const char* SlotFrame(size_t slot)
{
    return ZelTagTextAt(static_cast<long>(slot))->frame;
}

// Every slot taken by one four-character frame, and no frame twice.
constexpr bool SlotsAreWhole()
{
    for (size_t i = 0; i < kTagTextCount; ++i) {
        const ZelPropertyInfo* pRow = ZelTagTextAt(static_cast<long>(i));
        if (!pRow)
            return false;
        const char* pszId = pRow->frame;
        if (!pszId[0] || !pszId[1] || !pszId[2] || !pszId[3] || pszId[4])
            return false;
        for (size_t j = 0; j < i; ++j) {
            const char* pszOther = ZelTagTextAt(static_cast<long>(j))->frame;
            if (pszOther[0] == pszId[0] && pszOther[1] == pszId[1] && pszOther[2] == pszId[2] && pszOther[3] == pszId[3])
                return false;
        }
    }
    return true;
}
static_assert(SlotsAreWhole(), "the frame orders of the property table must number its tag texts 0, 1, 2, ...");

// Frames the reader accepts besides the kept ones: read and dropped.
inline constexpr const char* kDroppedFrames[] = {"TSRC", "TRCK"};

} // namespace XsqFileParts
