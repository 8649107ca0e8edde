// What the files of CXsqFile share: the source name and log system of their
// records, the trace of their operations, the size cap of the 32-bit views
// and the frames of the tag, which the reader and the writer agree on.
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

// Frames the reader accepts. The kept ones come first, in the order the
// writer puts them into a new tag; the others are read and dropped.
struct FrameField {
    const char* pszId;
    std::wstring TagProperties::*pText;
    unsigned long TagProperties::*pCharCode;
};

inline constexpr FrameField kFrameFields[] = {
    {"TIT2", &TagProperties::m_strTitle, &TagProperties::m_ulTitleCharCode},
    {"TPE1", &TagProperties::m_strArtist, &TagProperties::m_ulArtistCharCode},
    {"TALB", &TagProperties::m_strAlbum, &TagProperties::m_ulAlbumCharCode},
    {"TSRC", nullptr, nullptr},
    {"TRCK", nullptr, nullptr},
};
inline constexpr size_t kWrittenFrameCount = 3;

} // namespace XsqFileParts
