// What the fuzz builds of the plug-in export beside the COM entry points, for
// the driver: the edge map their instrumented code fills, and what the guard
// heap can say about an address. Only the fuzz variants of the DLL carry these.
#pragma once
#include <windows.h>

// Raised by the guard heap when a block is freed twice, freed through the
// wrong form of delete or with the wrong size, or was never one of its own;
// the one parameter is the heap's message (a NUL-terminated char string).
const DWORD kGuardHeapMisuse = 0xE0F7A001;

// Entries of the edge map: a caller and callee block pair, hashed.
const DWORD kEdgeMapSize = 0x10000;

// The edge map (kEdgeMapSize bytes, each the number of times its edge was
// run since the last reset, up to 255) and its reset.
using ZelFuzzCoverageFn = BYTE*(WINAPI*)();
using ZelFuzzCoverageResetFn = void(WINAPI*)();
// What `address` is to the guard heap ("1 byte past the end of a 40-byte
// block", "at byte 0 of a 12-byte block already freed"); an empty text when
// it is in none of its blocks. Safe to call from an exception filter.
using ZelFuzzHeapDescribeFn = void(WINAPI*)(const void* address, char* text, DWORD size);
// The planted variant only: makes one planted defect live ("tag-overread",
// "slot-overread", "use-after-free"); FALSE for a name it does not know.
using ZelFuzzPlantDefectFn = BOOL(WINAPI*)(const char* name);

// Set to "plain" before the DLL loads, the fuzz build allocates through the
// C runtime instead: the baseline of the guard heap's cost.
#define ZEL_FUZZ_HEAP_VARIABLE "ZEL_FUZZ_HEAP"
