// Loads the plug-in the way the host does: by its class id through COM,
// registering the DLLs beside the tool first when the class is unknown.
#pragma once
#include "ZelXsq.h"
#include <string>

class CPluginHost {
public:
    CPluginHost();
    ~CPluginHost();
    CPluginHost(const CPluginHost&) = delete;
    CPluginHost& operator=(const CPluginHost&) = delete;

    // Creates a new plug-in object; the caller releases it.
    HRESULT Create(ITvxPcObject** ppObject, std::wstring& error);

private:
    static HRESULT RegisterBesideTool(const wchar_t* dllName);
    bool m_bComInitialised;
};
