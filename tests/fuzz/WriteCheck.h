// What a tag write must have done to the file, checked on the bytes alone:
// a rewrite keeps every byte behind the old tag behind a new tag of exactly
// 1024 bytes whose frame for the property written holds what was written; a
// refused write leaves the file as it was.
#pragma once
#include <optional>
#include <string>
#include <vector>

using FuzzBytes = std::vector<unsigned char>;

// Total size of the tag a file starts with, as the reader takes it (header
// and declared body); 0 when the file is too short to have a tag header.
unsigned long TagTotalSize(const FuzzBytes& file);

// The text written: no value means the frame was removed; an empty text is
// an empty UTF-16 frame.
using ExpectedText = std::optional<std::u16string>;

// Problems found in `after`, the file rewritten from `before` by writing
// `text` into the frame `frameId` ("TIT2", "TPE1" or "TALB"); empty: none.
std::vector<std::string> CheckRewrite(const FuzzBytes& before, const FuzzBytes& after, const std::string& frameId,
    const ExpectedText& text);
std::vector<std::string> CheckUnchanged(const FuzzBytes& before, const FuzzBytes& after);
