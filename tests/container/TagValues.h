// A tag record from its three texts and their character codes, for the tag
// writer's tests and for the samples written for the independent reader.
#pragma once
#include "TagProperties.h"
#include <string>

inline TagProperties Props(const std::wstring& title, unsigned long titleCode, const std::wstring& artist,
    unsigned long artistCode, const std::wstring& album, unsigned long albumCode)
{
    TagProperties p;
    p.Text(zelProp_title) = {title, titleCode};
    p.Text(zelProp_artist) = {artist, artistCode};
    p.Text(zelProp_album) = {album, albumCode};
    return p;
}
