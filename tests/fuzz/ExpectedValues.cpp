#include "ExpectedValues.h"
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Needs four bytes from `at` on; the caller must make sure they are there.
unsigned long BigEndian(const FuzzBytes& b, size_t at)
{
    return (static_cast<unsigned long>(b[at]) << 24) | (static_cast<unsigned long>(b[at + 1]) << 16) |
        (static_cast<unsigned long>(b[at + 2]) << 8) | b[at + 3];
}

struct Codec {
    unsigned long id;
    unsigned long number;
    unsigned long samplesPerFrame;
    unsigned long rates[3][2]; // field value, bit rate
};

const Codec kCodecs[] = {
    {0x00000000, 16, 1024, {{0x18, 66000}, {0x26, 105000}, {0x30, 132000}}},
    {0x01000000, 18, 2048, {{0x22, 48000}, {0x2E, 64000}, {0xB9, 256000}}},
};

} // namespace

ExpectedValues ExpectedValuesOf(const FuzzBytes& file)
{
    // Results start as S_OK with value 0, so the code below sets an hr only where a value fails
    // or, for the bit rate, where a match takes the failure back.
    ExpectedValues e;
    const size_t tag = TagTotalSize(file);
    const unsigned long word0 = BigEndian(file, tag);
    const unsigned long frames = BigEndian(file, tag + 4);
    const Codec* codec = nullptr;
    for (const Codec& c : kCodecs) {
        // The top byte of the first word picks the codec. For 0x0100242E that is 0x01000000, codec
        // number 18.
        if (c.id == (word0 & 0xFF000000))
            codec = &c;
    }

    if (!codec) {
        e.codecId.hr = e.bitRate.hr = e.channels.hr = E_FAIL;
    } else {
        e.codecId.value = codec->number;
        // One channel needs both the second codec and 0x400 in the bits of 0xE00, as in
        // 0x0100242E; the rest count as two. The low nine bits of that word are 0x2E, so its bit
        // rate is 64000.
        e.channels.value = codec->id == 0x01000000 && (word0 & 0xE00) == 0x400 ? 1 : 2;
        e.bitRate.hr = E_FAIL;
        for (const auto& rate : codec->rates) {
            if (rate[0] == (word0 & 0x1FF)) {
                e.bitRate.hr = S_OK;
                e.bitRate.value = rate[1];
            }
        }
    }
    // Tested before the codec, so a word that fails both tests gives E_INVALIDARG and not E_FAIL.
    if ((word0 & 0x7000) != 0x2000) {
        e.duration.hr = E_INVALIDARG;
    } else if (!codec) {
        e.duration.hr = E_FAIL;
    } else {
        // 1000 frames of 1024 samples last 23219.95 ms, cut to 23219 ms and then to 23 s. The
        // fraction is dropped, not rounded.
        const double ms = static_cast<double>(frames) * codec->samplesPerFrame * 1000.0 / 44100.0;
        e.duration.value = static_cast<unsigned long>(static_cast<unsigned long long>(ms) / 1000);
    }
    // The size is worked out from the duration, so it fails with the same code.
    if (FAILED(e.duration.hr)) {
        e.pcmDataSize.hr = e.duration.hr;
    } else {
        // Multiplied in 64 bits so that the true size can be compared before the value is cut to
        // 32. Two channels for 23 s give 4057200; from 12174 s on, two channels exceed 0x7FFFFFFF.
        const unsigned long long size = static_cast<unsigned long long>(e.channels.value) * e.duration.value * 88200;
        e.pcmDataSize.value = static_cast<unsigned long>(size);
        e.pcmDataSize.bMayRefuseAsTooLarge = size > 0x7FFFFFFF;
    }

    // Room for two digits and the terminator. The 20 bytes become 40 upper-case hex digits.
    wchar_t hex[3];
    for (size_t i = tag + 32; i < tag + 52; ++i) {
        _snwprintf(hex, 3, L"%02X", file[i]);
        e.contentId += hex;
    }
    e.fileSize = static_cast<unsigned long>(file.size());
    return e;
}

