#include "InputRunnerParts.h"
#include "TestDir.h"
#include "ZelXsqDefs.h"
#include <cstdarg>
#include <cstdio>

namespace InputRunnerParts {

const PropertyRow kRows[kPropertyCount] = {
    {zelProp_duration, VT_I4, Expect::kAudio, &ExpectedValues::duration, "duration"},
    {zelProp_formatId, VT_I4, Expect::kFormatId, nullptr, "formatId"},
    {zelProp_codecId, VT_I4, Expect::kAudio, &ExpectedValues::codecId, "codecId"},
    {zelProp_bitRate, VT_I4, Expect::kAudio, &ExpectedValues::bitRate, "bitRate"},
    {zelProp_fileSize, VT_I4, Expect::kFileSize, nullptr, "fileSize"},
    {zelProp_channels, VT_I4, Expect::kAudio, &ExpectedValues::channels, "channels"},
    {zelProp_samplingFrequency, VT_I4, Expect::kSampling, nullptr, "samplingFrequency"},
    {zelProp_srcContentId, VT_BSTR, Expect::kContentId, nullptr, "srcContentId"},
    {zelProp_title, VT_BSTR, Expect::kText, nullptr, "title"},
    {zelProp_album, VT_BSTR, Expect::kText, nullptr, "album"},
    {zelProp_artist, VT_BSTR, Expect::kText, nullptr, "artist"},
    {zelProp_pcmDataSize, VT_I4, Expect::kAudio, &ExpectedValues::pcmDataSize, "pcmDataSize"},
    {zelProp_srcName, VT_BSTR, Expect::kSourceName, nullptr, "srcName"},
};
size_t TextOf(size_t index)
{
    return index == kTitleIndex ? 0 : index == kArtistIndex ? 1 :
                                                              2;
}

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
    return id >= 0x1100 && id <= 0x12FF;
}

std::string Format(const char* format, ...)
{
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
