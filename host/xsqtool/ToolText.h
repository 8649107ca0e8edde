// Text helpers shared by the file commands: results, JSON strings, options.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// "0x80040A04 ZEL_E_NO_VALUE (the text is absent or empty in the file)".
std::wstring ResultText(HRESULT hr);
// Prints "xsqtool: error: <what>: <ResultText>" to stderr and answers 1.
int ReportFileFailure(const std::wstring& what, HRESULT hr);
// Prints "xsqtool: error: <what>" to stderr and answers 1: a refusal of the
// tool's own, with no result of the plug-in's to show.
int ReportFileRefusal(const std::wstring& what);
// Prints "xsqtool: <message>" to stderr and answers 2, the usage exit code.
int ReportUsage(const std::wstring& message);
// {"hresult": "0x80040A04", "name": "ZEL_E_NO_VALUE", "message": "..."}
std::wstring ErrorJson(HRESULT hr);
// A JSON string literal, quotes included.
std::wstring JsonString(const std::wstring& text);
std::wstring Hex32(unsigned long value, int digits = 8);

// One command-line option; `apply` takes the option's value (empty for a
// switch) and answers false to refuse it.
struct OptionRule {
    std::wstring name;
    bool takesValue;
    std::function<bool(const std::wstring& value)> apply;
};

// Applies the options in any order among the positional arguments, which are
// collected. On a refusal `error` says why and the answer is false.
bool ParseOptions(const std::vector<std::wstring>& args, const std::vector<OptionRule>& rules,
    std::vector<std::wstring>& positional, std::wstring& error);
// Reads a number in decimal or with 0x in hexadecimal, all of it.
bool ParseNumber(const std::wstring& text, unsigned long long& value);
