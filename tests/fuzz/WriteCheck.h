// What a tag write must have done to the file, checked on the bytes alone:
// a rewrite keeps every byte behind the old tag behind a new tag of exactly
// 1024 bytes whose title frame holds what was written; a refused write
// leaves the file as it was.
#pragma once
#include <optional>
#include <string>
#include <vector>

using FuzzBytes = std::vector<unsigned char>;

// Total size of the tag a file starts with, as the reader takes it (header
// and declared body); 0 when the file is too short to have a tag header.
unsigned long TagTotalSize(const FuzzBytes& file);

// The title written: no value means the frame was removed; an empty text is
// an empty UTF-16 frame.
using ExpectedTitle = std::optional<std::u16string>;

// Problems found in `after`, the file rewritten from `before` (empty: none).
std::vector<std::string> CheckRewrite(const FuzzBytes& before, const FuzzBytes& after, const ExpectedTitle& title);
std::vector<std::string> CheckUnchanged(const FuzzBytes& before, const FuzzBytes& after);
