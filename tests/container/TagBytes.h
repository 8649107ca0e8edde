// The bytes a written tag must hold, built by hand from the layout: frames,
// the 1024-byte tag, and texts of a known length (letters A to Z over and
// over).
#pragma once
#include "ContainerTest.h"
#include "TagValues.h"
#include <initializer_list>
#include <string>

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A frame as the writer must lay it out; the text includes its terminator.
inline Bytes ExpectedFrame(const char* id, unsigned char encoding, const Bytes& text)
{
    const size_t size = 1 + text.size();
    const Bytes header = {static_cast<unsigned char>(id[0]), static_cast<unsigned char>(id[1]),
        static_cast<unsigned char>(id[2]), static_cast<unsigned char>(id[3]), 0, 0, static_cast<unsigned char>(size / 128),
        static_cast<unsigned char>(size % 128), 0, 0, encoding};
    return Concat({header, text});
}

inline Bytes ExpectedTag(const Bytes& frames)
{
    Bytes tag = Concat({{'I', 'D', '3', 4, 0, 0, 0x00, 0x00, 0x07, 0x76}, frames});
    tag.resize(1024, 0);
    return tag;
}

inline std::wstring Counting(size_t n)
{
    std::wstring s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<wchar_t>(L'A' + i % 26));
    return s;
}

inline Bytes CountingAnsi(size_t n)
{
    Bytes b;
    for (size_t i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>('A' + i % 26));
    return b;
}

inline Bytes CountingUtf16(size_t n)
{
    Bytes b;
    for (size_t i = 0; i < n; ++i)
        b.insert(b.end(), {0, static_cast<unsigned char>('A' + i % 26)});
    return b;
}
