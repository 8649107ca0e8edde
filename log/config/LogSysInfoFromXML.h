// Settings read from the XML configuration file: the output factory that its
// FACTORY element selects and the ranges of its FILTER elements. A missing or
// unusable file leaves the defaults (no output, no tracing); running out of
// memory while reading it is no such file and leaves the constructor as
// E_OUTOFMEMORY (a `long`) or std::bad_alloc.
#pragma once
#include "LogSysInfo.h"
#include <string>

struct IXMLDOMNode;

namespace qxLogSys {

class CLogSysInfoFromXML : public Common::CReference<ILogSysInfo> {
public:
    // Reads the file now, when something exists at `path`.
    explicit CLogSysInfoFromXML(const wchar_t* path);
    ~CLogSysInfoFromXML() override;

    IOutputLogSystemFactory* GetFactory() override;
    ILogFilter* GetFilter() override;

    virtual HRESULT ReadFactory(IXMLDOMNode* node);
    virtual HRESULT ReadFilter(IXMLDOMNode* node);
    virtual HRESULT ReadFilterList(IXMLDOMNode* node);
    virtual HRESULT ReadElement(IXMLDOMNode* node);
    virtual void Load();

private:
    std::wstring m_strPath;
    CLogSysInfo* m_pSettings;
};

} // namespace qxLogSys
