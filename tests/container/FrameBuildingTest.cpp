// The tag writer's frames, byte for byte.
#include "NamedCase.h"
#include "TagBytes.h"
#include <cstring>

namespace {

// One call of the frame builder: the text, its character code (1 for ANSI, 2 for UTF-16) and the
// whole frame expected.
struct FrameCase : CNamedCase<> {
    std::wstring text;
    unsigned long code;
    Bytes expected;
};

// A frame is a 4-byte ID, a 4-byte size, 2 flag bytes, an encoding byte (0 for code 1, 2 for code
// 2), the text and its terminator. The size leaves out the first 10 bytes: "AB" in UTF-16 gives 1
// + 4 + 2 = 7. Long text is cut so that the body stays at 127: 1 + 62 x 2 + 2 in UTF-16, 1 + 125 +
// 1 in ANSI.
const FrameCase kFrameCases[] = {
    {"Utf16AB", L"AB", 2, {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x02, 0x00, 0x41, 0x00, 0x42, 0x00, 0x00}},
    {"AnsiAB", L"AB", 1, {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x41, 0x42, 0x00}},
    {"EmptyAnsi", L"", 1, {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
    {"EmptyUtf16", L"", 2, {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x00}},
    {"Utf16CutTo62Units", Counting(200), 2, Concat({{0x54, 0x49, 0x54, 0x32, 0, 0, 0, 0x7F, 0, 0, 2}, CountingUtf16(62), {0, 0}})},
    {"Utf16Of62UnitsKeptWhole", Counting(62), 2, Concat({{0x54, 0x49, 0x54, 0x32, 0, 0, 0, 0x7F, 0, 0, 2}, CountingUtf16(62), {0, 0}})},
    {"AnsiCutTo125Bytes", Counting(130), 1, Concat({{0x54, 0x49, 0x54, 0x32, 0, 0, 0, 0x7F, 0, 0, 0}, CountingAnsi(125), {0}})},
    {"Utf16HighByteFirst", L"\u3042\u00E9", 2, {0x54, 0x49, 0x54, 0x32, 0, 0, 0, 0x07, 0, 0, 2, 0x30, 0x42, 0x00, 0xE9, 0, 0}},
    {"AnsiUsesTheThreadCodePage", L"\u20AC\u00E9", 1, {0x54, 0x49, 0x54, 0x32, 0, 0, 0, 0x04, 0, 0, 0, 0x80, 0xE9, 0}},
    {"AnsiDefaultCharacterForTheUnrepresentable", L"\u3042", 1, {0x54, 0x49, 0x54, 0x32, 0, 0, 0, 0x03, 0, 0, 0, '?', 0}},
};

class FrameBuilding : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBuilding, LaysOutTheFrameByteForByte)
{
    const FrameCase& c = GetParam();
    CRecordCapture records;
    CXsqFile file;
    // The 16 bytes past the longest frame catch an overrun inside the test's own array; the 0xCC
    // fill makes a stray write show.
    BYTE frame[CXsqFile::kMaxFrameLength + 16];
    memset(frame, 0xCC, sizeof frame);
    unsigned long length = 0;
    ASSERT_EQ(S_OK, file.CreateId3Frame("TIT2", frame, c.text, c.code, &length));
    EXPECT_EQ(c.expected.size(), length);
    EXPECT_EQ(c.expected, Bytes(frame, frame + length));
    // Nothing beyond the frame (and so nothing beyond the 137-byte buffer).
    EXPECT_EQ(Bytes(sizeof frame - length, 0xCC), Bytes(frame + length, frame + sizeof frame));
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameBuilding, ::testing::ValuesIn(kFrameCases), CaseName());

TEST(FrameBuildingCodes, CodesOtherThanAnsiAndUtf16AreRefused)
{
    for (unsigned long code : {0ul, 3ul, 0xFFFFFFFFul}) {
        // A new capture for each code, so that the record of an earlier round cannot satisfy the
        // check.
        CRecordCapture records;
        CXsqFile file;
        BYTE frame[CXsqFile::kMaxFrameLength] = {};
        unsigned long length = 0;
        EXPECT_EQ(E_INVALIDARG, file.CreateId3Frame("TIT2", frame, L"x", code, &length));
        // The code is recorded as a signed number: with a 32-bit long, 0xFFFFFFFF appears as [-1].
        EXPECT_RECORD(records, L"Invalid character code was specified. [" + std::to_wstring(static_cast<long>(code)) + L"]");
    }
}

} // namespace
