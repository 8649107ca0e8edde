/*
 * Drives the property handler for the tests and turns its answers into plain data. One table pairs
 * canonical names with the text of their keys and serves both ways: names become keys for Value
 * and SetValue, and keys become names again in Listed. Open or Initialize has to succeed first,
 * because the calls that follow go straight to the store it fills. The handler's failures travel
 * back as HRESULTs, except in Listed, which reports them to gtest.
 */
#include "ShellHandler.h"
#include "WinHandles.h"
#include <gtest/gtest.h>

namespace {

// As the schema documents them.
const std::vector<std::pair<std::string, const wchar_t*>>& SchemaTexts()
{
    // The order counts: SchemaNames hands it on, and the read test compares it with the handler's
    // own enumeration.
    static const std::vector<std::pair<std::string, const wchar_t*>> texts = {
        {"System.Media.Duration", L"{64440490-4C8B-11D1-8B70-080036B11A03} 3"},
        {"System.Audio.EncodingBitrate", L"{64440490-4C8B-11D1-8B70-080036B11A03} 4"},
        {"System.Audio.ChannelCount", L"{64440490-4C8B-11D1-8B70-080036B11A03} 7"},
        {"System.Audio.SampleRate", L"{64440490-4C8B-11D1-8B70-080036B11A03} 5"},
        {"System.Title", L"{F29F85E0-4FF9-1068-AB91-08002B27B3D9} 2"},
        {"System.Music.AlbumTitle", L"{56A3372E-CE9C-11D2-9F0E-006097C686F6} 4"},
        {"System.Music.Artist", L"{56A3372E-CE9C-11D2-9F0E-006097C686F6} 2"},
    };
    return texts;
}

} // namespace

// The name has to match an entry exactly; one that does not is not reported here.
PROPERTYKEY SchemaKey(const std::string& name)
{
    PROPERTYKEY key = {};
    for (const auto& entry : SchemaTexts()) {
        if (entry.first == name) {
            EXPECT_EQ(S_OK, PSPropertyKeyFromString(entry.second, &key)) << name;
        }
    }
    return key;
}

const std::vector<std::string>& SchemaNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& entry : SchemaTexts())
            all.push_back(entry.first);
        return all;
    }();
    return names;
}

HRESULT CShellHandler::Initialize(IStream* pStream, DWORD grfMode)
{
    return InitializeHandler(pStream, grfMode, m_store.Put());
}

HRESULT CShellHandler::Open(const std::wstring& path, DWORD grfMode)
{
    return OpenRegisteredHandler(path, grfMode, m_store.Put());
}

// Copies the value out, so the answer holds no pointer into the PROPVARIANT. The type is copied
// even after a failure, so callers look at `hr` first.
ShellValue CShellHandler::Value(const std::string& name) const
{
    ShellValue answer;
    win::CPropVariant value;
    answer.hr = m_store->GetValue(SchemaKey(name), value.Put());
    const PROPVARIANT& v = *value.Get();
    answer.vt = v.vt;
    // A std::wstring must not be assigned a null pointer.
    if (v.vt == VT_LPWSTR && v.pwszVal)
        answer.text = v.pwszVal;
    if (v.vt == (VT_VECTOR | VT_LPWSTR)) {
        // A null item keeps its place as "(null)" instead of shortening the list.
        for (ULONG i = 0; i < v.calpwstr.cElems; ++i)
            answer.list.push_back(v.calpwstr.pElems[i] ? v.calpwstr.pElems[i] : L"(null)");
    }
    if (v.vt == VT_UI4)
        answer.number = v.ulVal;
    if (v.vt == VT_UI8)
        answer.number = v.uhVal.QuadPart;
    return answer;
}

HRESULT CShellHandler::SetValue(const std::string& name, const PROPVARIANT& value)
{
    return m_store->SetValue(SchemaKey(name), value);
}

HRESULT CShellHandler::Set(const std::string& name, const wchar_t* text)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    if (text) {
        value.vt = VT_LPWSTR;
        // The text stays the caller's; the cast is there because the member is not const.
        value.pwszVal = const_cast<wchar_t*>(text);
    }
    return SetValue(name, value);
}

HRESULT CShellHandler::Commit()
{
    return m_store->Commit();
}

std::vector<std::string> CShellHandler::Listed() const
{
    std::vector<std::string> names;
    DWORD count = 0;
    EXPECT_EQ(S_OK, m_store->GetCount(&count));
    for (DWORD i = 0; i < count; ++i) {
        PROPERTYKEY key = {};
        EXPECT_EQ(S_OK, m_store->GetAt(i, &key));
        // Stays if no schema key matches, so a surplus key shows up in the comparison instead of
        // vanishing.
        std::string name = "(unknown key)";
        for (const std::string& known : SchemaNames()) {
            const PROPERTYKEY k = SchemaKey(known);
            if (IsEqualPropertyKey(k, key))
                name = known;
        }
        names.push_back(name);
    }
    return names;
}
