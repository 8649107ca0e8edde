// Deliberate memory errors of ZelXsqFuzzPlanted.dll, the variant the suite
// uses to show that the guard heap stops a run where a bad access happens.
// The build puts a call to these into its copies of the tag reader and of
// the journal's open path; each does its harm only while its defect is the
// one made live (ZelFuzzPlantDefect), and only for the inputs named below.
#pragma once
#include "Storage.h"
#include "WriteJournal.h"
#include <windows.h>

namespace ZelPlanted {

// After a frame body is read. "tag-overread": for a UTF-16 text of odd
// length, the last unit is read as two bytes, one past the body. "use-after-
// free": for an unknown text encoding, the body's copy is let go and its
// encoding byte read afterwards.
void FrameBody(const BYTE* pBody, unsigned long ulSize);
// After an open looked for a journal. "slot-overread": for a pending write
// whose move has begun, the header of the slot of the last chunk saved is
// read and a byte behind its end taken as part of it.
void JournalFound(CStorage& storage, const CWriteJournal& journal, CWriteJournal::State state);

} // namespace ZelPlanted
