// The import address table of a loaded module, seen slot by slot. The test
// tools point single imports at wrappers of their own this way, so the code
// that calls those functions runs as it was built.
#pragma once
#include <windows.h>
#include <functional>

namespace ImportSlots {

// Answers false to stop the walk.
using Visitor = std::function<bool(const char* name, ULONG_PTR* slot)>;

// Calls `visit` with each function `module` imports by name from `dll` and the
// slot it is called through, until `visit` answers false. False when the
// module has no import table.
bool ForEach(HMODULE module, const char* dll, const Visitor& visit);
// Points `slot` at `hook` and answers in `previous` what it pointed at; false,
// with nothing changed, when the slot cannot be made writable.
bool Point(ULONG_PTR* slot, void* hook, void** previous);

} // namespace ImportSlots
