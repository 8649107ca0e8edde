// Mutates a container file where the format is decided: bytes of the tag,
// its header fields and declared size, frame headers (ids, sizes, flags),
// text encodings and bodies, the audio and secure header blocks, and the
// file's length (cut short, grown, bytes inserted or removed, frames copied,
// pieces of other seeds spliced in). Each step is named for the recipe. The
// journal of a file with a pending write, behind the end the write gives the
// file, has mutations of its own: torn, bits flipped, sizes and offsets
// replaced, bytes appended behind it.
#pragma once
#include "Rng.h"
#include "SeedCorpus.h"
#include <string>
#include <vector>

class CMutator {
public:
    // Inputs never grow beyond this, so a run keeps its pace.
    static const size_t kMaxInputSize = 256 * 1024;

    explicit CMutator(const std::vector<SeedFile>& corpus) : m_corpus(corpus) {}

    // Applies `steps` mutations to `file`; their names are appended to `recipe`.
    void Mutate(FuzzBytes& file, CRng& rng, int steps, std::string& recipe) const;
    // The same for the bytes from `journalAt` on alone.
    void MutateJournal(FuzzBytes& file, size_t journalAt, CRng& rng, int steps, std::string& recipe) const;

private:
    const std::vector<SeedFile>& m_corpus;
};
