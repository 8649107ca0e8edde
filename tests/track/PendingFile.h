// A file as a tag write leaves it when it is cut off right after its journal
// was claimed: the old bytes, the journal behind the new end, nothing moved.
// Built with the container's own journal code, the way the writer starts.
#pragma once
#include "XsqBuilder.h"
#include <string>

struct PendingFile {
    CXsqBuilder::Bytes before;   // the file before the write
    CXsqBuilder::Bytes pending;  // what the cut-off write left
    CXsqBuilder::Bytes finished; // the file the write makes
};

// `old` is the file before the write; the write puts a tag with an ANSI
// title `newTitle` in front of everything behind the old tag.
PendingFile MakePendingFile(const std::wstring& path, const CXsqBuilder& old, const std::string& newTitle);
