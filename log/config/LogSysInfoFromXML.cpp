#include "LogSysInfoFromXML.h"
#include "FileFactory.h"
#include "NullFactory.h"
#include "OdsFactory.h"
#include "WinCom.h"
#include "WinResult.h"
#include "WinVariant.h"
#include <msxml2.h>
#include <cstdlib>
#include <new>

namespace qxLogSys {

namespace {

using win::CBstr;
using win::CComPtr;
using win::CVariant;

// The platform's DOM document class and the interfaces the reader uses.
const CLSID kClsidDomDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidDomNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

const wchar_t kFactoryInterface[] = L"IOutputLogSystemFactory";

IOutputLogSystemFactory* MakeFile(bool autoflush, const wchar_t* location)
{
    return new (std::nothrow) File::COutputLogSystemFactory(autoflush, location);
}

IOutputLogSystemFactory* MakeOds(bool, const wchar_t*)
{
    return new (std::nothrow) Ods::COutputLogSystemFactory();
}

IOutputLogSystemFactory* MakeNull(bool, const wchar_t*)
{
    return new (std::nothrow) Null::COutputLogSystemFactory();
}

struct FactoryClass {
    const wchar_t* className;
    IOutputLogSystemFactory* (*make)(bool autoflush, const wchar_t* location);
};

// Any other class, or a wrong interface name, discards the output.
const FactoryClass kFactoryClasses[] = {
    {L"qxLogSys::File::COutputLogSystemFactory", MakeFile},
    {L"qxLogSys::Null::COutputLogSystemFactory", MakeNull},
    {L"qxLogSys::Ods::COutputLogSystemFactory", MakeOds},
};

enum FactoryAttribute { kName,
    kClass,
    kAutoflush,
    kLocation,
    kFactoryAttributes };
const wchar_t* const kFactoryAttributeNames[kFactoryAttributes] = {L"name", L"class", L"autoflush", L"location"};

enum FilterAttribute { kSubject,
    kMinLevel,
    kMaxLevel,
    kFilterAttributes };
const wchar_t* const kFilterAttributeNames[kFilterAttributes] = {L"subject", L"minLevel", L"maxLevel"};

// Running out of memory is not a problem of the file: it leaves the reader as
// E_OUTOFMEMORY (the start-up builds the log systems again at a later entry)
// instead of being read as an unusable file that leaves the defaults.
HRESULT Checked(HRESULT hr)
{
    if (hr == E_OUTOFMEMORY)
        throw win::CRaisedResult(E_OUTOFMEMORY);
    return hr;
}

// A text of our own; task memory running out for it raises E_OUTOFMEMORY.
CBstr BstrOrRaise(const wchar_t* text)
{
    CBstr b(SysAllocString(text));
    if (!b)
        throw win::CRaisedResult(E_OUTOFMEMORY);
    return b;
}

// Element names compare case-sensitively in the user's locale.
bool NameIs(BSTR name, const wchar_t* expected)
{
    const CBstr wanted = BstrOrRaise(expected);
    return VarBstrCmp(name, wanted.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

// The attribute's text, or the empty text when it is absent or not a text.
HRESULT ReadAttribute(IXMLDOMNamedNodeMap* map, const wchar_t* name, std::wstring& value)
{
    value.clear();
    const CBstr attributeName = BstrOrRaise(name);
    CComPtr<IXMLDOMNode> attribute;
    HRESULT hr = Checked(map->getNamedItem(attributeName.Get(), attribute.Put()));
    if (hr != S_OK || !attribute.Get())
        return hr;
    CVariant text;
    hr = Checked(attribute->get_nodeValue(text.Put()));
    const VARIANT* v = text.Get();
    if (SUCCEEDED(hr) && v->vt == VT_BSTR && v->bstrVal)
        value.assign(v->bstrVal, SysStringLen(v->bstrVal));
    return hr;
}

// False, with `hr` set, when the attribute map cannot be had; otherwise `hr`
// is the result of the last attribute access.
bool ReadAttributes(IXMLDOMNode* node, const wchar_t* const* names, size_t count, std::wstring* values, HRESULT& hr)
{
    CComPtr<IXMLDOMNamedNodeMap> map;
    hr = Checked(node->get_attributes(map.Put()));
    if (FAILED(hr) || !map.Get()) {
        hr = FAILED(hr) ? hr : E_FAIL;
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        hr = ReadAttribute(map.Get(), names[i], values[i]);
    return true;
}

// The file is outside input: no DTD, no external entity, schema or subset.
// The properties must take, or the file is not read at all.
bool PrepareSafeParsing(IXMLDOMDocument* doc)
{
    if (Checked(doc->put_validateOnParse(VARIANT_FALSE)) != S_OK ||
        Checked(doc->put_resolveExternals(VARIANT_FALSE)) != S_OK)
        return false;
    CComPtr<IXMLDOMDocument2> doc2;
    if (FAILED(Checked(doc->QueryInterface(kIidDomDocument2, doc2.PutVoid()))) || !doc2.Get())
        return false;
    const CBstr property = BstrOrRaise(L"ProhibitDTD");
    CVariant on;
    on.Get()->vt = VT_BOOL;
    on.Get()->boolVal = VARIANT_TRUE;
    return Checked(doc2->setProperty(property.Get(), *on.Get())) == S_OK;
}

// Balances the thread's COM initialisation for the time of the read.
class CComScope {
public:
    CComScope() : m_hr(CoInitialize(nullptr)) {}
    ~CComScope()
    {
        if (m_hr == S_OK || m_hr == S_FALSE)
            CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    HRESULT m_hr;
};

} // namespace

CLogSysInfoFromXML::CLogSysInfoFromXML(const wchar_t* path)
    : m_strPath(path ? path : L""), m_pSettings(new CLogSysInfo())
{
    if (GetFileAttributesW(m_strPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // Load runs also when the thread is already in another apartment model.
    // An allocation failure leaves through here, and the destructor will not
    // run for an object whose construction failed.
    try {
        CComScope com;
        Load();
    } catch (...) {
        m_pSettings->Release();
        throw;
    }
}

CLogSysInfoFromXML::~CLogSysInfoFromXML()
{
    m_pSettings->Release();
}

IOutputLogSystemFactory* CLogSysInfoFromXML::GetFactory()
{
    return m_pSettings->GetFactory();
}

ILogFilter* CLogSysInfoFromXML::GetFilter()
{
    return m_pSettings->GetFilter();
}

void CLogSysInfoFromXML::Load()
{
    // Every other failure ends the read silently; what earlier elements
    // applied stays.
    CComPtr<IXMLDOMDocument> doc;
    if (FAILED(Checked(CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument,
            doc.PutVoid()))) ||
        !doc.Get())
        return;
    if (FAILED(Checked(doc->put_async(VARIANT_FALSE))) || !PrepareSafeParsing(doc.Get()))
        return;
    CVariant source;
    source.Get()->bstrVal = SysAllocString(m_strPath.c_str());
    if (!source.Get()->bstrVal)
        throw win::CRaisedResult(E_OUTOFMEMORY);
    source.Get()->vt = VT_BSTR;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(Checked(doc->load(*source.Get(), &loaded))) || loaded != VARIANT_TRUE)
        return;
    // The parser may accept a DTD despite ProhibitDTD: refuse the document.
    CComPtr<IXMLDOMDocumentType> doctype;
    if (FAILED(Checked(doc->get_doctype(doctype.Put()))) || doctype.Get())
        return;
    CComPtr<IXMLDOMElement> element;
    if (FAILED(Checked(doc->get_documentElement(element.Put()))) || !element.Get())
        return;
    CComPtr<IXMLDOMNode> root;
    if (FAILED(Checked(element->QueryInterface(kIidDomNode, root.PutVoid()))) || !root.Get())
        return;
    CComPtr<IXMLDOMNodeList> children;
    if (FAILED(Checked(root->get_childNodes(children.Put()))) || !children.Get())
        return;
    Checked(children->reset());
    for (;;) {
        CComPtr<IXMLDOMNode> child;
        if (Checked(children->nextNode(child.Put())) != S_OK || !child.Get())
            break;
        ReadElement(child.Get());
    }
}

HRESULT CLogSysInfoFromXML::ReadElement(IXMLDOMNode* node)
{
    CBstr name;
    HRESULT hr = Checked(node->get_nodeName(name.Put()));
    if (FAILED(hr))
        return hr;
    if (NameIs(name.Get(), L"FACTORY"))
        return ReadFactory(node);
    if (NameIs(name.Get(), L"FILTERLIST"))
        return ReadFilterList(node);
    return S_FALSE;
}

HRESULT CLogSysInfoFromXML::ReadFactory(IXMLDOMNode* node)
{
    std::wstring values[kFactoryAttributes];
    HRESULT hr = S_OK;
    if (!ReadAttributes(node, kFactoryAttributeNames, kFactoryAttributes, values, hr))
        return hr;
    const bool autoflush = values[kAutoflush] == L"true";
    IOutputLogSystemFactory* (*make)(bool, const wchar_t*) = MakeNull;
    if (values[kName] == kFactoryInterface) {
        for (const FactoryClass& row : kFactoryClasses) {
            if (values[kClass] == row.className)
                make = row.make;
        }
    }
    IOutputLogSystemFactory* factory = make(autoflush, values[kLocation].c_str());
    if (!factory)
        throw win::CRaisedResult(E_OUTOFMEMORY);
    m_pSettings->SetFactory(factory);
    return hr;
}

HRESULT CLogSysInfoFromXML::ReadFilterList(IXMLDOMNode* node)
{
    CComPtr<IXMLDOMNodeList> children;
    HRESULT hr = Checked(node->get_childNodes(children.Put()));
    if (FAILED(hr) || !children.Get())
        return FAILED(hr) ? hr : E_FAIL;
    hr = Checked(children->reset());
    for (;;) {
        CComPtr<IXMLDOMNode> child;
        hr = Checked(children->nextNode(child.Put()));
        if (hr != S_OK || !child.Get())
            break;
        ReadFilter(child.Get());
    }
    return hr;
}

HRESULT CLogSysInfoFromXML::ReadFilter(IXMLDOMNode* node)
{
    CBstr name;
    if (FAILED(Checked(node->get_nodeName(name.Put()))) || !NameIs(name.Get(), L"FILTER"))
        return E_FAIL;
    std::wstring values[kFilterAttributes];
    HRESULT hr = S_OK;
    if (!ReadAttributes(node, kFilterAttributeNames, kFilterAttributes, values, hr))
        return hr;
    const long maxLevel = _wtoi(values[kMaxLevel].c_str());
    const long minLevel = _wtoi(values[kMinLevel].c_str());
    m_pSettings->GetState()->AddFilter(values[kSubject].c_str(), minLevel, maxLevel);
    return hr;
}

} // namespace qxLogSys
