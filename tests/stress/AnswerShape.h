// Plug-in answers as comparable texts, and their release the way the host
// releases them. A shape leaves out the tag texts, which the write ledger
// checks; everything else an answer holds must stay as it was before the run.
#pragma once
#include "HostRecords.h"
#include "ZelXsq.h"
#include <string>

std::wstring RecordShape(const _ZEL_TRACKINFO* info);
std::wstring PropertyShape(HRESULT hr, long id, long count, const VARIANT* values);
std::wstring DescriptionShape(HRESULT hr, const _ZEL_PCINFO* info);
std::wstring FormatShape(HRESULT hr, long count, const _ZEL_FORMATINFO* formats);
// The text of a one-element string answer, or false.
bool TextAnswer(long count, const VARIANT* values, std::wstring& text);
// A record text that may be null.
std::wstring TextOrMark(BSTR text);

// The records themselves go with FreeTrackInfo, FreePcInfo and FreeFormatInfo.
void ReleaseValues(VARIANT* values, long count);

// Whether a property is one of the texts the track record carries, which
// the threads write; every other property answers as it did before them.
bool IsRecordText(long id);
