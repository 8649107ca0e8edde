// A wide text in the ANSI code page, in a fixed zero-filled buffer of 1024
// bytes. A text whose ANSI form is longer than 1023 bytes is cut after the
// last whole character that fits (a surrogate pair or double-byte character
// is never split), so nothing reads or writes past the buffer.
#pragma once
#include <windows.h>

namespace qxLogSys {
namespace Common {

class CAnsiText {
public:
    static constexpr int kBytes = 1024;

    explicit CAnsiText(const wchar_t* text);
    CAnsiText(const CAnsiText&) = delete;
    CAnsiText& operator=(const CAnsiText&) = delete;

    const char* Get() const { return m_szText; }
    // Bytes before the terminating zero.
    DWORD Length() const { return m_dwLength; }

private:
    char m_szText[kBytes];
    DWORD m_dwLength = 0;
};

} // namespace Common
} // namespace qxLogSys
