// The two kinds of tag write the crash tests interrupt, each with the file it
// starts from and the property written: a growth (a short tag in front of
// several move chunks) and the in-place rewrite of a 1024-byte tag.
#pragma once
#include <string>
#include <vector>

struct CCrashKind {
    const char* name;
    std::vector<unsigned char> (*build)();
    long lProperty;
    const wchar_t* text;
    // CTest processes the kill points of this kind are spread over.
    unsigned shards;
};

extern const CCrashKind kCrashKinds[2];
