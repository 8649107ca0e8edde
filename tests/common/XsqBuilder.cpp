/*
 * Collects the parts of a container file in memory and joins them on demand. The setters store
 * their part and return the builder for chaining; those for the tag body append to one buffer, so
 * their order is the order in the file. Tag puts the header before that buffer, Build adds the
 * audio header, the secure header and the payload, and WriteTo saves the result. Sizes and default
 * blocks are worked out only then, from what has been set.
 */
#include "XsqBuilder.h"
#include "ContainerBytes.h"
#include "ZelXsqProperties.h"
#include <cstdio>
#include <memory>

namespace {

using Bytes = CXsqBuilder::Bytes;

// unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr NewFile(const std::wstring& path)
{
#ifdef _WIN32
    return FilePtr(_wfopen(path.c_str(), L"wb"));
#else
    return FilePtr(std::fopen(std::string(path.begin(), path.end()).c_str(), "wb"));
#endif
}

} // namespace

// The encoding byte is written as given, even an unknown one, and `text` is not converted.
// Encoding 0 with "x" gives 00 78 00; encoding 2 with the bytes 00 41 gives 02 00 41 00 00.
CXsqBuilder::Frame CXsqBuilder::TextFrame(const std::string& id, unsigned char encoding, const Bytes& text,
    bool terminate)
{
    Frame frame;
    frame.id = id;
    frame.body.push_back(encoding);
    frame.body.insert(frame.body.end(), text.begin(), text.end());
    if (terminate)
        frame.body.insert(frame.body.end(), encoding == 0 ? 1 : 2, 0);
    return frame;
}

CXsqBuilder::Frame CXsqBuilder::AnsiFrame(const std::string& id, const std::string& text)
{
    return TextFrame(id, 0, Bytes(text.begin(), text.end()));
}

CXsqBuilder::Frame CXsqBuilder::Utf16Frame(const std::string& id, const std::u16string& text)
{
    return TextFrame(id, 2, Utf16BE(text));
}

// Works unit by unit, so a surrogate pair comes out as its two units in order, and a lone
// surrogate is kept too.
Bytes CXsqBuilder::Utf16BE(const std::u16string& text)
{
    Bytes out;
    for (char16_t unit : text) {
        out.push_back(static_cast<unsigned char>(unit >> 8));
        out.push_back(static_cast<unsigned char>(unit & 0xFF));
    }
    return out;
}

CXsqBuilder& CXsqBuilder::Identifier(const std::string& id3)
{
    m_identifier = id3;
    return *this;
}

CXsqBuilder& CXsqBuilder::Version(unsigned char major, unsigned char revision)
{
    m_major = major;
    m_revision = revision;
    return *this;
}

CXsqBuilder& CXsqBuilder::TagFlags(unsigned char flags)
{
    m_flags = flags;
    return *this;
}

CXsqBuilder& CXsqBuilder::DeclaredTagSize(unsigned long size)
{
    // Zero is written as a real size; only a negative value means the size is taken from the body.
    m_declaredSize = static_cast<long>(size);
    return *this;
}

CXsqBuilder& CXsqBuilder::TagSizeHigh(unsigned char byte6, unsigned char byte7)
{
    m_sizeHigh[0] = byte6;
    m_sizeHigh[1] = byte7;
    return *this;
}

// Writes the ten header bytes and the body at once, so changing `frame` afterwards has no effect.
// An id "TI" becomes T, I, 0, 0, and "TITLE" is cut to "TITL".
CXsqBuilder& CXsqBuilder::AddFrame(const Frame& frame)
{
    std::string id = frame.id;
    id.resize(4, '\0');
    m_body.insert(m_body.end(), id.begin(), id.end());
    m_body.push_back(frame.sizeHigh[0]);
    m_body.push_back(frame.sizeHigh[1]);
    PutSevenBitSize(m_body, frame.declaredSize < 0 ? frame.body.size() : static_cast<unsigned long>(frame.declaredSize));
    m_body.push_back(static_cast<unsigned char>((frame.flags >> 8) & 0xFF));
    m_body.push_back(static_cast<unsigned char>(frame.flags & 0xFF));
    m_body.insert(m_body.end(), frame.body.begin(), frame.body.end());
    return *this;
}

CXsqBuilder& CXsqBuilder::AddTexts(const std::u16string& title, const std::u16string& artist, const std::u16string& album)
{
    return AddFrame(Utf16Frame("TIT2", title)).AddFrame(Utf16Frame("TPE1", artist)).AddFrame(Utf16Frame("TALB", album));
}

// The property table sets the order, not `texts`. An id given twice takes its last text, and one
// that is not in the table adds no frame.
CXsqBuilder& CXsqBuilder::AddTagTexts(std::initializer_list<std::pair<long, std::string>> texts)
{
    for (long order = 0; order < ZelTagTextCount(); ++order) {
        const ZelPropertyInfo* row = ZelTagTextAt(order);
        const std::wstring caption = row->caption;
        std::string text(caption.begin(), caption.end());
        for (const auto& given : texts) {
            if (given.first == row->id)
                text = given.second;
        }
        AddFrame(AnsiFrame(row->frame, text));
    }
    return *this;
}

