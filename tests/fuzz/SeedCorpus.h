// The seed corpus: container files made by the fixture builder, valid ones
// of every shape the reader and writer know (both encodings, both codecs, a
// tag of 10 and of 1024 bytes, a data block larger than one move chunk) and
// a few just outside the format.
#pragma once
#include "WriteCheck.h"
#include <string>
#include <vector>

struct SeedFile {
    std::string name;
    FuzzBytes bytes;
    // For a file with a pending write: the file before that write and the
    // file it makes; else both empty.
    FuzzBytes pendingOld, pendingNew;
};

std::vector<SeedFile> BuildSeedCorpus();
