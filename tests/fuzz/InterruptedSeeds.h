// Seeds with a pending write: files left by a writer process that the crash
// tests' CrashWriter ended hard in the middle of a tag write (a growth and a
// rewrite, at kill points spread over each), each kept with the file that
// write makes. They bring journals into the corpus for the mutators.
#pragma once
#include "SeedCorpus.h"
#include <string>
#include <vector>

// Appends the seeds to `corpus`; false with `error` set when the writer
// could not make them.
bool AddInterruptedSeeds(std::vector<SeedFile>& corpus, std::string& error);
