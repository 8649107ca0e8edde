#include "StressClock.h"

CStressClock::CStressClock()
{
    QueryPerformanceFrequency(&m_frequency);
    QueryPerformanceCounter(&m_start);
}

uint32_t CStressClock::Micros() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart - m_start.QuadPart);
    const uint64_t frequency = static_cast<uint64_t>(m_frequency.QuadPart);
    // Split so that the product cannot overflow for any run length.
    return static_cast<uint32_t>(ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency);
}
