// The frame of the commands that take only FILE... and do one thing to each
// file through one plug-in object: usage, the object, the exit code.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ToolContext;
class CTrackSession;

// Runs `each` on every file named in `args`; the exit code is 0 when every
// call answered 0, the usage code 2 without files or with an option.
int RunOnEachFile(ToolContext& context, const std::vector<std::wstring>& args, const wchar_t* pszCommand,
    const std::function<int(CTrackSession& session, const std::wstring& path)>& each);
