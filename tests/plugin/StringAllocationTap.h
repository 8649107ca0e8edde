// Makes the string allocations of a plug-in DLL loaded in this process fail on
// request. The DLL's code is left as it was built: only its imports of
// SysAllocString and SysAllocStringLen are pointed at wrappers that count the
// calls and answer null, as the system does without memory, for the chosen
// one. Strings made inside oleaut32 itself (a VariantCopy) are not counted.
#pragma once
#include <windows.h>
#include <string>

class CStringAllocationTap {
public:
    // Patches `module`'s imports; false with `error` set when one is not
    // imported by name.
    static bool Install(HMODULE module, std::string& error);
    static void Remove(HMODULE module);
    // Starts counting again; allocation `ulFailAt` (1-based) from now on
    // answers null, 0 lets all of them pass.
    static void FailAt(unsigned long ulFailAt);
    // Allocations since the last FailAt.
    static unsigned long Calls();
};
