// Runs a registrar script (the subset our scripts use: root keys, nested
// keys with default or named string values, NoRemove, ForceRemove, %NAME%
// replacements) in registration or unregistration mode. Unregistration
// removes a key the script gives a value of its own; a key it gives none,
// which may be another program's as well (a file type's key holding one
// value of ours), goes only once nothing is left in it.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace comlite {

class CRegistrar {
public:
    // Replacements for %NAME% in the script text.
    void AddReplacement(const std::wstring& name, const std::wstring& value) { m_replacements[name] = value; }

    // Keys the script puts under HKCR or HKLM\Software\Classes go below
    // `classes` instead (per-user registration: HKCU\Software\Classes). The
    // caller keeps it open.
    void MapClassesRoot(HKEY classes) { m_classesRoot = classes; }

    // Removal leaves the classes keys that 64-bit Windows shares between its
    // 32-bit and 64-bit views (all but CLSID and Interface: the ProgIDs),
    // while the other view's registration still needs them.
    void KeepSharedKeys(bool keep) { m_keepShared = keep; }

    HRESULT Run(const std::wstring& script, bool registering);

    // Loads the "REGISTRY" resource `id` of `module` (ANSI or UTF-16 text) and
    // runs it with MODULE, Module and Module_Raw set from modulePath and the
    // `extra` replacements; HKCR maps to `classes` when it is given.
    static HRESULT RunResource(HMODULE module, UINT id, const wchar_t* modulePath, bool registering,
        HKEY classes = nullptr, bool keepShared = false,
        const std::vector<std::pair<std::wstring, std::wstring>>& extra = {});

private:
    struct KeyNode {
        std::wstring name;
        bool noRemove = false;
        bool forceRemove = false;
        bool hasDefault = false;
        std::wstring defaultValue;
        std::vector<std::pair<std::wstring, std::wstring>> values;
        std::vector<KeyNode> children;
    };

    HRESULT Expand(const std::wstring& script, std::wstring& out) const;
    using Roots = std::vector<std::pair<HKEY, std::vector<KeyNode>>>;
    HRESULT Parse(const std::wstring& text, Roots& roots);
    static void MoveMachineClasses(Roots& roots);
    HRESULT ParseKeys(std::vector<KeyNode>& keys);
    bool NextToken(std::wstring& token, bool& quoted);
    bool PeekToken(std::wstring& token, bool& quoted);
    static HRESULT RegisterKey(HKEY parent, const KeyNode& node);
    static HRESULT UnregisterKey(HKEY parent, const KeyNode& node);
    static HKEY RootFromName(const std::wstring& name);

    std::map<std::wstring, std::wstring> m_replacements;
    HKEY m_classesRoot = nullptr;
    bool m_keepShared = false;
    std::wstring m_text;
    size_t m_pos = 0;
};

} // namespace comlite
