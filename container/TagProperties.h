// Title, artist and album of a file's tag, each with the character code it is
// stored in (0 no value, 1 ANSI text of the thread's code page, 2 UTF-16).
#pragma once
#include <string>

struct TagProperties {
    std::wstring m_strTitle;
    unsigned long m_ulTitleCharCode = 0;
    std::wstring m_strArtist;
    unsigned long m_ulArtistCharCode = 0;
    std::wstring m_strAlbum;
    unsigned long m_ulAlbumCharCode = 0;
};

// Character codes of TagProperties.
enum : unsigned long {
    kCharCodeNone = 0,
    kCharCodeAnsi = 1,
    kCharCodeUtf16 = 2,
};
