/*
 * Judges a tag write by comparing the file's bytes before and after it, and returns one message
 * per problem, so an empty list means success. CheckRewrite expects a new 1024-byte tag followed
 * by the old data unchanged; it has ReadFrames take the tag apart and CheckWrittenFrame look for
 * the text. CheckUnchanged covers writes that were refused. TagTotalSize tells where the old tag
 * ends and also serves the mutator.
 */
#include "WriteCheck.h"
#include "PropertyRows.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const size_t kNewTagSize = 1024;
// The last two bytes are the body size in units of 128 and a remainder: 7 * 128 + 118 = 1014, the
// 1024 bytes less this header.
const unsigned char kNewTagHeader[10] = {'I', 'D', '3', 4, 0, 0, 0x00, 0x00, 0x07, 0x76};

// Frames a new tag may hold, in the only order they may come: the tag texts
// of the property table by their frame order.
std::string WrittenIds()
{
    std::string ids;
    for (size_t i = 0; i < kTagTextCount; ++i)
        ids += std::string(ids.empty() ? "" : i + 1 == kTagTextCount ? " or " : ", ") + TagTextRow(i).frame;
    return ids;
}

// The arguments are passed as unsigned long, so each conversion in the format needs the l
// modifier. Messages are cut at 199 characters.
std::string Printf(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Where the two files first differ, for the message.
size_t FirstDifference(const FuzzBytes& a, size_t aFrom, const FuzzBytes& b, size_t bFrom)
{
    size_t i = 0;
    while (aFrom + i < a.size() && bFrom + i < b.size() && a[aFrom + i] == b[bFrom + i])
        ++i;
    // Counted from the two starting points, not from the start of the files. When one range is the
    // beginning of the other, this is the length of the shorter.
    return i;
}

struct WrittenFrame {
    std::string id;
    unsigned char encoding = 0;
    FuzzBytes text; // without the terminator
};

// Walks the frames of a new tag, checking the form every written frame has.
std::vector<WrittenFrame> ReadFrames(const FuzzBytes& tag, std::vector<std::string>& problems)
{
    // The tag must hold at least kNewTagSize bytes, which CheckRewrite makes sure of. A malformed
    // frame ends the walk with the frames read so far, as its size cannot be relied on to find the
    // next.
    std::vector<WrittenFrame> frames;
    size_t pos = 10;
    size_t nextId = 0;
    while (pos + 10 <= kNewTagSize && tag[pos] != 0) {
        const std::string id(reinterpret_cast<const char*>(&tag[pos]), 4);
        // The search starts behind the row of the last frame, so a repeated or misplaced id ends
        // up as not found, just like an unknown one.
        size_t at = nextId;
        while (at < kTagTextCount && id != TagTextRow(at).frame)
            ++at;
        if (at == kTagTextCount) {
            problems.push_back("new tag: frame at " + std::to_string(pos) + " is \"" + id + "\", not " + WrittenIds() +
                " in that order");
            return frames;
        }
        nextId = at + 1;
        const unsigned long size = tag[pos + 6] * 128UL + tag[pos + 7];
        // A body has at least 2 bytes, the encoding and a one-byte terminator, and the size must
        // fit the low byte's 7 bits.
        if (tag[pos + 4] || tag[pos + 5] || tag[pos + 7] > 0x7F || size < 2 || size > 127 || tag[pos + 8] ||
            tag[pos + 9] || pos + 10 + size > kNewTagSize) {
            problems.push_back(Printf("new tag: frame at %lu has a malformed header (size %lu)", pos, size));
            return frames;
        }
        WrittenFrame frame;
        frame.id = id;
        frame.encoding = tag[pos + 10];
        // UTF-16 text ends in two zero bytes. "Hi" has size 7: the encoding, 4 bytes of text and
        // the terminator, so textSize is 6 and 4 bytes are kept.
        const size_t terminator = frame.encoding == 2 ? 2 : 1;
        const unsigned char* body = &tag[pos + 11];
        const size_t textSize = size - 1;
        if ((frame.encoding != 0 && frame.encoding != 2) || textSize < terminator ||
            std::any_of(body + textSize - terminator, body + textSize, [](unsigned char c) { return c != 0; })) {
            problems.push_back(Printf("new tag: frame at %lu has encoding %lu or lacks its terminator", pos,
                frame.encoding));
            return frames;
        }
        frame.text.assign(body, body + textSize - terminator);
        frames.push_back(frame);
        pos += 10 + size;
    }
    // What the walk left over must be zero, including a rest too short for a frame header. One
    // message is enough, so the first bad byte ends the loop.
    for (size_t i = pos; i < kNewTagSize; ++i) {
        if (tag[i] != 0) {
            problems.push_back(Printf("new tag: padding byte %lu is 0x%02lX, not zero", i, tag[i]));
            break;
        }
    }
    return frames;
}

std::u16string Utf16FromBigEndian(const FuzzBytes& bytes)
{
    std::u16string text;
    // Bytes 00 48 become the unit 0x0048; surrogates are copied as they stand.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
    return text;
}

void CheckWrittenFrame(const std::vector<WrittenFrame>& frames, const std::string& frameId, const ExpectedText& text,
    std::vector<std::string>& problems)
{
    // This holds for a removed text too, since the writer then leaves an empty title.
    if (frames.empty())
        problems.push_back("new tag: no frame at all, not even the empty title");
    const WrittenFrame* found = nullptr;
    for (const WrittenFrame& frame : frames) {
        if (frame.id == frameId)
            found = &frame;
    }
    if (!text) {
        // A removed text leaves no frame, unless nothing else is left: then
        // the empty ANSI title stands in.
        const bool placeholder = found && frameId == "TIT2" && frames.size() == 1 && found->encoding == 0 &&
            found->text.empty();
        if (found && !placeholder)
            problems.push_back("new tag: the " + frameId + " text was removed but the frame is there");
        return;
    }
    if (!found || found->encoding != 2) {
        problems.push_back("new tag: no UTF-16 " + frameId + " frame for the text written");
        return;
    }
    if (Utf16FromBigEndian(found->text) != *text)
        problems.push_back("new tag: the " + frameId + " text differs from the text written");
}

} // namespace

