// Opening a file for a command that writes it (set, repair). The plug-in's
// own CanRead answer comes first: a file it does not take for a container is
// not opened for writing at all, and the message says so.
#pragma once
#include <string>

class CTrackSession;

// Answers 0 with the file open read-write in `session`, else the exit code
// of the message it printed.
int OpenForWriting(CTrackSession& session, const std::wstring& path);