CXsqBuilder& CXsqBuilder::AddRawTagBytes(const Bytes& bytes)
{
    m_body.insert(m_body.end(), bytes.begin(), bytes.end());
    return *this;
}

CXsqBuilder& CXsqBuilder::Padding(std::size_t count)
{
    m_body.insert(m_body.end(), count, 0);
    return *this;
}

CXsqBuilder& CXsqBuilder::PadTagTo(std::size_t total)
{
    // The 10 is the tag header, which m_body does not hold: for a total of 1024 the body grows to
    // 1014 bytes. A tag already that long is left alone, and frames added later land behind the
    // padding, so this belongs last.
    if (total > m_body.size() + 10)
        m_body.resize(total - 10, 0);
    return *this;
}

CXsqBuilder& CXsqBuilder::RawTag(const Bytes& tag)
{
    // A flag of its own lets an empty tag count as given. Frames and header fields set on the
    // builder are then ignored.
    m_rawTag = true;
    m_tag = tag;
    return *this;
}

CXsqBuilder& CXsqBuilder::AudioHeader(unsigned long word0, unsigned long frameCount)
{
    m_audioHeader.clear();
    PutBigEndian32(m_audioHeader, word0);
    PutBigEndian32(m_audioHeader, frameCount);
    m_audioHeader.insert(m_audioHeader.end(), 8, 0);
    return *this;
}

CXsqBuilder& CXsqBuilder::AudioHeaderBytes(const Bytes& block)
{
    // An empty block counts as not set: Build then writes its default.
    m_audioHeader = block;
    return *this;
}

CXsqBuilder& CXsqBuilder::SecureHeaderBytes(const Bytes& block)
{
    m_secureHeader = block;
    return *this;
}

CXsqBuilder& CXsqBuilder::Payload(const Bytes& payload)
{
    m_payload = payload;
    return *this;
}

CXsqBuilder& CXsqBuilder::PayloadPattern(std::size_t count, unsigned seed)
{
    m_payload = PatternBytes(count, seed);
    return *this;
}

CXsqBuilder& CXsqBuilder::TagOnly()
{
    m_tagOnly = true;
    return *this;
}

Bytes CXsqBuilder::PatternBytes(std::size_t count, unsigned seed)
{
    // A small linear congruential sequence: no period shorter than a chunk,
    // so a block moved by the wrong distance shows.
    Bytes out(count);
    unsigned long state = seed * 2654435761UL + 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245UL + 12345;
        // The low bits of such a sequence repeat after a few steps, so the byte is taken from
        // higher up. The same count and seed give the same bytes, so a test can work out the
        // expected data again.
        out[i] = static_cast<unsigned char>(state >> 16);
    }
    return out;
}

Bytes CXsqBuilder::Tag() const
{
    if (m_rawTag)
        return m_tag;
    Bytes tag;
    std::string id = m_identifier;
    id.resize(3, '\0');
    tag.insert(tag.end(), id.begin(), id.end());
    tag.push_back(m_major);
    tag.push_back(m_revision);
    tag.push_back(m_flags);
    tag.push_back(m_sizeHigh[0]);
    tag.push_back(m_sizeHigh[1]);
    // The size leaves out the ten header bytes. A body of 1014 bytes is 7 * 128 + 118, so the last
    // size byte is 0x76.
    PutSevenBitSize(tag, m_declaredSize < 0 ? m_body.size() : static_cast<unsigned long>(m_declaredSize));
    tag.insert(tag.end(), m_body.begin(), m_body.end());
    return tag;
}

Bytes CXsqBuilder::Build() const
{
    Bytes file = Tag();
    if (m_tagOnly)
        return file;
    Bytes audio = m_audioHeader;
    // The default goes into a local copy, so the builder stays unchanged and can be built again or
    // altered in between.
    if (audio.empty()) {
        PutBigEndian32(audio, 0x01002422);
        PutBigEndian32(audio, 1000);
        audio.insert(audio.end(), 8, 0);
    }
    Bytes secure = m_secureHeader;
    if (secure.empty()) {
        for (int i = 0; i < 80; ++i)
            secure.push_back(static_cast<unsigned char>(i));
    }
    file.insert(file.end(), audio.begin(), audio.end());
    file.insert(file.end(), secure.begin(), secure.end());
    file.insert(file.end(), m_payload.begin(), m_payload.end());
    return file;
}

bool CXsqBuilder::WriteTo(const std::wstring& path) const
{
    const Bytes file = Build();
    FilePtr f = NewFile(path);
    if (!f)
        return false;
    // An empty file has nothing to write, and its data() may be null.
    const bool ok = file.empty() || std::fwrite(file.data(), 1, file.size(), f.get()) == file.size();
    // The close comes first so that it happens even after a short write, and its result counts
    // because buffered bytes may reach the disk only then. release() keeps FileCloser from closing
    // the file a second time.
    return std::fclose(f.release()) == 0 && ok;
}
