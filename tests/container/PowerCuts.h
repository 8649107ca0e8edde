// What a power cut may leave of a file while a run of recorded changes
// reaches it, and what a read-write open then makes of each such state.
//
// The model: what the last completed flush had written is on disk. Of the
// changes since (an epoch), the disk may have kept any subset of the pages
// written, each page as it stood after any of the writes to it in the epoch,
// and the file's length follows the pages it kept (a write past the end
// lengthens the file only with its pages). An epoch that changes the file's
// end is taken change by change, in order.
//
// From each epoch this builds: every prefix of its changes (what a kill
// leaves), every write cut off halfway, and patterns of each write's pages
// (none, all, first, last, halves, odd and even pages, random subsets), each
// with the epoch's other writes all kept, none kept, or those before it kept;
// for an epoch of two writes, patterns of both paired; and, for an epoch of
// few pages, every subset of them.
#pragma once
#include "WriteCutter.h"
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using FileBytes = std::vector<unsigned char>;

class CPowerCuts {
public:
    static const size_t kPage = 4096;

    struct Options {
        // Epochs that write at most this many pages get every subset of them.
        size_t ulAllSubsetsUpTo = 10;
        // Random subsets of each write's pages.
        unsigned uRandomPatterns = 3;
        unsigned uSeed = 1;
    };

    using Visit = std::function<void(const std::string& what, const FileBytes& file)>;

    CPowerCuts(const FileBytes& before, const std::vector<CRecordedChange>& changes, const Options& options);

    // Epochs: the changes up to each flush, and those after the last one.
    size_t EpochCount() const { return m_epochs.size(); }
    // Calls `visit` once for each distinct state of the epochs `wanted` picks
    // (by index), in order; the state with every change kept comes last.
    void ForEachState(const std::function<bool(size_t epoch)>& wanted, const Visit& visit) const;

private:
    struct Epoch {
        size_t first, end; // changes [first, end); a flush follows, or nothing
    };
    void EpochStates(size_t e, const FileBytes& base, const Visit& visit) const;

    FileBytes m_before;
    std::vector<CRecordedChange> m_changes;
    Options m_options;
    std::vector<Epoch> m_epochs;
};

// How the states of one run came out.
struct CPowerCutTally {
    size_t states = 0, oldFiles = 0, newFiles = 0, damaged = 0;
    std::vector<std::string> failures; // the first few, described
    void Add(const CPowerCutTally& other);
    std::string Line() const;
};

// Recovers states through a real read-write open of the file at `path`.
// Each must become the old or the new file byte for byte (the new one only,
// when `bOnlyNew`); reading it through its journal before must give that
// same file, and write nothing.
class CPowerCutCheck {
public:
    CPowerCutCheck(const std::wstring& path, const FileBytes& oldFile, const FileBytes& newFile, bool bOnlyNew);
    void Check(const std::string& what, const FileBytes& state, CPowerCutTally& tally) const;

private:
    std::wstring m_path;
    const FileBytes& m_old;
    const FileBytes& m_new;
    bool m_bOnlyNew;
};

// `change` applied to `file`; a write with its first `ulLength` bytes only.
void ApplyChange(FileBytes& file, const CRecordedChange& change, size_t ulLength);
void ApplyChange(FileBytes& file, const CRecordedChange& change);

// The whole file as an open that may not write reads it: through its journal
// when it carries one.
FileBytes ReadThroughJournal(const std::wstring& path);
