// The edges the fuzz DLL's code has run through: the union of the maps of
// every input so far, as the driver keeps it to tell an input that reached
// something new.
#pragma once
#include "FuzzDll.h"
#include <string>
#include <vector>

class CEdgeMap {
public:
    CEdgeMap() : m_seen(kEdgeMapSize, 0) {}

    // Adds the edges of one input's map; answers how many were new.
    size_t Merge(const BYTE* pRun);
    size_t Count() const { return m_count; }
    // The edges of one input's map, by their place in it.
    static std::vector<DWORD> EdgesOf(const BYTE* pRun);

    // The map as a file, so the maps of several runs can be joined.
    bool Save(const std::wstring& path) const;
    bool MergeFile(const std::wstring& path);

private:
    std::vector<BYTE> m_seen;
    size_t m_count = 0;
};
