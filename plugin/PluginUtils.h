// Builds the plug-in's version text from the host's version number.
#pragma once
#include <windows.h>
#include <string>

class CPluginUtils {
public:
    virtual ~CPluginUtils() = default;
    HRESULT QueryVersion(std::wstring& version);
};