// Looks at the size bytes alone, not at the "ID3" mark. The result can exceed the file's length,
// so callers compare or clamp it; 0 means the file is too short for a header.
unsigned long TagTotalSize(const FuzzBytes& file)
{
    if (file.size() < 10)
        return 0;
    return 10 + file[8] * 128UL + (file[9] & 0x7F);
}

std::vector<std::string> CheckRewrite(const FuzzBytes& before, const FuzzBytes& after, const std::string& frameId,
    const ExpectedText& text)
{
    std::vector<std::string> problems;
    const unsigned long oldTag = TagTotalSize(before);
    if (oldTag == 0 || oldTag > kNewTagSize || before.size() < oldTag) {
        problems.push_back(Printf("the old file has no tag the writer could have replaced (tag size %lu)", oldTag));
        return problems;
    }
    // With an old tag of 100 bytes in a file of 5100, the tail is 5000 and the new file must have
    // 6024.
    const size_t tail = before.size() - oldTag;
    if (after.size() != kNewTagSize + tail)
        problems.push_back(Printf("file is %lu bytes after the write, expected %lu (old tag %lu)",
            static_cast<unsigned long>(after.size()), static_cast<unsigned long>(kNewTagSize + tail), oldTag));
    const size_t same = FirstDifference(before, oldTag, after, kNewTagSize);
    // A tail that was cut short also stops the comparison early and is reported here. Extra bytes
    // behind it show up only in the size check above.
    if (same < tail && after.size() >= kNewTagSize)
        problems.push_back(Printf("byte %lu behind the tag changed (old offset %lu, new offset %lu)",
            static_cast<unsigned long>(same), static_cast<unsigned long>(oldTag + same),
            static_cast<unsigned long>(kNewTagSize + same)));
    // Must come before the header comparison and ReadFrames, which read the first 1024 bytes
    // without checking the length.
    if (after.size() < kNewTagSize) {
        problems.push_back("the file is shorter than the new tag");
        return problems;
    }
    if (std::memcmp(after.data(), kNewTagHeader, sizeof kNewTagHeader) != 0)
        problems.push_back("new tag: the header is not \"ID3\" 4.0, no flags, size 1014");
    const std::vector<WrittenFrame> frames = ReadFrames(after, problems);
    CheckWrittenFrame(frames, frameId, text, problems);
    return problems;
}

std::vector<std::string> CheckUnchanged(const FuzzBytes& before, const FuzzBytes& after)
{
    if (before == after)
        return {};
    const size_t same = FirstDifference(before, 0, after, 0);
    return {Printf("a refused write changed the file: %lu bytes before, %lu after, first difference at byte %lu",
        static_cast<unsigned long>(before.size()), static_cast<unsigned long>(after.size()),
        static_cast<unsigned long>(same))};
}
