/*
 * Writes or removes registry keys as a text script describes them. RunResource loads the script
 * from a module resource and sets the replacements; Run expands the %names%, parses the text into
 * a tree of KeyNode per root key, and walks that tree with RegisterKey or UnregisterKey. The
 * parsing methods share one cursor, m_text and m_pos. Expansion and parsing finish before the
 * registry is touched, so a syntax error changes nothing, whereas a registry error midway leaves
 * the keys already written in place.
 */
#include "Registrar.h"
#include "WinHandles.h"
#include <shlwapi.h>
#include <cwctype>

namespace comlite {

namespace {
const HRESULT kSyntaxError = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

struct RootName {
    const wchar_t* shortName;
    const wchar_t* longName;
    HKEY key;
};
// Either spelling gives the same predefined handle, which needs no closing.
const RootName kRoots[] = {
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKU", L"HKEY_USERS", HKEY_USERS},
};
} // namespace

// Null means an unknown name, which Parse turns into a syntax error.
HKEY CRegistrar::RootFromName(const std::wstring& name)
{
    for (const RootName& r : kRoots) {
        if (_wcsicmp(name.c_str(), r.shortName) == 0 || _wcsicmp(name.c_str(), r.longName) == 0)
            return r.key;
    }
    return nullptr;
}

// A single pass over the script: inserted text is not scanned again, so a percent sign inside a
// module path survives. "%%" has an empty name between its signs and gives one "%". An unknown
// name or a missing closing sign is an error.
HRESULT CRegistrar::Expand(const std::wstring& script, std::wstring& out) const
{
    out.clear();
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != L'%') {
            out += script[i];
            continue;
        }
        size_t end = script.find(L'%', i + 1);
        if (end == std::wstring::npos)
            return kSyntaxError;
        std::wstring name = script.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out += L'%';
        } else {
            auto found = m_replacements.find(name);
            if (found == m_replacements.end())
                return kSyntaxError;
            out += found->second;
        }
        // Moves to the closing percent sign; the loop's ++i then steps past it.
        i = end;
    }
    return S_OK;
}

// Tokens: punctuation { } =, quoted strings ('' stands for one quote), words.
bool CRegistrar::NextToken(std::wstring& token, bool& quoted)
{
    // `quoted` lets callers tell a string such as '}' from the punctuation of the same text.
    token.clear();
    quoted = false;
    while (m_pos < m_text.size() && iswspace(m_text[m_pos]))
        ++m_pos;
    if (m_pos >= m_text.size())
        return false;
    wchar_t c = m_text[m_pos];
    // A key named by a GUID in braces is a word, not a block.
    if (c == L'{' && m_pos + 37 < m_text.size() && m_text[m_pos + 9] == L'-' && m_text[m_pos + 37] == L'}') {
        // A braced GUID has 38 characters: the opening brace, 36 digits and dashes, and the
        // closing brace at offset 37. Its first dash is at offset 9, after eight digits. Those two
        // offsets are what the test looks at; the digits are not checked.
        token = m_text.substr(m_pos, 38);
        m_pos += 38;
        return true;
    }
    if (c == L'{' || c == L'}' || c == L'=') {
        token = c;
        ++m_pos;
        return true;
    }
    // For example, 'it''s' reads as it's. A lone '' gives an empty token with `quoted` set and a
    // true result, so an empty string differs from the end of the text.
    if (c == L'\'') {
        quoted = true;
        ++m_pos;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == L'\'') {
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == L'\'') {
                    token += L'\'';
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return true;
            }
            token += m_text[m_pos++];
        }
        return false; // unterminated
    }
    // The first character is neither space nor punctuation here, so at least one is taken and the
    // cursor moves on. Stopping at the punctuation lets "Name=s" split without spaces.
    while (m_pos < m_text.size() && !iswspace(m_text[m_pos]) && m_text[m_pos] != L'=' && m_text[m_pos] != L'}' &&
        m_text[m_pos] != L'{')
        token += m_text[m_pos++];
    return true;
}

