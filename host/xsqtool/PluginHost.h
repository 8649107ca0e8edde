// Loads the plug-in the way the host does: by its class id through COM,
// registering the DLLs beside the tool first when the class is unknown,
// unless the tool runs with a manifest that declares the plug-in's class.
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
    // True when the process's activation context declares the plug-in's class.
    static bool ActivatedByManifest();
    bool m_bComInitialised;
};
