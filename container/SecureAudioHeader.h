// The decoded 80-byte secure audio header block. The content identifier is
// m_abyContentId1, m_abyContentId2 and m_abyContentId3 in that order (block
// bytes 16 to 35); the other fields are kept as read.
#pragma once

struct SecureAudioHeader {
    unsigned long m_ulWord0 = 0xFFFFFFFF;
    unsigned long m_ulWord48 = 0xFFFFFFFF;
    unsigned char m_abyBlock8[8] = {};
    unsigned char m_abyContentId1[8] = {};
    unsigned char m_abyContentId2[8] = {};
    unsigned char m_abyContentId3[4] = {};
    unsigned char m_abyBlock64[8] = {};
    unsigned char m_abyBlock72[8] = {};
};