namespace {

// Text of a frame body after its encoding byte, as the host gets it.
std::wstring AnsiText(const unsigned char* text, size_t length)
{
    // Zero-filled, so a text of up to 127 bytes keeps a terminator. The caller passes 126 at most,
    // a frame body of 127 less its encoding byte. The conversion stops at the first zero byte and
    // uses the calling thread's code page.
    char bytes[128] = {};
    std::memcpy(bytes, text, length);
    wchar_t wide[128] = {};
    MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, -1, wide, 128);
    return wide;
}

std::wstring Utf16Text(const unsigned char* text, size_t length)
{
    // Units in big-endian order; an odd last byte is a unit of its own value.
    std::wstring units;
    // 63 units are all that 126 bytes can hold. The bytes 00 41 42 give the units 0x41 and 0x42.
    for (size_t i = 0; i < 63; ++i) {
        wchar_t unit = 0;
        if (2 * i + 1 < length)
            unit = static_cast<wchar_t>((text[2 * i] << 8) | text[2 * i + 1]);
        else if (2 * i < length)
            unit = text[2 * i];
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return units;
}

// Works on a copy of the tag, so texts collected before a damaged frame are still in the answer.
ExpectedTag Outcome(ExpectedTag tag, ExpectedTag::Outcome outcome, const std::string& reason)
{
    tag.outcome = outcome;
    tag.reason = reason;
    return tag;
}

} // namespace

ExpectedTag ExpectedTagOf(const FuzzBytes& f)
{
    ExpectedTag tag;
    if (f.size() < 10)
        return Outcome(tag, ExpectedTag::kNotXsq, "shorter than a tag header");
    if (std::memcmp(f.data(), "ID3", 3) != 0)
        return Outcome(tag, ExpectedTag::kNotXsq, "no ID3 identifier");
    if (f[3] != 4 || f[4] != 0)
        return Outcome(tag, ExpectedTag::kUnreadable, "ID3 version other than 2.4.0");
    if (f[5] != 0)
        return Outcome(tag, ExpectedTag::kNotXsq, "tag flags");
    const size_t body = f[8] * 128 + (f[9] & 0x7F);
    if (body > 1014)
        return Outcome(tag, ExpectedTag::kNotXsq, "tag size above 1014");
    if (f.size() < body + 10)
        return Outcome(tag, ExpectedTag::kNotXsq, "tag size beyond the file");

    // Frames follow one another until the declared size is used up; the last
    // one may run past it.
    for (size_t used = 0, at = 10; used < body;) {
        if (at + 10 > f.size())
            return Outcome(tag, ExpectedTag::kUnreadable, "frame header cut short");
        if (f[at] == 0)
            break;
        const size_t size = f[at + 6] * 128 + (f[at + 7] & 0x7F);
        if (size > 127)
            return Outcome(tag, ExpectedTag::kUnreadable, "frame body above 127 bytes");
        if (f[at + 8] || f[at + 9])
            return Outcome(tag, ExpectedTag::kNotXsq, "frame flags");
        if (at + 10 + size > f.size())
            return Outcome(tag, ExpectedTag::kUnreadable, "frame body cut short");
        if (size == 0)
            return Outcome(tag, ExpectedTag::kUnreadable, "empty frame body");
        const unsigned char encoding = f[at + 10];
        if (encoding != 0 && encoding != 2)
            return Outcome(tag, ExpectedTag::kNotXsq, "text encoding other than 0 and 2");
        char id[5] = {};
        for (size_t i = 0; i < 4 && f[at + i]; ++i)
            id[i] = static_cast<char>(f[at + i]);
        for (size_t k = 0; k < kTagTextCount; ++k) {
            if (std::strcmp(id, TagTextRow(k).frame) != 0)
                continue;
            // A body of its encoding byte alone may end the file: its text
            // starts at the end, which only a pointer may name.
            const unsigned char* text = f.data() + at + 11;
            tag.text[k] = encoding == 0 ? AnsiText(text, size - 1) : Utf16Text(text, size - 1);
            tag.bHasText[k] = !tag.text[k].empty();
        }
        used += 10 + size;
        at += 10 + size;
    }
    if (f.size() < body + 10 + 96)
        return Outcome(tag, ExpectedTag::kUnreadable, "header blocks cut short");
    return Outcome(tag, ExpectedTag::kReadable, "a container");
}
