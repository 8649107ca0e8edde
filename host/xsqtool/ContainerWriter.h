// Builds synthetic ".XSQ" container files: an ID3v2.4 tag with text frames,
// the 16-byte audio header, the 80-byte secure audio header and some audio
// bytes, so that users of the host can make files to try.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct ContainerPlan {
    // Audio header word 0 is the codec id in the top byte and these fields
    // as they stand in place (not shifted).
    unsigned long codecId = 1;
    unsigned long frameCount = 10000;
    unsigned long samplingField = 0x2000;
    unsigned long channelConfig = 0x200;
    unsigned long frameLength = 0x2E;
    unsigned char contentId[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

    // The text frames of the tag, in this order.
    struct Text {
        const char* frame;
        bool present = false;
        std::wstring value;
    };
    std::vector<Text> texts;
    // Texts in the ANSI code page (encoding 0) instead of UTF-16 (encoding 2).
    bool ansi = false;
    // Total size of the tag, header included.
    unsigned long tagSize = 1024;
    unsigned long audioBytes = 4096;
};

class CContainerWriter {
public:
    // The file's bytes; false with `error` set when the plan cannot be written
    // (a field outside its bits, a text too long for a frame, a tag too small).
    static bool Build(const ContainerPlan& plan, std::vector<unsigned char>& bytes, std::wstring& error);
    // Writes the bytes to a new file beside `path` and renames it into place,
    // so `path` is either the whole new file or left as it was.
    static HRESULT WriteNew(const std::wstring& path, const std::vector<unsigned char>& bytes, bool bReplace);

    static const unsigned long kTagHeaderSize = 10;
    static const unsigned long kMaxTagSize = 1024;
    static const unsigned long kMaxFrameBody = 127;
};
