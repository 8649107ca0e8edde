// Counts the calls that change one file, made by the plug-in DLL loaded in
// this process, and can end the process hard at a chosen one. The DLL's own
// code is left as it is: only its import address table is pointed at small
// wrappers for CreateFileW (to learn the handles of the target file),
// CloseHandle (a handle value is reused once closed), WriteFile and
// SetEndOfFile (the changes) and FlushFileBuffers (reported only). Calls on
// other files (the error log, trace files) pass through uncounted. The
// property handler, which has a stream and no handle, is tapped at its
// stream instead: writes and new sizes are the changes, commits are reported.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <string>

class CFileWriteTap {
public:
    // How the process ends at the chosen change.
    enum class Cut {
        kNone,  // no kill: count and report every change
        kWhole, // make the change, then end
        kHalf,  // a write gives only the first half of its bytes, then ends
    };
    // Exit code of a process ended by the tap.
    static const UINT kKilledExitCode = 86;

    // Patches `module`'s imports from kernel32; false with `error` set when a
    // wrapped function is not imported by name.
    static bool Install(HMODULE module, const std::wstring& targetPath, std::string& error);
    // A stream over `pStream` whose changes are counted as the file's, for
    // the handler to write through; the caller releases it.
    static IStream* TapStream(IStream* pStream);
    // End at change `ulAt` (1-based) in the way `cut` says.
    static void KillAt(unsigned long ulAt, Cut cut);
    // Changes seen so far.
    static unsigned long Changes();
};
