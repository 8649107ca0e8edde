// Duration, codec number, bit rate, channels and PCM size as the host reads
// them, by identifier, by index and in the track record, for audio headers of
// both codecs and the values around their edges.
#include "NamedCase.h"
#include "TrackTest.h"

namespace {

struct Expect {
    HRESULT hr;
    long value;
};

Expect Is(long value)
{
    return {S_OK, value};
}

Expect Fails(HRESULT hr)
{
    return {hr, 0};
}

struct AudioCase : CNamedCase<> {
    unsigned long word0;
    unsigned long frames;
    Expect duration, codec, bitrate, channels, pcm;
};

// word0: codec id in the top byte, sampling field 0x7000, channel config
// 0xE00 (codec 1), frame length (index) 0x1FF.
const AudioCase kCases[] = {
    {"Codec0Length24", 0x00002018, 10000, Is(232), Is(16), Is(66000), Is(2), Is(40924800)},
    {"Codec0Length38", 0x00002026, 10000, Is(232), Is(16), Is(105000), Is(2), Is(40924800)},
    {"Codec0Length48WithFlags", 0x00032030, 10000, Is(232), Is(16), Is(132000), Is(2), Is(40924800)},
    {"Codec1Index34Mono", 0x01002422, 10000, Is(464), Is(18), Is(48000), Is(1), Is(40924800)},
    {"Codec1Index46Config200", 0x0100222E, 10000, Is(464), Is(18), Is(64000), Is(2), Is(81849600)},
    {"Codec1Index185ConfigE00", 0x01002EB9, 10000, Is(464), Is(18), Is(256000), Is(2), Is(81849600)},
    // 998 ms and 1021 ms: seconds are cut, not rounded.
    {"Codec0Frames43", 0x00002018, 43, Is(0), Is(16), Is(66000), Is(2), Is(0)},
    {"Codec0Frames44", 0x00002018, 44, Is(1), Is(16), Is(66000), Is(2), Is(176400)},
    {"Codec1ZeroFrames", 0x01002422, 0, Is(0), Is(18), Is(48000), Is(1), Is(0)},
    // The largest count still gives seconds that fit; its PCM size does not.
    {"Codec1MaxFramesStereo", 0x0100222E, 0xFFFFFFFF, Is(199457891), Is(18), Is(64000), Is(2), Fails(E_UNEXPECTED)},
    {"Codec1MaxFramesMono", 0x01002422, 0xFFFFFFFF, Is(199457891), Is(18), Is(48000), Is(1), Fails(E_UNEXPECTED)},
    {"Codec0MaxFrames", 0x00002018, 0xFFFFFFFF, Is(99728945), Is(16), Is(66000), Is(2), Fails(E_UNEXPECTED)},
    // PCM sizes around the largest one a VT_I4 holds (12173 s stereo, 24347 s mono).
    {"StereoPcmLargestThatFits", 0x00002018, 524248, Is(12173), Is(16), Is(66000), Is(2), Is(2147317200)},
    {"StereoPcmOneSecondMore", 0x00002018, 524291, Is(12174), Is(16), Is(66000), Is(2), Fails(E_UNEXPECTED)},
    {"MonoPcmLargestThatFits", 0x01002422, 524269, Is(24347), Is(18), Is(48000), Is(1), Is(2147405400)},
    {"MonoPcmOneSecondMore", 0x01002422, 524291, Is(24348), Is(18), Is(48000), Is(1), Fails(E_UNEXPECTED)},
    // Only the duration (and with it the PCM size) looks at the sampling field.
    {"Sampling1000", 0x01001422, 10000, Fails(E_INVALIDARG), Is(18), Is(48000), Is(1), Fails(E_INVALIDARG)},
    {"Sampling0Codec0", 0x00000018, 10000, Fails(E_INVALIDARG), Is(16), Is(66000), Is(2), Fails(E_INVALIDARG)},
    {"UnknownCodec5", 0x05002018, 10000, Fails(E_FAIL), Fails(E_FAIL), Fails(E_FAIL), Fails(E_FAIL), Fails(E_FAIL)},
    {"UnknownCodec2", 0x02002422, 10000, Fails(E_FAIL), Fails(E_FAIL), Fails(E_FAIL), Fails(E_FAIL), Fails(E_FAIL)},
    // A frame length valid for one codec is not looked up for the other.
    {"Codec1Index48", 0x01002430, 10000, Is(464), Is(18), Fails(E_FAIL), Is(1), Is(40924800)},
    {"Codec0Length34", 0x00002022, 10000, Is(232), Is(16), Fails(E_FAIL), Is(2), Is(40924800)},
    {"Codec0Length0", 0x00002000, 10000, Is(232), Is(16), Fails(E_FAIL), Is(2), Is(40924800)},
};

class AudioValues : public TrackTest, public ::testing::WithParamInterface<AudioCase> {
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        const AudioCase& c = GetParam();
        CXsqBuilder builder = Tagged("Song", "", "");
        builder.AudioHeader(c.word0, c.frames);
        ASSERT_EQ(Open(MakeFile(L"song.xsq", builder), zelOpen_readOnly), S_OK);
    }
};

