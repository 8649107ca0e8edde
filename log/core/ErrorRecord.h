// The failure record built at a failure site: it writes the message to the
// error log and to the thread's trace, then the site raises the HRESULT as a
// win::CRaisedResult, which the public operation catches and returns.
#pragma once
#include "WinResult.h"
#include <windows.h>
#include <cstdarg>

namespace qxLogSys {
class CLogSys;
}

extern const wchar_t kCategoryAssert[];
extern const wchar_t kCategoryException[];
extern const wchar_t kCategoryWarning[];

class CErrorRecord {
public:
    CErrorRecord(qxLogSys::CLogSys* logSys, long line, const wchar_t* sourceFile, const wchar_t* function,
        const wchar_t* category = kCategoryAssert);

    void SetTested(const bool* value)
    {
        m_pbTested = value;
        m_pulTested = nullptr;
    }
    void SetTested(const unsigned long* value)
    {
        m_pulTested = value;
        m_pbTested = nullptr;
    }
    void SetTested(const long* value) { SetTested(reinterpret_cast<const unsigned long*>(value)); }

    // Writes the record when the tested value is zero and a format is given.
    void Report(const wchar_t* format, ...);
    // Writes the record (unless the format is null), then raises the tested
    // value as a win::CRaisedResult.
    [[noreturn]] void Throw(const wchar_t* format, ...);

    void WriteV(const wchar_t* format, va_list args);

    long GetLine() const { return m_lLine; }
    const wchar_t* GetSourceFile() const { return m_pszSourceFile; }
    const wchar_t* GetFunction() const { return m_pszFunction; }
    const wchar_t* GetCategory() const { return m_pszCategory; }

private:
    bool TestedIsZero() const;

    qxLogSys::CLogSys* m_pLogSys;
    long m_lLine;
    const wchar_t* m_pszSourceFile;
    const wchar_t* m_pszFunction;
    const wchar_t* m_pszCategory;
    const bool* m_pbTested = nullptr;
    const unsigned long* m_pulTested = nullptr;
};

// The thread's last Win32 error as failure messages show it: an HRESULT of
// FACILITY_WIN32 for a positive code, the code itself otherwise.
inline long ZelWin32Result()
{
    const long error = static_cast<long>(GetLastError());
    return error > 0 ? static_cast<long>(0x80070000UL | (static_cast<unsigned long>(error) & 0xFFFF)) : error;
}

// Writes a record in `category` and raises `hr`. Sites use the macros below.
[[noreturn]] void ZelRaise(qxLogSys::CLogSys* logSys, long line, const wchar_t* sourceFile, const wchar_t* function,
    const wchar_t* category, long hr, const wchar_t* format, ...);
// Writes a record that raises nothing.
void ZelWarn(qxLogSys::CLogSys* logSys, long line, const wchar_t* sourceFile, const wchar_t* function,
    const wchar_t* category, const wchar_t* format, ...);

// A source file using these defines ZEL_SOURCE_FILE (L".\\XsqFile") and
// ZEL_LOG_SYSTEM() (the CLogSys* its class writes to); each function that
// reports names itself with ZEL_FUNCTION(L"CXsqFile::Open").
#define ZEL_FUNCTION(name) static constexpr const wchar_t* zelFunction = name
// A tested value was zero: write an "Assert" record, raise hr.
#define ZEL_FAIL(hr, ...) \
    ::ZelRaise(ZEL_LOG_SYSTEM(), __LINE__, ZEL_SOURCE_FILE, zelFunction, kCategoryAssert, (long)(hr), __VA_ARGS__)
// A Win32 call failed: ZEL_FAIL with the thread's last error appended to the
// arguments, for the message's closing "[0x%08X]":
// `if (!ok) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");`
// Records, their raise and trace lines keep the last error
// (LastErrorKeeper.h), so a site above a failed operation reads the error
// its failed call left.
#define ZEL_FAIL_WIN32(hr, ...) ZEL_FAIL(hr, __VA_ARGS__, ::ZelWin32Result())
// Raise hr with an "Exception" record (a null format raises silently).
#define ZEL_THROW(hr, ...) \
    ::ZelRaise(ZEL_LOG_SYSTEM(), __LINE__, ZEL_SOURCE_FILE, zelFunction, kCategoryException, (long)(hr), __VA_ARGS__)
// An "Assert" record whose HRESULT is raised with "Exception" category text.
#define ZEL_FAIL_AS(category, hr, ...) \
    ::ZelRaise(ZEL_LOG_SYSTEM(), __LINE__, ZEL_SOURCE_FILE, zelFunction, category, (long)(hr), __VA_ARGS__)
// A failure that does not stop the operation.
#define ZEL_WARN(...) ::ZelWarn(ZEL_LOG_SYSTEM(), __LINE__, ZEL_SOURCE_FILE, zelFunction, kCategoryWarning, __VA_ARGS__)
// A record in `category` without a raise (the site decides what follows).
#define ZEL_RECORD(category, ...) \
    ::ZelWarn(ZEL_LOG_SYSTEM(), __LINE__, ZEL_SOURCE_FILE, zelFunction, category, __VA_ARGS__)
