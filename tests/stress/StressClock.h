// Microseconds since a start, the same on every thread of the process: the
// time stamps taken around each call of a stress run.
#pragma once
#include <windows.h>
#include <cstdint>

class CStressClock {
public:
    CStressClock();

    // Wraps after about 71 minutes; runs are kept shorter than that.
    uint32_t Micros() const;

private:
    LARGE_INTEGER m_start;
    LARGE_INTEGER m_frequency;
};
