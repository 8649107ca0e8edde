// The texts that stress writers put into a tag: each names its write (kind,
// writer thread, sequence number) and ends in a tail that varies in length
// and script, so that a torn or mixed text can never pass for another one.
#pragma once
#include <string>

struct CTrackValue {
    // 'R': a whole-record write (title, artist and album alike), 'T': a
    // title-only write.
    wchar_t kind = L'R';
    unsigned thread = 0;
    unsigned long sequence = 0;

    std::wstring Text() const;
    // False unless `text` is exactly the text of some value.
    static bool Parse(const std::wstring& text, CTrackValue& value);
    // What the shared file holds before the run: thread 0, sequence 0.
    static CTrackValue Initial() { return CTrackValue(); }
};
