/*
 * Walks the import tables of a loaded module in memory and swaps single function pointers in them.
 * ForEach finds the slots by DLL and function name, and its visitor can hand a slot to Point for
 * replacement.
 */
#include "ImportSlots.h"
#include <cstring>

namespace ImportSlots {

// Returns false only when the module has no import directory; a DLL that is not among the imports
// still gives true, with no visit made.
bool ForEach(HMODULE module, const char* dll, const Visitor& visit)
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
        // Both tables run in parallel, so they must advance together; a zero entry ends them.
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries no name to pass on.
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

// Saves the old address before storing the hook, so a hook that calls through *previous has its
// target from the first call. On failure neither is touched.
bool Point(ULONG_PTR* slot, void* hook, void** previous)
{
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
        return false;
    *previous = reinterpret_cast<void*>(*slot);
    *slot = reinterpret_cast<ULONG_PTR>(hook);
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

} // namespace ImportSlots
