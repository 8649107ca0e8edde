// Whether a file carries a write that was cut off, read from the journal at
// its end without the plug-in and without writing. The plug-in finishes such
// a write at the next read-write open of the file.
#pragma once
#include "WriteJournal.h"
#include <string>

// kNone also when the file cannot be read at all. `pJournal` receives what
// was found. Journals of both layouts are found.
CWriteJournal::State FindPendingWrite(const std::wstring& path, CWriteJournal* pJournal = nullptr);
