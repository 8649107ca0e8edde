// Builds ".XSQ" container files byte by byte from parameters: the ID3v2 tag
// (frames with their encodings, or raw bytes), the audio header, the secure
// audio header and the audio payload. Every part can be set to a malformed
// value, or cut short, to reach the reader's failure paths.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CXsqBuilder {
public:
    using Bytes = std::vector<unsigned char>;

    // One ID3v2 frame as it stands in the file.
    struct Frame {
        std::string id;                     // written as 4 bytes, zero-filled or cut
        Bytes body;                         // encoding byte, then text
        unsigned int flags = 0;             // bytes 8-9, big-endian
        long declaredSize = -1;             // the size field N; -1 means body.size()
        unsigned char sizeHigh[2] = {0, 0}; // bytes 4-5, not examined by the reader
    };

    // Text frame: encoding byte, the text bytes as given, and a terminator of
    // one zero byte (encoding 0) or two (any other) when `terminate` is set.
    static Frame TextFrame(const std::string& id, unsigned char encoding, const Bytes& text, bool terminate = true);
    // Encoding 0: text bytes in the ANSI code page, one zero byte.
    static Frame AnsiFrame(const std::string& id, const std::string& text);
    // Encoding 2: big-endian UTF-16 without byte-order mark, two zero bytes.
    static Frame Utf16Frame(const std::string& id, const std::u16string& text);
    static Bytes Utf16BE(const std::u16string& text);

    // Tag header fields (defaults: "ID3", 4.0, flags 0, size from the body).
    CXsqBuilder& Identifier(const std::string& id3);
    CXsqBuilder& Version(unsigned char major, unsigned char revision);
    CXsqBuilder& TagFlags(unsigned char flags);
    // The declared size S (bytes 8-9, 7 bits in byte 9); by default the size
    // of the frames and padding actually written.
    CXsqBuilder& DeclaredTagSize(unsigned long size);
    CXsqBuilder& TagSizeHigh(unsigned char byte6, unsigned char byte7);

    // Tag body: frames in order, then zero padding.
    CXsqBuilder& AddFrame(const Frame& frame);
    // The three texts the host writes, as UTF-16 frames in that order.
    CXsqBuilder& AddTexts(const std::u16string& title, const std::u16string& artist, const std::u16string& album);
    // A frame for every tag text of the property table, as ANSI text in the
    // order the plug-in writes them: `texts` gives some by property id, every
    // other holds its caption ("Title"), so that each property has a value.
    CXsqBuilder& AddTagTexts(std::initializer_list<std::pair<long, std::string>> texts);
    CXsqBuilder& AddRawTagBytes(const Bytes& bytes);
    CXsqBuilder& Padding(std::size_t count);
    // Pads the tag so that its total size (header included) is `total`.
    CXsqBuilder& PadTagTo(std::size_t total);
    // Replaces the whole tag, header included, by these bytes.
    CXsqBuilder& RawTag(const Bytes& tag);

    // Audio header block: the two big-endian words and eight more bytes.
    CXsqBuilder& AudioHeader(unsigned long word0, unsigned long frameCount);
    // Exact bytes in place of the 16-byte block (shorter cuts the file there).
    CXsqBuilder& AudioHeaderBytes(const Bytes& block);
    // Exact bytes in place of the 80-byte secure block (default: byte i is i).
    CXsqBuilder& SecureHeaderBytes(const Bytes& block);
    // Audio data behind the headers.
    CXsqBuilder& Payload(const Bytes& payload);
    // `count` bytes of a pattern that differs from position to position.
    CXsqBuilder& PayloadPattern(std::size_t count, unsigned seed = 1);
    // Nothing behind the tag at all.
    CXsqBuilder& TagOnly();

    Bytes Tag() const;
    std::size_t TagTotalSize() const { return Tag().size(); }
    Bytes Build() const;
    // Writes Build() to a new file; false when the file cannot be written.
    bool WriteTo(const std::wstring& path) const;

    static Bytes PatternBytes(std::size_t count, unsigned seed);

private:
    std::string m_identifier = "ID3";
    unsigned char m_major = 4;
    unsigned char m_revision = 0;
    unsigned char m_flags = 0;
    long m_declaredSize = -1;
    unsigned char m_sizeHigh[2] = {0, 0};
    Bytes m_body;
    bool m_rawTag = false;
    Bytes m_tag;
    Bytes m_audioHeader;
    Bytes m_secureHeader;
    Bytes m_payload;
    bool m_tagOnly = false;
};
