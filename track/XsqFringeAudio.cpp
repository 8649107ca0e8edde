// The audio values: duration, codec number, bit rate, channels and PCM size,
// derived from the audio header fields as they stand in place.
#include "XsqFringe.h"
#include "XsqFringeParts.h"
#include "ErrorRecord.h"

namespace {

// The only sampling field accepted, in place; it stands for 44100 Hz.
const unsigned long kSampling44100 = 0x2000;
const double kSamplesPerSecond = 44100.0;
// Bytes per second and channel of 16-bit samples at 44100 Hz.
const unsigned long long kPcmBytesPerChannelSecond = 88200;
// Sizes are handed to the host as VT_I4.
const unsigned long long kMaxPcmDataSize = 0x7FFFFFFF;

struct CodecRow {
    unsigned long ulCodecId;
    unsigned long ulCodecNumber;
    unsigned long ulSamplesPerFrame;
    // The bit rate is looked up by this field, with this message on a miss.
    unsigned long AudioHeader::*pRateField;
    const wchar_t* pszRateFailure;
    // Whether m_ulChannelConfig can make the track mono.
    bool bChannelConfig;
};

const CodecRow kCodecs[] = {
    {0x00000000, 16, 1024, &AudioHeader::m_ulFrameLength, L"Unknown frame length was specfied. [0x%08X]", false},
    {0x01000000, 18, 2048, &AudioHeader::m_ulFrameLengthIndex, L"Unknown frame length index was specfied. [0x%08X]",
        true},
};

const unsigned long kMonoChannelConfig = 0x400;

// Nominal rates, not computed from the frame length.
struct BitrateRow {
    unsigned long ulCodecId;
    unsigned long ulFieldValue;
    unsigned long ulBitrate;
};

const BitrateRow kBitrates[] = {
    {0x00000000, 0x18, 66000},
    {0x00000000, 0x26, 105000},
    {0x00000000, 0x30, 132000},
    {0x01000000, 0x22, 48000},
    {0x01000000, 0x2E, 64000},
    {0x01000000, 0xB9, 256000},
};

// The codec row of the header; an unknown codec id raises E_FAIL with a
// record named after the asking operation.
const CodecRow& CodecOf(const AudioHeader& rstAudioHeader, const wchar_t* zelFunction)
{
    for (const CodecRow& row : kCodecs) {
        if (row.ulCodecId == rstAudioHeader.m_ulCodecId)
            return row;
    }
    ZEL_THROW(E_FAIL, L"Unknown CODEC ID was found. [0x%08X]", rstAudioHeader.m_ulCodecId);
}

} // namespace

HRESULT CXsqFringe::GetDuration(const AudioHeader& rstAudioHeader, unsigned long* pulDuration)
{
    ZEL_FUNCTION(L"CXsqFringe::GetDuration");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT&) {
        if (rstAudioHeader.m_ulSamplingFrequency != kSampling44100) ZEL_FAIL(E_INVALIDARG, L"rstAudioHeader.m_ulSamplingFrequency was invalid. [0x%08X]", rstAudioHeader.m_ulSamplingFrequency);
        const CodecRow& codec = CodecOf(rstAudioHeader, zelFunction);
        // Milliseconds first, then whole seconds: truncated twice, never rounded.
        const double dMilliseconds =
            static_cast<double>(rstAudioHeader.m_ulFrameCount) * codec.ulSamplesPerFrame * 1000.0 / kSamplesPerSecond;
        const unsigned long long ullMilliseconds = static_cast<unsigned long long>(dMilliseconds);
        *pulDuration = static_cast<unsigned long>(ullMilliseconds / 1000);
    });
}

HRESULT CXsqFringe::GetCodecId(const AudioHeader& rstAudioHeader, unsigned long* pulCodecId)
{
    ZEL_FUNCTION(L"CXsqFringe::GetCodecId");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT&) {
        *pulCodecId = CodecOf(rstAudioHeader, zelFunction).ulCodecNumber;
    });
}

HRESULT CXsqFringe::GetBitrate(const AudioHeader& rstAudioHeader, unsigned long* pulBitrate)
{
    ZEL_FUNCTION(L"CXsqFringe::GetBitrate");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT&) {
        const CodecRow& codec = CodecOf(rstAudioHeader, zelFunction);
        const unsigned long ulField = rstAudioHeader.*codec.pRateField;
        const BitrateRow* pRate = nullptr;
        for (const BitrateRow& row : kBitrates) {
            if (row.ulCodecId == codec.ulCodecId && row.ulFieldValue == ulField)
                pRate = &row;
        }
        if (!pRate) ZEL_THROW(E_FAIL, codec.pszRateFailure, ulField);
        *pulBitrate = pRate->ulBitrate;
    });
}

HRESULT CXsqFringe::GetChannel(const AudioHeader& rstAudioHeader, unsigned long* pulChannel)
{
    ZEL_FUNCTION(L"CXsqFringe::GetChannel");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT&) {
        const CodecRow& codec = CodecOf(rstAudioHeader, zelFunction);
        const bool bMono = codec.bChannelConfig && rstAudioHeader.m_ulChannelConfig == kMonoChannelConfig;
        *pulChannel = bMono ? 1 : 2;
    });
}

HRESULT CXsqFringe::GetPcmDataSize(const AudioHeader& rstAudioHeader, unsigned long* pulPcmDataSize)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPcmDataSize");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT& hr) {
        unsigned long ulSeconds = 0;
        unsigned long ulChannels = 0;
        hr = GetDuration(rstAudioHeader, &ulSeconds);
        if (FAILED(hr)) ZEL_FAIL(hr, L"GetDuration() failed. [0x%08X]", hr);
        hr = GetChannel(rstAudioHeader, &ulChannels);
        if (FAILED(hr)) ZEL_FAIL(hr, L"GetChannel() failed. [0x%08X]", hr);
        // In 32 bits a long stereo track wraps, and the host gets it as VT_I4:
        // a size that does not fit there is refused like a too large file.
        const unsigned long long ullSize = ulChannels * static_cast<unsigned long long>(ulSeconds) * kPcmBytesPerChannelSecond;
        if (ullSize > kMaxPcmDataSize) ZEL_FAIL(E_UNEXPECTED, L"PCM data size was too large. [%I64u]", ullSize);
        *pulPcmDataSize = static_cast<unsigned long>(ullSize);
    });
}
