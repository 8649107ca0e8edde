/*
 * Fills a CLogSysInfo from an XML file and then answers GetFactory and GetFilter from it. The
 * constructor does all the reading: it enters COM and calls Load, which parses the document and
 * passes the root's children to ReadElement. FACTORY elements go to ReadFactory, and FILTERLIST
 * elements to ReadFilterList, which tries ReadFilter on its children. No failure reaches the
 * creator of the object; the settings then keep their initial state plus whatever was applied
 * before.
 */
#include "LogSysInfoFromXML.h"
#include "ComHolders.h"
#include "FileFactory.h"
#include "NullFactory.h"
#include "OdsFactory.h"
#include <msxml2.h>
#include <cstdlib>
#include <new>

namespace qxLogSys {

namespace {

using Common::CBstr;
using Common::CComRef;
using Common::CVariant;

// The platform's DOM document class and the interfaces the reader uses.
const CLSID kClsidDomDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidDomNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

const wchar_t kFactoryInterface[] = L"IOutputLogSystemFactory";

// Without memory the answer is null, not an exception; the same holds for the other two makers.
IOutputLogSystemFactory* MakeFile(bool autoflush, const wchar_t* location)
{
    return new (std::nothrow) File::COutputLogSystemFactory(autoflush, location);
}

// The unused parameters keep the signature that the class table needs.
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

// The enumerators index both the name table and the array of values read, so their order must
// match the names; the last one is the count.
enum FactoryAttribute { kName, kClass, kAutoflush, kLocation, kFactoryAttributes };
const wchar_t* const kFactoryAttributeNames[kFactoryAttributes] = {L"name", L"class", L"autoflush", L"location"};

enum FilterAttribute { kSubject, kMinLevel, kMaxLevel, kFilterAttributes };
const wchar_t* const kFilterAttributeNames[kFilterAttributes] = {L"subject", L"minLevel", L"maxLevel"};

// Element names compare case-sensitively in the user's locale.
bool NameIs(BSTR name, const wchar_t* expected)
{
    CBstr wanted(expected);
    // VarBstrCmp answers a VARCMP code, not success or failure: 0 means less and 1 means equal, so
    // a test for S_OK would be wrong.
    return VarBstrCmp(name, wanted.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

// The attribute's text, or the empty text when it is absent or not a text.
HRESULT ReadAttribute(IXMLDOMNamedNodeMap* map, const wchar_t* name, std::wstring& value)
{
    value.clear();
    CBstr attributeName(name);
    CComRef<IXMLDOMNode> attribute;
    HRESULT hr = map->getNamedItem(attributeName.Get(), attribute.Out());
    // An absent attribute gives S_FALSE, which is returned with the value left empty.
    if (hr != S_OK || !attribute.Get())
        return hr;
    CVariant text;
    hr = attribute->get_nodeValue(text.Out());
    const VARIANT* v = text.Get();
    if (SUCCEEDED(hr) && v->vt == VT_BSTR && v->bstrVal)
        value.assign(v->bstrVal, SysStringLen(v->bstrVal));
    return hr;
}

// False, with `hr` set, when the attribute map cannot be had; otherwise `hr`
// is the result of the last attribute access.
bool ReadAttributes(IXMLDOMNode* node, const wchar_t* const* names, size_t count, std::wstring* values, HRESULT& hr)
{
    CComRef<IXMLDOMNamedNodeMap> map;
    hr = node->get_attributes(map.Out());
    if (FAILED(hr) || !map.Get()) {
        // Success without a map becomes E_FAIL, so a false answer comes with a failure code.
        hr = FAILED(hr) ? hr : E_FAIL;
        return false;
    }
    // A missing attribute does not stop the loop. With minLevel absent and maxLevel present,
    // minLevel stays empty and hr ends as S_OK.
    for (size_t i = 0; i < count; ++i)
        hr = ReadAttribute(map.Get(), names[i], values[i]);
    return true;
}

// The file is outside input: no DTD, no external entity, schema or subset.
// The properties must take, or the file is not read at all.
bool PrepareSafeParsing(IXMLDOMDocument* doc)
{
    // Compared with S_OK because S_FALSE, too, would mean that the setting did not take.
    if (doc->put_validateOnParse(VARIANT_FALSE) != S_OK || doc->put_resolveExternals(VARIANT_FALSE) != S_OK)
        return false;
    // setProperty exists only from IXMLDOMDocument2 on, so a parser without that interface is
    // refused.
    CComRef<IXMLDOMDocument2> doc2;
    if (FAILED(doc->QueryInterface(kIidDomDocument2, doc2.OutVoid())) || !doc2.Get())
        return false;
    CBstr property(L"ProhibitDTD");
    CVariant on;
    on.Get()->vt = VT_BOOL;
    on.Get()->boolVal = VARIANT_TRUE;
    return doc2->setProperty(property.Get(), *on.Get()) == S_OK;
}

// Balances the thread's COM initialisation for the time of the read.
class CComScope {
public:
    CComScope() : m_hr(CoInitialize(nullptr)) {}
    ~CComScope()
    {
        // Only these two results count as an initialisation to undo. RPC_E_CHANGED_MODE adds none,
        // and a CoUninitialize for it would take away one that belongs to other code.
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
    // Without a file the settings stay as CLogSysInfo built them, and COM is not started.
    if (GetFileAttributesW(m_strPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // Load runs also when the thread is already in another apartment model.
    CComScope com;
    // Load releases its interface pointers before it returns, so they are gone when the COM scope
    // ends.
    Load();
}

CLogSysInfoFromXML::~CLogSysInfoFromXML()
{
    // The settings are reference counted, so this gives up one reference and does not delete
    // outright.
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
    // A BSTR that cannot be had ends the read like any other failure; what
    // earlier elements applied stays.
    try {
        CComRef<IXMLDOMDocument> doc;
        if (FAILED(CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument,
                doc.OutVoid())) || !doc.Get())
            return;
        // With async off, load returns only after parsing has finished, and the tree can be walked
        // at once.
        if (FAILED(doc->put_async(VARIANT_FALSE)) || !PrepareSafeParsing(doc.Get()))
            return;
        CVariant source;
        // The type is set only after the allocation succeeded; until then the variant is VT_EMPTY
        // and clearing it frees nothing.
        source.Get()->bstrVal = SysAllocString(m_strPath.c_str());
        if (!source.Get()->bstrVal)
            return;
        source.Get()->vt = VT_BSTR;
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // A parse error can come back as S_FALSE, which FAILED lets through, so the flag is tested
        // as well.
        if (FAILED(doc->load(*source.Get(), &loaded)) || loaded != VARIANT_TRUE)
            return;
        // The parser may accept a DTD despite ProhibitDTD: refuse the document.
        CComRef<IXMLDOMDocumentType> doctype;
        // A document without a DTD gives a null doctype, so any pointer here means one is present.
        if (FAILED(doc->get_doctype(doctype.Out())) || doctype.Get())
            return;
        CComRef<IXMLDOMElement> element;
        if (FAILED(doc->get_documentElement(element.Out())) || !element.Get())
            return;
        CComRef<IXMLDOMNode> root;
        if (FAILED(element->QueryInterface(kIidDomNode, root.OutVoid())) || !root.Get())
            return;
        CComRef<IXMLDOMNodeList> children;
        if (FAILED(root->get_childNodes(children.Out())) || !children.Get())
            return;
        children->reset();
        for (;;) {
            CComRef<IXMLDOMNode> child;
            if (children->nextNode(child.Out()) != S_OK || !child.Get())
                break;
            // The result is ignored, so an element that cannot be read does not keep the next ones
            // from being applied.
            ReadElement(child.Get());
        }
    } catch (long) {
    }
}

HRESULT CLogSysInfoFromXML::ReadElement(IXMLDOMNode* node)
{
    CBstr name;
    HRESULT hr = node->get_nodeName(name.Out());
    if (FAILED(hr))
        return hr;
    if (NameIs(name.Get(), L"FACTORY"))
        return ReadFactory(node);
    if (NameIs(name.Get(), L"FILTERLIST"))
        return ReadFilterList(node);
    // Other nodes, such as comments, are skipped without counting as failures.
    return S_FALSE;
}

HRESULT CLogSysInfoFromXML::ReadFactory(IXMLDOMNode* node)
{
    std::wstring values[kFactoryAttributes];
    HRESULT hr = S_OK;
    if (!ReadAttributes(node, kFactoryAttributeNames, kFactoryAttributes, values, hr))
        return hr;
    // Only the exact text "true" turns autoflush on; "True", "1" or a missing attribute leaves it
    // off.
    const bool autoflush = values[kAutoflush] == L"true";
    // Starts at the discarding factory, which stays when the interface name is wrong or no row
    // matches the class.
    IOutputLogSystemFactory* (*make)(bool, const wchar_t*) = MakeNull;
    if (values[kName] == kFactoryInterface) {
        for (const FactoryClass& row : kFactoryClasses) {
            if (values[kClass] == row.className)
                make = row.make;
        }
    }
    m_pSettings->SetFactory(make(autoflush, values[kLocation].c_str()));
    // This reflects the last attribute, location: a FACTORY without one answers S_FALSE although
    // its factory was set.
    return hr;
}

HRESULT CLogSysInfoFromXML::ReadFilterList(IXMLDOMNode* node)
{
    CComRef<IXMLDOMNodeList> children;
    HRESULT hr = node->get_childNodes(children.Out());
    if (FAILED(hr) || !children.Get())
        return FAILED(hr) ? hr : E_FAIL;
    hr = children->reset();
    for (;;) {
        CComRef<IXMLDOMNode> child;
        hr = children->nextNode(child.Out());
        if (hr != S_OK || !child.Get())
            break;
        ReadFilter(child.Get());
    }
    // At the normal end of the list this is the S_FALSE of nextNode, not S_OK.
    return hr;
}

HRESULT CLogSysInfoFromXML::ReadFilter(IXMLDOMNode* node)
{
    CBstr name;
    // Children with another name are turned away here, so the list may hold comments between its
    // filters.
    if (FAILED(node->get_nodeName(name.Out())) || !NameIs(name.Get(), L"FILTER"))
        return E_FAIL;
    std::wstring values[kFilterAttributes];
    HRESULT hr = S_OK;
    if (!ReadAttributes(node, kFilterAttributeNames, kFilterAttributes, values, hr))
        return hr;
    // _wtoi gives 0 for an empty text or one that is not a number: minLevel "2" without maxLevel
    // is passed on as 2 and 0.
    const long maxLevel = _wtoi(values[kMaxLevel].c_str());
    const long minLevel = _wtoi(values[kMinLevel].c_str());
    m_pSettings->GetState()->AddFilter(values[kSubject].c_str(), minLevel, maxLevel);
    return hr;
}

} // namespace qxLogSys
