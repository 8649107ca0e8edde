#include "AnsiText.h"
#include <cwchar>

namespace qxLogSys {
namespace Common {

namespace {
const int kLimit = CAnsiText::kBytes - 1;

int Convert(const wchar_t* text, int units, char* out, int size)
{
    return WideCharToMultiByte(CP_ACP, 0, text, units, out, size, nullptr, nullptr);
}
} // namespace

CAnsiText::CAnsiText(const wchar_t* text)
{
    ZeroMemory(m_szText, sizeof(m_szText));
    if (!text || !*text)
        return;
    const size_t length = wcslen(text);
    int units = length > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int>(length);
    int n = Convert(text, units, m_szText, kLimit);
    if (n <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // A failed conversion leaves part of the buffer written: start again
        // with a shorter run. No code page makes more than 3 bytes of one
        // unit, so dropping a third of the excess never drops too much.
        ZeroMemory(m_szText, sizeof(m_szText));
        units = units < kLimit ? units : kLimit;
        n = 0;
        while (units > 0) {
            if (IS_HIGH_SURROGATE(text[units - 1]) && IS_LOW_SURROGATE(text[units])) {
                --units;
                continue;
            }
            int need = Convert(text, units, nullptr, 0);
            if (need > 0 && need <= kLimit) {
                n = Convert(text, units, m_szText, kLimit);
                break;
            }
            int drop = need > kLimit ? (need - kLimit + 2) / 3 : 1;
            units -= drop > 0 ? drop : 1;
        }
    }
    if (n <= 0 || n > kLimit) {
        ZeroMemory(m_szText, sizeof(m_szText));
        n = 0;
    }
    m_szText[kLimit] = 0;
    m_dwLength = static_cast<DWORD>(n);
}

} // namespace Common
} // namespace qxLogSys
