// What the files of CInputRunner share: the property table as the host is
// told it, the readings it takes of a track, and small text helpers.
#pragma once
#include "ExpectedValues.h"
#include "InputRunner.h"
#include "PluginTest.h"
#include "PropertyAnswer.h"
#include "WinCom.h"
#include "ZelXsqProperties.h"
#include <string>
#include <vector>

namespace InputRunnerParts {

inline constexpr long kPropertyCount = ZEL_PROPERTY_COUNT;

// The property table as the host is told it (the kit's rows): index order,
// identifier, type, and what the answer must match, by where the value
// comes from.
enum class Expect { kAudio,
    kFixed,
    kFileSize,
    kContentId,
    kText };

struct PropertyRow {
    long id;
    VARTYPE vt;
    Expect expect;
    // For kAudio: which expected value.
    ExpectedNumber ExpectedValues::*audio;
    std::string name;
    // For kFixed: the value; for kText: the frame and its place among the
    // texts of ExpectedTag.
    long fixedNumber;
    std::wstring fixedText;
    const char* frame;
    size_t text;
};

extern const std::vector<PropertyRow> kRows;
inline constexpr size_t kTitleIndex = 8, kAlbumIndex = 9, kArtistIndex = 10, kFileSizeIndex = 4;
// GetFileInfo computes these in this order and fails with the first failure.
inline constexpr size_t kInfoOrder[] = {0, 2, 3, 4};

const PropertyRow* RowOf(long id);
bool IsHostDefined(long id);
std::string Format(const char* format, ...);
std::string Hr(HRESULT hr);

// The written text the plug-in keeps: up to the first zero unit.
std::u16string UpToZero(const std::u16string& text);
std::wstring Wide(const std::u16string& text);
// A text the host reads back after the writer re-encoded it: whole, or cut
// at the writer's UTF-16 (62 units) or ANSI (125 bytes) limit.
bool IsRewrittenText(const std::wstring& before, const std::wstring& after);

class CBstrHolder {
public:
    explicit CBstrHolder(const std::u16string& text)
        : m_b(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())))
    {
    }
    explicit CBstrHolder(const std::wstring& text) : m_b(win::AllocBstr(text)) {}
    BSTR Get() const { return m_b.Get(); }

private:
    win::CBstr m_b;
};

} // namespace InputRunnerParts

// One property as the host received it.
struct CInputRunner::PropertyReading : PropertyAnswer {
    bool SameAnswer(const PropertyReading& o) const
    {
        return hr == o.hr && count == o.count && valueNull == o.valueNull && vt == o.vt && i4 == o.i4 &&
            text == o.text && textNull == o.textNull;
    }
    std::string Describe() const;
};

// Everything one open session told the host.
struct CInputRunner::TrackReading {
    PropertyReading props[InputRunnerParts::kPropertyCount];
    HRESULT infoHr = E_FAIL;
    _ZEL_TRACKINFO info = {};
    std::wstring infoSrcName, infoContentId, infoTitle, infoAlbum, infoArtist;
    bool bTitleNull = true, bAlbumNull = true, bArtistNull = true, bOtherFieldsZero = true;
};
