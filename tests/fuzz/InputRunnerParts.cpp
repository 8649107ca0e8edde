/*
 * Turns the kit's property table into rows that also say what each answer is checked against, and
 * supplies the text helpers used alongside them. The table is converted a single time, during
 * static initialization, into kRows. The checks rely on its order, because a position in kRows is
 * also the index passed to GetPropertyByIndex. The text functions keep no state and return their
 * results by value.
 */
#include "InputRunnerParts.h"
#include "HostDefinedIds.h"
#include "TestDir.h"
#include <cstdarg>
#include <cstdio>

namespace InputRunnerParts {

namespace {

// The expected value each audio source of the kit's table is checked against.
const struct {
    ZelPropertySource source;
    ExpectedNumber ExpectedValues::*value;
} kAudioValues[] = {
    {zelSource_duration, &ExpectedValues::duration},
    {zelSource_codec, &ExpectedValues::codecId},
    {zelSource_bitRate, &ExpectedValues::bitRate},
    {zelSource_channels, &ExpectedValues::channels},
    {zelSource_pcmDataSize, &ExpectedValues::pcmDataSize},
};

std::vector<PropertyRow> MakeRows()
{
    std::vector<PropertyRow> rows;
    for (const ZelPropertyInfo& info : zelPropertyTable) {
        const std::wstring name = info.name;
        PropertyRow row = {info.id, info.type, Expect::kAudio, nullptr, std::string(name.begin(), name.end()),
            info.fixedNumber, info.fixedText ? info.fixedText : L"", info.frame,
            static_cast<size_t>(info.frameOrder)};
        // A row starts as kAudio with a null member pointer, and this loop sets the pointer when
        // the source is listed in kAudioValues. A new source needs an entry there or a branch
        // below, since CheckReading dereferences the pointer of each kAudio row.
        for (const auto& audio : kAudioValues)
            row.audio = audio.source == info.source ? audio.value : row.audio;
        if (info.source == zelSource_fixed)
            row.expect = Expect::kFixed;
        else if (info.source == zelSource_fileSize)
            row.expect = Expect::kFileSize;
        else if (info.source == zelSource_contentId)
            row.expect = Expect::kContentId;
        else if (info.source == zelSource_tagText)
            row.expect = Expect::kText;
        rows.push_back(row);
    }
    return rows;
}

} // namespace

const std::vector<PropertyRow> kRows = MakeRows();

const PropertyRow* RowOf(long id)
{
    for (const PropertyRow& row : kRows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

bool IsHostDefined(long id)
{
    return HostDefinesPropertyId(id);
}

std::string Format(const char* format, ...)
{
    // A longer message is cut to 399 characters plus the terminating zero.
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Hr(HRESULT hr)
{
    return ResultText(hr);
}

std::u16string UpToZero(const std::u16string& text)
{
    // The units "ab", zero, "cd" give "ab"; a leading zero gives an empty text.
    const size_t zero = text.find(u'\0');
    return zero == std::u16string::npos ? text : text.substr(0, zero);
}

std::wstring Wide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A text the host reads back after the writer re-encoded it: whole, or cut
// at the writer's UTF-16 (62 units) or ANSI (125 bytes) limit.
bool IsRewrittenText(const std::wstring& before, const std::wstring& after)
{
    return after == before || after == before.substr(0, 62) || after == before.substr(0, 125);
}

} // namespace InputRunnerParts

using namespace InputRunnerParts;

std::string CInputRunner::PropertyReading::Describe() const
{
    if (FAILED(hr))
        return Hr(hr);
    if (vt == VT_I4)
        return Format("%s %ld", Hr(hr).c_str(), i4);
    return Hr(hr) + " \"" + Wide2Utf8(text) + "\"";
}
