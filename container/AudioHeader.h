// The decoded 16-byte audio header block. Every parameter field keeps its bits
// where they stand in word 0 (masked, not shifted): the audio values compare
// them in place. Fields of the layout that does not apply keep their old value.
#pragma once

struct AudioHeader {
    unsigned long m_ulCodecId = 0xFFFFFFFF;
    unsigned long m_ulFrameCount = 0xFFFFFFFF;
    unsigned long m_ulFlag17 = 0xFFFFFFFF;
    unsigned long m_ulFlag16 = 0xFFFFFFFF;
    unsigned long m_ulSamplingFrequency = 0xFFFFFFFF;
    unsigned long m_ulFrameLength = 0xFFFFFFFF;
    unsigned long m_ulChannelConfig = 0xFFFFFFFF;
    unsigned long m_ulFrameLengthIndex = 0xFFFFFFFF;
};
