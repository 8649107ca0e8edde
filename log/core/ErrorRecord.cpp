#include "ErrorRecord.h"
#include "LastErrorKeeper.h"
#include "LogSys.h"
#include <cwchar>

const wchar_t kCategoryAssert[] = L"\x3010"
                                  L"Assert"
                                  L"\x3011";
const wchar_t kCategoryException[] = L"\x3010"
                                     L"Exception"
                                     L"\x3011";
const wchar_t kCategoryWarning[] = L"\x3010"
                                   L"Warning"
                                   L"\x3011";

// The strings are kept as pointers, not copied, so they must outlive the record.
CErrorRecord::CErrorRecord(qxLogSys::CLogSys* logSys, long line, const wchar_t* sourceFile, const wchar_t* function,
    const wchar_t* category)
    : m_pLogSys(logSys), m_lLine(line), m_pszSourceFile(sourceFile), m_pszFunction(function), m_pszCategory(category)
{
}

bool CErrorRecord::TestedIsZero() const
{
    if (m_pbTested)
        return !*m_pbTested;
    if (m_pulTested)
        return *m_pulTested == 0;
    // With no tested value set, Report still writes.
    return true;
}

void CErrorRecord::Report(const wchar_t* format, ...)
{
    if (!format || !TestedIsZero())
        return;
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void CErrorRecord::Throw(const wchar_t* format, ...)
{
    // The first raise of a process sets up the unwinder, which sets an error
    // of its own before this frame is left; the keeper puts the failed call's
    // error back as the frame unwinds, so the catching operation reads it.
    const CLastErrorKeeper keep;
    if (format) {
        va_list args;
        va_start(args, format);
        WriteV(format, args);
        va_end(args);
    }
    const long value = m_pulTested ? static_cast<long>(*m_pulTested) : (m_pbTested ? *m_pbTested : 0);
    throw win::CRaisedResult(value);
}

void CErrorRecord::WriteV(const wchar_t* format, va_list args)
{
    if (!m_pLogSys || !format)
        return;
    const CLastErrorKeeper keep;
    const int n = qxLogSys::CLogSys::kTextChars;
    wchar_t message[n];
    va_list copy;
    va_copy(copy, args);
    _vsnwprintf(message, n - 1, format, copy);
    va_end(copy);
    message[n - 1] = 0;

    wchar_t line[n];
    _snwprintf(line, n - 1, L"%05d:[%s] %s", static_cast<int>(m_lLine), m_pszFunction ? m_pszFunction : L"", message);
    line[n - 1] = 0;
    m_pLogSys->WriteErrorLog(line);

    // The trace copy is formatted again from the same arguments.
    va_copy(copy, args);
    _vsnwprintf(message, n - 1, format, copy);
    va_end(copy);
    message[n - 1] = 0;
    m_pLogSys->Trace(L"\x2502 %s", message);
}

void ZelRaise(qxLogSys::CLogSys* logSys, long line, const wchar_t* sourceFile, const wchar_t* function,
    const wchar_t* category, long hr, const wchar_t* format, ...)
{
    CErrorRecord record(logSys, line, sourceFile, function, category);
    record.SetTested(&hr);
    if (format) {
        va_list args;
        va_start(args, format);
        record.WriteV(format, args);
        va_end(args);
    }
    // The record is already written, so the null format keeps Throw from writing a second one.
    record.Throw(nullptr);
}

void ZelWarn(qxLogSys::CLogSys* logSys, long line, const wchar_t* sourceFile, const wchar_t* function,
    const wchar_t* category, const wchar_t* format, ...)
{
    CErrorRecord record(logSys, line, sourceFile, function, category);
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    record.WriteV(format, args);
    va_end(args);
}
