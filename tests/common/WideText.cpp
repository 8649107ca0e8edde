/*
 * Converts between wide and narrow text in two calls, the first measuring and the second filling a
 * string of exactly that size. Ansi is Narrow with the system's code page.
 */
#include "WideText.h"

std::string Narrow(UINT codePage, const std::wstring& text)
{
    // The API treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Wide(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // With the length passed explicitly, no terminator is counted and zeros inside the text
    // survive.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string Ansi(const std::wstring& text)
{
    return Narrow(CP_ACP, text);
}
