// The figures a leak shows in: committed private memory, open handles, COM
// objects alive (the plug-in's, by its module's own answer, and the host
// objects it created) and COM task-memory blocks alive. Taken the way Wine
// gives them: private bytes as PagefileUsage, handles by probing.
#pragma once
#include <windows.h>
#include <string>

class CProcessFigures {
public:
    // Takes the figures now.
    CProcessFigures();

    SIZE_T PrivateBytes() const { return m_privateBytes; }
    long Handles() const { return m_lHandles; }
    long HostObjects() const { return m_lHostObjects; }
    // The plug-in module answers DllCanUnloadNow with S_OK: none of its
    // objects or locks is left.
    bool PluginUnloadable() const { return m_bPluginUnloadable; }
    long TaskBlocks() const { return m_lTaskBlocks; }
    // Live COM objects: the host objects, and one for a plug-in module that
    // still holds anything (it tells no number).
    long ComObjects() const { return m_lHostObjects + (m_bPluginUnloadable ? 0 : 1); }

    std::string Describe() const;

    static long CountHandles();
    static SIZE_T CountPrivateBytes();
    static bool IsPluginUnloadable();

private:
    SIZE_T m_privateBytes;
    long m_lHandles;
    long m_lHostObjects;
    bool m_bPluginUnloadable;
    long m_lTaskBlocks;
};
