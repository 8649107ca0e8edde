/*
 * Turns what a plug-in call returned into one flat string, so that two answers can be compared
 * with a plain string comparison. Numbers, hex codes and strings are appended in a fixed order,
 * each closed by a semicolon so that neighbours cannot run together. A missing record or value
 * leaves a mark in the string. The functions that build strings only read their input;
 * ReleaseValues frees a property answer, so it has to come after the last use of its values.
 */
#include "AnswerShape.h"
#include "ZelXsqDefs.h"
#include <cstdio>

namespace {

std::wstring Number(long value)
{
    return std::to_wstring(value) + L";";
}

std::wstring Hex(unsigned long value)
{
    wchar_t text[16];
    // Eight digits, the semicolon and the terminator take 10 of the 16 characters; E_FAIL becomes
    // "80004005;".
    swprintf(text, 16, L"%08lX;", value);
    return text;
}

} // namespace

std::wstring TextOrMark(BSTR text)
{
    // A null BSTR gives (null); and an empty one gives "";, so the two stay distinct. Taking the
    // length from SysStringLen keeps characters after an embedded null.
    return text ? L"\"" + std::wstring(text, SysStringLen(text)) + L"\";" : L"(null);";
}

std::wstring RecordShape(const _ZEL_TRACKINFO* info)
{
    if (!info)
        return L"(no record)";
    std::wstring shape;
    // The braced list needs one element type, hence the cast of m_Size to long.
    for (long value : {static_cast<long>(info->m_Size), info->m_duration, info->m_FormatId, info->m_codecId,
             info->m_bitRate, info->m_fileSize, info->m_cdTrackNumber, info->m_playRestriction,
             info->m_checkOutRemain, info->m_playCountRemain, info->m_rights})
        shape += Number(value);
    for (BSTR text : {info->m_SrcName, info->m_srcPackageId, info->m_srcContentId, info->m_genre,
             info->m_copyright, info->m_label, info->m_fringe_coverArt})
        shape += TextOrMark(text);
    return shape;
}

std::wstring PropertyShape(HRESULT hr, long id, long count, const VARIANT* values)
{
    std::wstring shape = Hex(static_cast<unsigned long>(hr)) + Hex(static_cast<unsigned long>(id)) + Number(count);
    if (!values)
        return shape + L"(no value)";
    shape += Number(values->vt);
    // For other types only the type number is recorded. A VT_I4 of 7 adds "3;7;". Only the first
    // element is looked at, whatever the count.
    if (values->vt == VT_I4)
        shape += Number(values->lVal);
    else if (values->vt == VT_BSTR)
        shape += TextOrMark(values->bstrVal);
    return shape;
}

std::wstring DescriptionShape(HRESULT hr, const _ZEL_PCINFO* info)
{
    std::wstring shape = Hex(static_cast<unsigned long>(hr));
    if (!info)
        return shape + L"(no record)";
    shape += Number(static_cast<long>(info->m_Size));
    for (BSTR text : {info->m_Name, info->m_Version, info->m_Mfr, info->m_SrcName})
        shape += TextOrMark(text);
    for (long value : {info->m_PlayMedia, info->m_PlayCaps, info->m_PlayMode, info->m_ConvertCaps})
        shape += Number(value);
    return shape;
}

std::wstring FormatShape(HRESULT hr, long count, const _ZEL_FORMATINFO* formats)
{
    std::wstring shape = Hex(static_cast<unsigned long>(hr)) + Number(count);
    // A null array or a count of zero or less adds nothing after the count.
    for (long i = 0; formats && i < count; ++i)
        shape += Number(static_cast<long>(formats[i].m_Size)) + Number(formats[i].m_FormatId) +
            TextOrMark(formats[i].m_FormatName);
    return shape;
}

bool TextAnswer(long count, const VARIANT* values, std::wstring& text)
{
    // On false the caller's text is left unchanged; an empty, non-null string still counts as an
    // answer.
    if (count != 1 || !values || values->vt != VT_BSTR || !values->bstrVal)
        return false;
    text.assign(values->bstrVal, SysStringLen(values->bstrVal));
    return true;
}

void ReleaseValues(VARIANT* values, long count)
{
    if (!values)
        return;
    // Even with a count of zero or less the first element is cleared, so a non-null array must
    // hold at least one initialised VARIANT.
    for (long i = 0; i < (count > 0 ? count : 1); ++i)
        VariantClear(&values[i]);
    // The array itself must come from the COM task allocator; VariantClear frees only what the
    // elements own.
    CoTaskMemFree(values);
}

bool IsRecordText(long id)
{
    return id == zelProp_title || id == zelProp_artist || id == zelProp_album;
}
