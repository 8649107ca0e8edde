#include "EdgeMap.h"
#include "InputRunner.h"
#include "TestDir.h"

size_t CEdgeMap::Merge(const BYTE* pRun)
{
    size_t added = 0;
    for (DWORD i = 0; i < kEdgeMapSize; ++i) {
        if (pRun[i] && !m_seen[i]) {
            m_seen[i] = 1;
            ++added;
        }
    }
    m_count += added;
    return added;
}

std::vector<DWORD> CEdgeMap::EdgesOf(const BYTE* pRun)
{
    std::vector<DWORD> edges;
    for (DWORD i = 0; i < kEdgeMapSize; ++i) {
        if (pRun[i])
            edges.push_back(i);
    }
    return edges;
}

bool CEdgeMap::Save(const std::wstring& path) const
{
    return WriteFileBytes(path, m_seen);
}

bool CEdgeMap::MergeFile(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadAllBytes(path);
    if (bytes.size() != kEdgeMapSize)
        return false;
    Merge(bytes.data());
    return true;
}