// Restoring m_pos is enough to undo the read, as NextToken keeps no other state between calls.
bool CRegistrar::PeekToken(std::wstring& token, bool& quoted)
{
    size_t saved = m_pos;
    bool ok = NextToken(token, quoted);
    m_pos = saved;
    return ok;
}

// Reads entries up to the closing brace of a block whose opening brace the caller has already
// taken. Text that ends before that brace is an error.
HRESULT CRegistrar::ParseKeys(std::vector<KeyNode>& keys)
{
    std::wstring tok;
    bool quoted = false;
    for (;;) {
        if (!NextToken(tok, quoted))
            return kSyntaxError;
        if (!quoted && tok == L"}")
            return S_OK;
        KeyNode node;
        bool isValue = false;
        // Modifiers may be combined in any order. A key really named like one of them must be
        // quoted, since a quoted token ends this loop.
        while (!quoted && (tok == L"NoRemove" || tok == L"ForceRemove" || tok == L"val")) {
            if (tok == L"NoRemove")
                node.noRemove = true;
            else if (tok == L"ForceRemove")
                node.forceRemove = true;
            else
                isValue = true;
            if (!NextToken(tok, quoted))
                return kSyntaxError;
        }
        node.name = tok;
        std::wstring next;
        bool nextQuoted = false;
        std::wstring data;
        bool hasData = false;
        // Only peeked at: without "=" the token is the block's brace or the next entry, and has to
        // stay unread for the code that handles it.
        if (PeekToken(next, nextQuoted) && !nextQuoted && next == L"=") {
            NextToken(next, nextQuoted);
            // Only string values: "= s 'text'".
            if (!NextToken(next, nextQuoted) || nextQuoted || _wcsicmp(next.c_str(), L"s") != 0)
                return kSyntaxError;
            if (!NextToken(data, nextQuoted) || !nextQuoted)
                return kSyntaxError;
            hasData = true;
        }
        if (isValue) {
            if (!hasData)
                return kSyntaxError;
            // A named value belongs to the enclosing key; stored as a marker node.
            node.values.emplace_back(node.name, data);
            // The empty name is what RegisterKey and UnregisterKey recognise a marker by. For
            // example, val A = s 'x' becomes a node without a name holding the pair A and x,
            // applied to the parent's handle.
            node.name.clear();
            keys.push_back(node);
            continue;
        }
        // Kept apart from the text because = s '' sets a default that is empty, and because
        // UnregisterKey decides by this flag.
        node.hasDefault = hasData;
        node.defaultValue = data;
        if (PeekToken(next, nextQuoted) && !nextQuoted && next == L"{") {
            NextToken(next, nextQuoted);
            // The nested call takes everything through the matching brace, so this loop goes on
            // with the next sibling.
            HRESULT hr = ParseKeys(node.children);
            if (FAILED(hr))
                return hr;
        }
        keys.push_back(node);
    }
}

