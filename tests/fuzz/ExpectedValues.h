// What the host must be told about a file that opens, worked out from its
// bytes alone: the five audio values from the audio header behind the tag,
// the content identifier from the secure header, the file size.
#pragma once
#include "PropertyRows.h"
#include "WriteCheck.h"
#include <windows.h>
#include <string>

struct ExpectedNumber {
    HRESULT hr = S_OK;
    unsigned long value = 0;
    // A PCM size beyond VT_I4 may be refused with E_UNEXPECTED instead of
    // wrapping modulo 2^32.
    bool bMayRefuseAsTooLarge = false;
};

struct ExpectedValues {
    ExpectedNumber duration, codecId, bitRate, channels, pcmDataSize;
    std::wstring contentId;
    unsigned long fileSize = 0;
};

// `file` must be long enough for both header blocks behind its tag.
ExpectedValues ExpectedValuesOf(const FuzzBytes& file);

// How the file's tag and header blocks read, by the format's rules applied
// to the bytes: whether it is a container at all, whether it opens, and the
// tag texts the host then sees.
struct ExpectedTag {
    enum Outcome {
        kReadable,   // opens; CanRead answers readable
        kNotXsq,     // not a container; CanRead answers invalidFile
        kUnreadable, // another version, a damaged frame, cut short; notSupported
    };
    Outcome outcome = kUnreadable;
    // Why, for messages.
    std::string reason;
    // The tag texts by their place in a written tag (title, artist, album):
    // absent (or empty) texts read as no value.
    bool bHasText[kTagTextCount] = {};
    std::wstring text[kTagTextCount];
};

ExpectedTag ExpectedTagOf(const FuzzBytes& file);
