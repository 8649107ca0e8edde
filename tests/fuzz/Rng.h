// The harness's random numbers: a small generator whose whole state comes
// from (run seed, input index, stream), so any step of a run can be made
// again on its own. An input draws from two streams: one picks what it is
// made from (which depends on the corpus of the moment), the other makes its
// mutations, which therefore depend on the step alone.
#pragma once
#include <cstddef>
#include <cstdint>

class CRng {
public:
    enum Stream : std::uint64_t { kMutation = 0, kPick = 1 };

    CRng(std::uint64_t seed, std::uint64_t index, Stream stream = kMutation)
        : m_state(seed * 0x9E3779B97F4A7C15ULL ^ (index + 0x632BE59BD9B4E019ULL) ^ (stream * 0xD1B54A32D192ED03ULL))
    {
        Next();
        Next();
    }

    // splitmix64: good enough spread for choosing mutations, and tiny.
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number in [0, bound); 0 when bound is 0.
    std::size_t Below(std::size_t bound) { return bound ? static_cast<std::size_t>(Next() % bound) : 0; }
    bool OneIn(std::size_t n) { return Below(n) == 0; }
    unsigned char Byte() { return static_cast<unsigned char>(Next()); }

    template <class T, std::size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Below(N)];
    }

private:
    std::uint64_t m_state;
};