// Expects a series of unquoted root names, each with a block in braces. A root named twice gets
// two entries, worked through in script order.
HRESULT CRegistrar::Parse(const std::wstring& text, Roots& roots)
{
    m_text = text;
    m_pos = 0;
    std::wstring tok;
    bool quoted = false;
    while (NextToken(tok, quoted)) {
        HKEY root = quoted ? nullptr : RootFromName(tok);
        if (!root)
            return kSyntaxError;
        if (!NextToken(tok, quoted) || quoted || tok != L"{")
            return kSyntaxError;
        roots.emplace_back(root, std::vector<KeyNode>());
        HRESULT hr = ParseKeys(roots.back().second);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The keys below HKLM\Software\Classes become HKCR keys (which then map to
// the classes root). Software and HKLM entries left empty are dropped, so a
// per-user run never opens a machine key for writing.
void CRegistrar::MoveMachineClasses(Roots& roots)
{
    // Collected here and added after the loops, since growing `roots` inside the range loop would
    // invalidate its iterators. Example: HKLM { Software { Classes { K } } } becomes HKCR { K };
    // Software, now without children or default, is dropped, and then the empty HKLM entry.
    std::vector<KeyNode> moved;
    for (auto& root : roots) {
        if (root.first != HKEY_LOCAL_MACHINE)
            continue;
        for (KeyNode& software : root.second) {
            if (_wcsicmp(software.name.c_str(), L"Software") != 0)
                continue;
            auto& children = software.children;
            // erase returns the following element, so the iterator advances by itself only when
            // nothing was erased. The children are copied out first because erase destroys them.
            for (auto it = children.begin(); it != children.end();) {
                if (_wcsicmp(it->name.c_str(), L"Classes") == 0) {
                    moved.insert(moved.end(), it->children.begin(), it->children.end());
                    it = children.erase(it);
                } else {
                    ++it;
                }
            }
        }
        auto& nodes = root.second;
        for (auto it = nodes.begin(); it != nodes.end();) {
            if (_wcsicmp(it->name.c_str(), L"Software") == 0 && it->children.empty() && !it->hasDefault)
                it = nodes.erase(it);
            else
                ++it;
        }
    }
    for (auto it = roots.begin(); it != roots.end();) {
        if (it->first == HKEY_LOCAL_MACHINE && it->second.empty())
            it = roots.erase(it);
        else
            ++it;
    }
    if (!moved.empty())
        roots.emplace_back(HKEY_CLASSES_ROOT, moved);
}

HRESULT CRegistrar::RegisterKey(HKEY parent, const KeyNode& node)
{
    if (node.name.empty()) {
        // Named value of the enclosing key.
        for (const auto& v : node.values) {
            // The size is in bytes and includes the terminating null, as REG_SZ data should: "abc"
            // gives (3 + 1) * 2 = 8.
            LONG rc = RegSetValueExW(parent, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                static_cast<DWORD>((v.second.size() + 1) * sizeof(wchar_t)));
            if (rc != ERROR_SUCCESS)
                return HRESULT_FROM_WIN32(rc);
        }
        return S_OK;
    }
    // Clears the whole old subtree, because RegCreateKeyExW would open an existing key with its
    // former content. The result is ignored: at a first registration there is nothing to delete.
    if (node.forceRemove)
        SHDeleteKeyW(parent, node.name.c_str());
    win::CRegKey key;
    LONG rc = RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.Put(), nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    HRESULT hr = S_OK;
    if (node.hasDefault) {
        rc = RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(node.defaultValue.c_str()),
            static_cast<DWORD>((node.defaultValue.size() + 1) * sizeof(wchar_t)));
        if (rc != ERROR_SUCCESS)
            hr = HRESULT_FROM_WIN32(rc);
    }
    // Children are created under the handle just opened; the first failure ends the loop and
    // travels up through every level to Run.
    for (size_t i = 0; SUCCEEDED(hr) && i < node.children.size(); ++i)
        hr = RegisterKey(key.Get(), node.children[i]);
    return hr;
}

// Removal goes as far as it can: failed deletions are not reported and the answer is S_OK.
// Children go before their parent because a key with subkeys cannot be deleted.
HRESULT CRegistrar::UnregisterKey(HKEY parent, const KeyNode& node)
{
    if (node.name.empty()) {
        for (const auto& v : node.values)
            RegDeleteValueW(parent, v.first.c_str());
        return S_OK;
    }
    // Takes the subtree whole, whatever else was put in it, without visiting the children or
    // looking at noRemove.
    if (node.forceRemove) {
        SHDeleteKeyW(parent, node.name.c_str());
        return S_OK;
    }
    win::CRegKey key;
    if (RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_READ | KEY_WRITE, key.Put()) != ERROR_SUCCESS)
        return S_OK; // already gone
    for (const KeyNode& child : node.children)
        UnregisterKey(key.Get(), child);
    // Counted after the children are gone. A key whose default the script set still holds that
    // value, so it counts 1 and qualifies through hasDefault instead; a key without a default goes
    // only at 0 subkeys and 0 values, so another program's value keeps it.
    DWORD subkeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                           nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0;
    // Closed before the key itself is deleted.
    key.Reset();
    // A key that other software filled stays: RegDeleteKey refuses keys with subkeys.
    if (!node.noRemove && (node.hasDefault || empty))
        RegDeleteKeyW(parent, node.name.c_str());
    return S_OK;
}

HRESULT CRegistrar::Run(const std::wstring& script, bool registering)
{
    std::wstring text;
    HRESULT hr = Expand(script, text);
    if (FAILED(hr))
        return hr;
    Roots roots;
    hr = Parse(text, roots);
    if (FAILED(hr))
        return hr;
    if (m_classesRoot)
        MoveMachineClasses(roots);
    for (const auto& root : roots) {
        // Only HKCR is redirected to the given classes key; other roots are used as they are.
        HKEY parent = (m_classesRoot && root.first == HKEY_CLASSES_ROOT) ? m_classesRoot : root.first;
        for (const KeyNode& node : root.second) {
            // Judged by the top-level name alone. When an unregistration keeps shared keys, the
            // CLSID and Interface trees are still removed, while a ProgID or extension key beside
            // them is skipped.
            const bool shared =
                _wcsicmp(node.name.c_str(), L"CLSID") != 0 && _wcsicmp(node.name.c_str(), L"Interface") != 0;
            if (!registering && m_keepShared && root.first == HKEY_CLASSES_ROOT && shared)
                continue;
            hr = registering ? RegisterKey(parent, node) : UnregisterKey(parent, node);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CRegistrar::RunResource(HMODULE module, UINT id, const wchar_t* modulePath, bool registering, HKEY classes,
    bool keepShared, const std::vector<std::pair<std::wstring, std::wstring>>& extra)
{
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
    if (!res)
        return HRESULT_FROM_WIN32(GetLastError());
    HGLOBAL data = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    // LockResource points into the loaded module, so there is nothing to free. The data has no
    // promised terminator, which is why the size goes along below.
    const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    if (!bytes)
        return HRESULT_FROM_WIN32(GetLastError());
    std::wstring script;
    // The bytes FF FE mark UTF-16 text and are left out: 10 bytes give (10 - 2) / 2 = 4
    // characters. Anything else is read in the system's ANSI code page, with a first call to
    // measure and a second to convert.
    if (size >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        script.assign(reinterpret_cast<const wchar_t*>(bytes + 2), (size - 2) / sizeof(wchar_t));
    } else {
        int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
        script.resize(n);
        MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), &script[0], n);
    }
    // Expansion runs before tokens are read, so a quote in the path would end the script's string
    // early. C:\it's\a.dll is therefore passed as C:\it''s\a.dll, which NextToken turns back.
    // Stepping by 2 skips both quotes; a smaller step would find the same quote again without end.
    std::wstring quoted = modulePath;
    for (size_t i = 0; (i = quoted.find(L'\'', i)) != std::wstring::npos; i += 2)
        quoted.insert(i, 1, L'\'');
    CRegistrar registrar;
    registrar.AddReplacement(L"MODULE", quoted);
    registrar.AddReplacement(L"Module", quoted);
    registrar.AddReplacement(L"Module_Raw", modulePath);
    // These texts are not doubled here, so one used inside a quoted string must arrive with its
    // quotes already doubled.
    for (const auto& replacement : extra)
        registrar.AddReplacement(replacement.first, replacement.second);
    registrar.MapClassesRoot(classes);
    registrar.KeepSharedKeys(keepShared);
    return registrar.Run(script, registering);
}

} // namespace comlite
