#include "ImportTap.h"
#include <cstring>
#include <functional>

namespace ImportTap {

namespace {

// Answers false to stop the walk.
using Visitor = std::function<bool(const char* name, ULONG_PTR* slot)>;

// Calls `visit` with each function `module` imports by name from `dll` and the
// slot it is called through, until `visit` answers false. False when the
// module has no import table.
bool ForEachSlot(HMODULE module, const char* dll, const Visitor& visit)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return false;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0)
            continue;
        // The name table stays as linked; the address table holds the targets.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* name = reinterpret_cast<const char*>(
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            if (!visit(name, &slots->u1.Function))
                return true;
        }
    }
    return true;
}

// Points `slot` at `target` and answers in `previous` what it pointed at;
// false, with nothing changed, when the slot cannot be made writable.
bool Point(ULONG_PTR* slot, void* target, void** previous)
{
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
        return false;
    if (previous)
        *previous = reinterpret_cast<void*>(*slot);
    *slot = reinterpret_cast<ULONG_PTR>(target);
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

} // namespace

bool Install(HMODULE module, const char* dll, const Hook* hooks, size_t count, std::string& error)
{
    for (size_t i = 0; i < count; ++i)
        *hooks[i].real = nullptr;
    bool refused = false;
    const bool any = ForEachSlot(module, dll, [&](const char* name, ULONG_PTR* slot) {
        for (size_t i = 0; i < count; ++i) {
            if (std::strcmp(name, hooks[i].name) != 0)
                continue;
            if (!Point(slot, hooks[i].wrapper, hooks[i].real)) {
                error = std::string("cannot patch the import of ") + hooks[i].name;
                refused = true;
                return false;
            }
        }
        return true;
    });
    if (!any) {
        error = "the module imports nothing";
        return false;
    }
    if (refused)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (!*hooks[i].real) {
            error = std::string("the module does not import ") + dll + "!" + hooks[i].name + " by name";
            return false;
        }
    }
    return true;
}

void Remove(HMODULE module, const char* dll, const Hook* hooks, size_t count)
{
    ForEachSlot(module, dll, [&](const char* name, ULONG_PTR* slot) {
        for (size_t i = 0; i < count; ++i) {
            if (std::strcmp(name, hooks[i].name) == 0 && *hooks[i].real)
                Point(slot, *hooks[i].real, nullptr);
        }
        return true;
    });
}

ULONGLONG FilePosition(HANDLE h)
{
    LARGE_INTEGER zero = {}, at = {};
    SetFilePointerEx(h, zero, &at, FILE_CURRENT);
    return static_cast<ULONGLONG>(at.QuadPart);
}

} // namespace ImportTap
