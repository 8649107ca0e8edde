// Owners of kernel handles, find handles, registry keys and loaded modules.
#pragma once
#include "WinHolder.h"
#include <windows.h>

namespace win {

// CreateFile answers INVALID_HANDLE_VALUE and most other calls null, so
// both mean "none" for every kernel handle.
inline bool IsNoHandle(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

// A kernel handle (mutex, event, thread, process, mapping) that starts null.
struct HandleTraits {
    using Type = HANDLE;
    static Type None() { return nullptr; }
    static bool IsNone(Type h) { return IsNoHandle(h); }
    static bool Free(Type h) { return CloseHandle(h) != FALSE; }
};
// A file handle, which starts as INVALID_HANDLE_VALUE like CreateFile's failure.
struct FileHandleTraits : HandleTraits {
    static Type None() { return INVALID_HANDLE_VALUE; }
};
// A FindFirstFile search.
struct FindHandleTraits {
    using Type = HANDLE;
    static Type None() { return INVALID_HANDLE_VALUE; }
    static bool IsNone(Type h) { return h == INVALID_HANDLE_VALUE; }
    static bool Free(Type h) { return FindClose(h) != FALSE; }
};
struct RegKeyTraits : CNullIsNone<HKEY> {
    static bool Free(Type key) { return RegCloseKey(key) == ERROR_SUCCESS; }
};
struct ModuleTraits : CNullIsNone<HMODULE> {
    static bool Free(Type module) { return FreeLibrary(module) != FALSE; }
};
// A LocalAlloc block, as FormatMessage's FORMAT_MESSAGE_ALLOCATE_BUFFER gives.
template <class T>
struct LocalMemTraits : CNullIsNone<T*> {
    static bool Free(T* p) { return LocalFree(p) == nullptr; }
};

using CHandle = CUniqueHolder<HandleTraits>;
using CFileHandle = CUniqueHolder<FileHandleTraits>;
using CFindHandle = CUniqueHolder<FindHandleTraits>;
using CRegKey = CUniqueHolder<RegKeyTraits>;
using CModule = CUniqueHolder<ModuleTraits>;
template <class T>
using CLocalMem = CUniqueHolder<LocalMemTraits<T>>;

} // namespace win
