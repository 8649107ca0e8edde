/*
 * Drives one plug-in object through its two interfaces and turns its property values into plain
 * C++ ones. Create must succeed before any other call that reaches the plug-in, and Open must come
 * before ReadAll or PutText. m_bOpen ties each close to a successful open, which lets the
 * destructor call Close in any state. The remaining functions look up display names and tag texts
 * in the property table.
 */
#include "TrackSession.h"
#include "ToolContext.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelXsqProperties.h"

namespace {

struct Named {
    long value;
    const wchar_t* name;
};

const Named kCanReadNames[] = {
    {zelCanRead_readable, L"readable"},
    {zelCanRead_notSupported, L"notSupported"},
    {zelCanRead_fileNotFound, L"fileNotFound"},
    {zelCanRead_invalidFile, L"invalidFile"},
};

template <size_t N>
const wchar_t* NameOf(const Named (&table)[N], long value)
{
    for (const Named& n : table) {
        if (n.value == value)
            return n.name;
    }
    return nullptr;
}

// Takes the value out of a block the plug-in handed over.
void TakeBlock(const win::CVariantBlock& block, PropertyValue& value)
{
    const VARIANT* values = block.Get();
    // Without a block the value keeps its defaults, VT_EMPTY and no text.
    if (!values)
        return;
    // The type is recorded even when it is neither of the two handled below; number and text then
    // stay at zero and empty.
    value.vt = values[0].vt;
    if (values[0].vt == VT_I4)
        value.number = values[0].lVal;
    else if (values[0].vt == VT_BSTR && values[0].bstrVal)
        value.text.assign(values[0].bstrVal, SysStringLen(values[0].bstrVal));
}

} // namespace

const wchar_t* PropertyName(long id)
{
    const ZelPropertyInfo* row = ZelPropertyOf(id);
    return row ? row->name : nullptr;
}

std::vector<const ZelPropertyInfo*> TagTexts()
{
    std::vector<const ZelPropertyInfo*> texts;
    for (long order = 0; order < ZelTagTextCount(); ++order)
        texts.push_back(ZelTagTextAt(order));
    return texts;
}

std::wstring TagTextList(const wchar_t* before, const wchar_t* after, const wchar_t* separator)
{
    std::wstring list;
    for (const ZelPropertyInfo* text : TagTexts())
        list += (list.empty() ? L"" : separator) + std::wstring(before) + text->name + after;
    return list;
}

const wchar_t* CanReadName(long answer)
{
    return NameOf(kCanReadNames, answer);
}

CTrackSession::~CTrackSession()
{
    // Close goes through m_file, so it must run before the releases. The null checks cover a
    // Create that failed or was not called.
    Close();
    if (m_file)
        m_file->Release();
    if (m_object)
        m_object->Release();
}

HRESULT CTrackSession::Create(ToolContext& context, std::wstring& error)
{
    HRESULT hr = context.host.Create(&m_object, error);
    if (FAILED(hr))
        return hr;
    // If this fails, m_object stays held until the destructor releases it. Call Create once per
    // session, since a second call would overwrite m_file without releasing it.
    hr = m_object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&m_file));
    if (FAILED(hr))
        error = L"the plug-in object has no ITvxPcFile";
    return hr;
}

HRESULT CTrackSession::CanRead(const std::wstring& path, long* pAnswer)
{
    // Works on m_object alone, so no file needs to be open.
    const win::CBstr name = win::AllocBstr(path);
    return m_object->CanRead(name.Get(), pAnswer);
}

HRESULT CTrackSession::Open(const std::wstring& path, long flag)
{
    const win::CBstr name = win::AllocBstr(path);
    const HRESULT hr = m_file->OpenPcFile(name.Get(), flag);
    m_bOpen = SUCCEEDED(hr);
    return hr;
}

HRESULT CTrackSession::Close()
{
    if (!m_bOpen)
        return S_OK;
    // Cleared before the call, so a close that fails is not tried again by the destructor, and a
    // further Close answers S_OK.
    m_bOpen = false;
    return m_file->ClosePcFile();
}

HRESULT CTrackSession::ReadAll(std::vector<PropertyValue>& values)
{
    values.clear();
    long count = 0;
    const HRESULT hr = m_file->GetPropertyCount(&count);
    if (FAILED(hr))
        return hr;
    for (long index = 0; index < count; ++index) {
        PropertyValue value;
        value.index = index;
        win::CVariantBlock block;
        // A property that cannot be read does not end the loop: its result is kept in value.hr and
        // the function still answers S_OK. Callers must check `hr` of each entry before using it.
        value.hr = m_file->GetPropertyByIndex(index, &value.id, block.PutCount(), block.Put());
        TakeBlock(block, value);
        values.push_back(value);
    }
    return S_OK;
}

HRESULT CTrackSession::PutText(long id, const std::wstring* text)
{
    win::CVariant value;
    value->vt = VT_BSTR;
    // The length is passed along, so the copy does not stop at a zero inside the text. An empty
    // text still yields a non-null BSTR, which is why null together with a given `text` can only
    // mean that memory ran out.
    value->bstrVal = text ? SysAllocStringLen(text->data(), static_cast<UINT>(text->size())) : nullptr;
    if (text && !value->bstrVal)
        return E_OUTOFMEMORY;
    return m_file->PutPropertyById(id, 1, value.Get());
}
