// One plug-in object and the file open through its ITvxPcFile, as the host
// holds them: the file is closed and the object released on destruction.
#pragma once
#include "ZelXsq.h"
#include "ZelXsqProperties.h"
#include <string>
#include <vector>

struct ToolContext;

// One property as GetPropertyByIndex answered it.
struct PropertyValue {
    long index = 0;
    long id = 0;
    HRESULT hr = E_FAIL;
    VARTYPE vt = VT_EMPTY;
    long number = 0;
    std::wstring text;
};

class CTrackSession {
public:
    CTrackSession() = default;
    ~CTrackSession();
    CTrackSession(const CTrackSession&) = delete;
    CTrackSession& operator=(const CTrackSession&) = delete;

    // Creates the plug-in object; `error` says what failed.
    HRESULT Create(ToolContext& context, std::wstring& error);
    ITvxPcObject* Object() const { return m_object; }

    HRESULT CanRead(const std::wstring& path, long* pAnswer);
    HRESULT Open(const std::wstring& path, long flag);
    HRESULT Close();
    // Every property, by index from 0 to the count the plug-in gives.
    HRESULT ReadAll(std::vector<PropertyValue>& values);
    // A null text removes the property.
    HRESULT PutText(long id, const std::wstring* text);

private:
    ITvxPcObject* m_object = nullptr;
    ITvxPcFile* m_file = nullptr;
    bool m_bOpen = false;
};

// Display name of a property identifier ("duration"), or null.
const wchar_t* PropertyName(long id);
// The texts of the file's tag that the plug-in keeps (title, artist, album),
// in the order it writes their frames.
std::vector<const ZelPropertyInfo*> TagTexts();
// Their names in that order, each between `before` and `after`, joined by
// `separator`: TagTextList(L"--", L"", L", ") is "--title, --artist, --album".
std::wstring TagTextList(const wchar_t* before, const wchar_t* after, const wchar_t* separator);
// Display name of a CanRead answer ("readable"), or null.
const wchar_t* CanReadName(long answer);
