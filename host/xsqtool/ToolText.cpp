/*
 * Turns results into text and JSON, reports errors on stderr and reads command lines. The report
 * functions answer the exit code, so a command can return their call directly: 1 for a failure or
 * refusal, 2 for wrong usage. ParseOptions hands each option to its rule's `apply` and collects
 * everything else for the caller to check.
 */
#include "ToolText.h"
#include "HresultNames.h"
#include <cerrno>
#include <cstdio>
#include <cwchar>

std::wstring ResultText(HRESULT hr)
{
    // The cast makes the negative value of a failure print as its plain 32-bit pattern.
    std::wstring text = L"0x" + Hex32(static_cast<unsigned long>(hr)) + L" " + HresultName(hr);
    const std::wstring message = HresultMessage(hr);
    if (!message.empty())
        text += L" (" + message + L")";
    return text;
}

int ReportFileFailure(const std::wstring& what, HRESULT hr)
{
    fwprintf(stderr, L"xsqtool: error: %ls: %ls\n", what.c_str(), ResultText(hr).c_str());
    return 1;
}

int ReportFileRefusal(const std::wstring& what)
{
    fwprintf(stderr, L"xsqtool: error: %ls\n", what.c_str());
    return 1;
}

int ReportUsage(const std::wstring& message)
{
    fwprintf(stderr, L"xsqtool: %ls (see xsqtool --help)\n", message.c_str());
    return 2;
}

std::wstring ErrorJson(HRESULT hr)
{
    return L"{\"hresult\": \"0x" + Hex32(static_cast<unsigned long>(hr)) + L"\", \"name\": " +
        JsonString(HresultName(hr)) + L", \"message\": " + JsonString(HresultMessage(hr)) + L"}";
}

namespace {

// The characters JSON writes with a short escape; other control characters
// take the \u form.
const struct {
    wchar_t c;
    const wchar_t* escape;
} kShortEscapes[] = {
    {L'"', L"\\\""},
    {L'\\', L"\\\\"},
    {L'\n', L"\\n"},
    {L'\r', L"\\r"},
    {L'\t', L"\\t"},
};

const wchar_t* ShortEscape(wchar_t c)
{
    for (const auto& e : kShortEscapes) {
        if (e.c == c)
            return e.escape;
    }
    return nullptr;
}

} // namespace

std::wstring JsonString(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (const wchar_t* escape = ShortEscape(c)) {
            out += escape;
        } else if (c < 0x20) {
            wchar_t escaped[8];
            swprintf(escaped, 8, L"\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

std::wstring Hex32(unsigned long value, int digits)
{
    wchar_t text[16];
    // `digits` is a minimum width: 0x1F gives 0000001F with 8, while 0x123 with 2 still gives 123.
    // It must not exceed 15, or the text and its terminator do not fit.
    swprintf(text, 16, L"%0*lX", digits, value);
    return text;
}

bool ParseOptions(const std::vector<std::wstring>& args, const std::vector<OptionRule>& rules,
    std::vector<std::wstring>& positional, std::wstring& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        // A single dash does not make an option, so "-x" is positional. A bare "--" goes on to the
        // rule lookup like any other option.
        if (arg.size() < 2 || arg.compare(0, 2, L"--") != 0) {
            positional.push_back(arg);
            continue;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& s : rules) {
            if (arg == s.name)
                rule = &s;
        }
        if (!rule) {
            error = L"unknown option " + arg;
            return false;
        }
        std::wstring value;
        if (rule->takesValue) {
            if (i + 1 >= args.size()) {
                error = arg + L" needs a value";
                return false;
            }
            // The next argument is taken as it stands, even if it begins with dashes, and the loop
            // then steps past it.
            value = args[++i];
        }
        // Options take effect as they are met, so those before a refused one have already been
        // applied when the answer is false.
        if (!rule->apply(value)) {
            error = L"bad value for " + arg + (rule->takesValue ? L": " + value : std::wstring());
            return false;
        }
    }
    return true;
}

bool ParseNumber(const std::wstring& text, unsigned long long& value)
{
    // wcstoull accepts a minus sign and wraps the result, turning -1 into the largest value.
    if (text.empty() || text[0] == L'-' || text[0] == L'+')
        return false;
    wchar_t* end = nullptr;
    // wcstoull sets errno on overflow but does not reset it on success, so an old error would look
    // like a new one.
    errno = 0;
    // The base is explicit so that a leading zero does not mean octal: "010" is 10 and "0x1F" is
    // 31. For "12k" the parse stops at the k and the test on `end` refuses it, though `value` has
    // been written by then.
    value = wcstoull(text.c_str(), &end, text.compare(0, 2, L"0x") == 0 || text.compare(0, 2, L"0X") == 0 ? 16 : 10);
    return errno == 0 && end && *end == L'\0';
}
