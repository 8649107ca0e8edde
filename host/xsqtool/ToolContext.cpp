/*
 * Converts text to UTF-8 and writes the bytes to stdout, flushing after each call so that output
 * keeps its place among the messages on stderr.
 */
#include "ToolContext.h"
#include <cstdio>

void ToolContext::Print(const std::wstring& text)
{
    // The length is passed explicitly, so the size returned counts no terminating null.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}
