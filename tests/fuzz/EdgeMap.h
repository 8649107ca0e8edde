// The edges the fuzz DLL's code has run through: the union of the maps of
// every input so far, as the driver keeps it to tell an input that reached
// something new. As other coverage-guided fuzzers do, an edge also counts as
// new when an input runs it a new number of times, by classes (1, 2, 3, 4 to
// 7, 8 to 15, 16 to 31, 32 to 127, 128 or more): a frame loop gone round
// once more is a new state of the reader. Edges reached are counted alone.
#pragma once
#include "FuzzDll.h"
#include <string>
#include <vector>

class CEdgeMap {
public:
    CEdgeMap() : m_seen(kEdgeMapSize, 0) {}

    // Adds one input's map; answers how many of its edges were new, or run a
    // new number of times.
    size_t Merge(const BYTE* pRun);
    // Edges reached.
    size_t Count() const { return m_count; }
    // One input's map as its edges with the classes of their counts, by
    // place and class bit: what Merge would add to an empty map.
    static std::vector<DWORD> EdgesOf(const BYTE* pRun);

    // The map as a file, so the maps of several runs can be joined.
    bool Save(const std::wstring& path) const;
    bool MergeFile(const std::wstring& path);

private:
    std::vector<BYTE> m_seen;
    size_t m_count = 0;
};
