#include "EdgeMap.h"
#include "InputRunner.h"
#include "TestDir.h"

namespace {

// The class of a count as one bit; 0 for an edge not run.
BYTE CountClass(BYTE count)
{
    const BYTE bounds[] = {1, 2, 3, 4, 8, 16, 32, 128};
    BYTE bit = 0;
    for (size_t i = 0; i < sizeof bounds && count >= bounds[i]; ++i)
        bit = static_cast<BYTE>(1u << i);
    return bit;
}

} // namespace

size_t CEdgeMap::Merge(const BYTE* pRun)
{
    size_t added = 0;
    for (DWORD i = 0; i < kEdgeMapSize; ++i) {
        const BYTE bit = CountClass(pRun[i]);
        if (bit & ~m_seen[i]) {
            m_count += m_seen[i] == 0;
            m_seen[i] |= bit;
            ++added;
        }
    }
    return added;
}

std::vector<DWORD> CEdgeMap::EdgesOf(const BYTE* pRun)
{
    std::vector<DWORD> edges;
    for (DWORD i = 0; i < kEdgeMapSize; ++i) {
        if (const BYTE bit = CountClass(pRun[i])) {
            DWORD place = 0;
            while (!(bit >> place & 1))
                ++place;
            edges.push_back(i * 8 + place);
        }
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
    for (DWORD i = 0; i < kEdgeMapSize; ++i) {
        m_count += bytes[i] && !m_seen[i];
        m_seen[i] |= bytes[i];
    }
    return true;
}
