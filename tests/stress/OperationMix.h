// The operations a stress thread draws from: a table of rows (name, weight,
// member to run), each drawn in proportion to its weight, from a xorshift32
// sequence of the thread's own, which it repeats for the same seed.
#pragma once
#include "HostCalls.h"
#include <cstddef>
#include <cstdint>

template <class Thread>
struct CThreadOperation {
    const char* name;
    unsigned weight;
    void (Thread::*run)(CHostCalls& calls);
};

template <class Thread>
class COperationMix {
public:
    // `seed` starts the sequence; made odd, as a zero state would stay zero.
    COperationMix(uint32_t seed, const CThreadOperation<Thread>* rows, size_t count) : m_random(seed | 1), m_rows(rows)
    {
        for (size_t i = 0; i < count; ++i)
            m_total += rows[i].weight;
    }

    // xorshift32: cheap, and the same sequence for the same seed.
    uint32_t Next()
    {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        return m_random;
    }

    // The row of the next draw.
    size_t Draw()
    {
        unsigned pick = Next() % m_total;
        size_t i = 0;
        while (pick >= m_rows[i].weight)
            pick -= m_rows[i++].weight;
        return i;
    }

private:
    uint32_t m_random;
    const CThreadOperation<Thread>* m_rows;
    unsigned m_total = 0;
};
