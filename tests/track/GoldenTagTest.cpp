// The tag the plug-in writes, byte for byte, against the annotated listing in
// golden/WrittenTag.hex: the on-disk format at a glance, and a change to any
// byte of it shows here first.
#include "TrackTest.h"
#include <fstream>
#include <sstream>

namespace {

// The listing's rows: an offset, up to 16 hex bytes in the columns after it,
// then commentary. "*" stands for zero rows up to the next row's offset.
const size_t kBytesColumn = 6;
const size_t kBytesWidth = 47;

bool ParseListing(const std::string& path, Bytes& bytes, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    bool repeatZeros = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "*") {
            repeatZeros = true;
            continue;
        }
        const unsigned long offset = std::stoul(line.substr(0, 4), nullptr, 16);
        if (repeatZeros && offset > bytes.size())
            bytes.resize(offset, 0);
        repeatZeros = false;
        if (offset != bytes.size()) {
            error = "row " + std::to_string(number) + " starts at the wrong offset";
            return false;
        }
        std::istringstream row(line.size() > kBytesColumn ? line.substr(kBytesColumn, kBytesWidth) : std::string());
        for (std::string token; row >> token;)
            bytes.push_back(static_cast<unsigned char>(std::stoul(token, nullptr, 16)));
    }
    return true;
}

class GoldenTag : public TrackTest {};

TEST_F(GoldenTag, WrittenTagMatchesTheAnnotatedListing)
{
    Bytes expected;
    std::string error;
    ASSERT_TRUE(ParseListing(ZEL_GOLDEN_DIR "/WrittenTag.hex", expected, error)) << error;
    ASSERT_EQ(expected.size(), 1024u) << "the listing must cover the whole tag";

    const std::wstring path = MakeFile(L"song.xsq", Tagged("Old title", "Old artist", ""));
    ASSERT_EQ(Open(path, zelOpen_readWrite), S_OK);
    ASSERT_EQ(PutText(zelProp_title, L"Morning Tide"), S_OK);
    ASSERT_EQ(PutText(zelProp_artist, L"The Harbour Lights"), S_OK);
    ASSERT_EQ(PutText(zelProp_album, L"Coastal"), S_OK);
    ASSERT_EQ(m_file->ClosePcFile(), S_OK);

    const Bytes file = ReadAllBytes(path);
    ASSERT_GE(file.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(file[i], expected[i]) << "first difference at offset 0x" << std::hex << i;
}

} // namespace
