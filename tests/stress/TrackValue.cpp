/*
 * Turns a write's kind, thread and sequence number into a text, and such a text back into a value.
 */
#include "TrackValue.h"
#include <cstdio>
#include <cwchar>

namespace {

// Tails by sequence number: none, Latin with an accent, Greek and CJK (UTF-16
// only), and a run of varying length.
std::wstring Tail(unsigned long sequence)
{
    switch (sequence % 4) {
    case 0:
        return std::wstring();
    case 1:
        return L" caf\u00E9";
    case 2:
        return L" \u03A9\u03BC\u03AD\u03B3\u03B1 \u6F22\u5B57";
    default:
        return L" " + std::wstring(sequence % 37 + 1, L'x');
    }
}

} // namespace

std::wstring CTrackValue::Text() const
{
    wchar_t head[32];
    swprintf(head, 32, L"%lc%02u.%08lu", kind, thread, sequence);
    return head + Tail(sequence);
}

bool CTrackValue::Parse(const std::wstring& text, CTrackValue& value)
{
    // The shortest text has twelve characters, as in R01.00000004: a kind, two digits, a dot,
    // eight digits and no tail.
    if (text.size() < 12 || (text[0] != L'R' && text[0] != L'T') || text[3] != L'.')
        return false;
    for (size_t i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    }
    CTrackValue parsed;
    parsed.kind = text[0];
    parsed.thread = static_cast<unsigned>(wcstoul(text.substr(1, 2).c_str(), nullptr, 10));
    parsed.sequence = wcstoul(text.substr(4, 8).c_str(), nullptr, 10);
    // Rebuilding the text checks the tail without parsing it: R01.00000007 must go on with a space
    // and eight x (7 % 37 + 1), and `value` stays untouched on a mismatch.
    if (parsed.Text() != text)
        return false;
    value = parsed;
    return true;
}
