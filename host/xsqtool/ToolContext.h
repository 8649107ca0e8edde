// What every command shares: COM, the plug-in host and output helpers.
#pragma once
#include "PluginHost.h"
#include <string>

struct ToolContext {
    CPluginHost host;
    // Text written to stdout in UTF-8, whatever the console code page.
    void Print(const std::wstring& text);
};