struct ValueRow {
    const char* name;
    long id;
    long index;
    Expect AudioCase::*expect;
};

const ValueRow kRows[] = {
    {"duration", zelProp_duration, 0, &AudioCase::duration},
    {"codec", zelProp_codecId, 2, &AudioCase::codec},
    {"bitrate", zelProp_bitRate, 3, &AudioCase::bitrate},
    {"channels", zelProp_channels, 5, &AudioCase::channels},
    {"pcm", zelProp_pcmDataSize, 11, &AudioCase::pcm},
};

TEST_P(AudioValues, ByIdAndByIndexGiveTheDerivedValue)
{
    const AudioCase& c = GetParam();
    for (const ValueRow& row : kRows) {
        const Expect& expect = c.*row.expect;
        const PropertyAnswer answers[] = {ById(row.id), ByIndex(row.index)};
        for (const PropertyAnswer& a : answers) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(a.hr, expect.hr);
            EXPECT_EQ(a.id, row.id);
            if (FAILED(expect.hr)) {
                EXPECT_EQ(a.count, 0);
                EXPECT_TRUE(a.valueNull);
                continue;
            }
            EXPECT_EQ(a.count, 1);
            EXPECT_EQ(a.vt, VT_I4);
            EXPECT_EQ(a.i4, expect.value);
        }
    }
}

TEST_P(AudioValues, FixedValuesDoNotDependOnTheHeader)
{
    const PropertyAnswer format = ById(zelProp_formatId);
    EXPECT_EQ(format.hr, S_OK);
    EXPECT_EQ(format.i4, 4);
    const PropertyAnswer sampling = ById(zelProp_samplingFrequency);
    EXPECT_EQ(sampling.hr, S_OK);
    EXPECT_EQ(sampling.vt, VT_I4);
    EXPECT_EQ(sampling.i4, 44100);
    EXPECT_EQ(sampling.count, 1);
}

TEST_P(AudioValues, TrackRecordCarriesTheFirstThreeOrTheFirstFailure)
{
    const AudioCase& c = GetParam();
    // The record takes duration, codec and bit rate in this order; PCM size is not in it.
    HRESULT expected = S_OK;
    for (const Expect* e : {&c.duration, &c.codec, &c.bitrate}) {
        if (SUCCEEDED(expected) && FAILED(e->hr))
            expected = e->hr;
    }
    _ZEL_TRACKINFO* info = reinterpret_cast<_ZEL_TRACKINFO*>(1);
    EXPECT_EQ(m_file->GetFileInfo(&info), expected);
    if (FAILED(expected)) {
        EXPECT_EQ(info, nullptr);
        return;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_duration, c.duration.value);
    EXPECT_EQ(info->m_codecId, c.codec.value);
    EXPECT_EQ(info->m_bitRate, c.bitrate.value);
    FreeTrackInfo(info);
}

INSTANTIATE_TEST_SUITE_P(Headers, AudioValues, ::testing::ValuesIn(kCases), CaseName());

} // namespace
