// AMR-WB codec object over the system libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AudioCodecAmrWb.h"
#include "AudioTestData.h"

using namespace audiotest;

namespace {

// Mean over active frames of the per-frame SNR (dB), each limited to
// -10..35 dB, at the lag that best aligns output with input.
double SegmentalSnr(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int* bestLag)
{
    double best = -1e9;
    *bestLag = 0;
    for (int lag = 0; lag <= 640; ++lag) {
        double sig = 0, err = 0;
        for (size_t i = 0; i + lag < out.size() && i < in.size(); ++i) {
            const double d = out[i + lag] - in[i];
            sig += double(in[i]) * in[i];
            err += d * d;
        }
        const double snr = 10 * std::log10(sig / std::max(err, 1.0));
        if (snr > best) {
            best = snr;
            *bestLag = lag;
        }
    }
    double sum = 0;
    int frames = 0;
    for (size_t f = 0; (f + 1) * 320 + *bestLag <= out.size() && (f + 1) * 320 <= in.size(); ++f) {
        double sig = 0, err = 0;
        for (int i = 0; i < 320; ++i) {
            const double x = in[f * 320 + i];
            const double d = out[f * 320 + i + *bestLag] - x;
            sig += x * x;
            err += d * d;
        }
        if (sig / 320 < 1e4)  // skip silence and near-silence (RMS below 100)
            continue;
        sum += std::clamp(10 * std::log10(sig / std::max(err, 1.0)), -10.0, 35.0);
        ++frames;
    }
    return frames ? sum / frames : -1e9;
}

}  // namespace

TEST(AudioCodecAmrWb, InitMapsRatesToModes)
{
    const int rates[] = {6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850};
    const int sizes[] = {18, 24, 33, 37, 41, 47, 51, 59, 61};
    for (int mode = 0; mode < 9; ++mode) {
        CAudioCodecAmrWb codec;
        EXPECT_TRUE(codec.Init(rates[mode], 0)) << rates[mode];
        EXPECT_EQ(codec.GetMode(), mode);
        EXPECT_EQ(codec.GetCodedFrameSize(), sizes[mode]);
        EXPECT_EQ(codec.GetPcmFrameSize(), 640);
    }
}

TEST(AudioCodecAmrWb, FailedInitRejectsEveryFrame)
{
    CAudioCodecAmrWb codec;
    EXPECT_FALSE(codec.Init(8000, 1));
    EXPECT_EQ(codec.GetCodedFrameSize(), 0);
    BYTE pcm[640] = {}, coded[64] = {0x04}, out[640];
    EXPECT_EQ(codec.Encode(pcm, 640, coded, 64), 0);
    EXPECT_EQ(codec.Decode(coded, 18, out, 640), 0);
    EXPECT_EQ(codec.Decode(coded, 0, out, 640), 0);
    EXPECT_EQ(codec.DecodeStream(coded, 18, out, 640), 0);
}

TEST(AudioCodecAmrWb, SpeechSurvivesEncodeAndDecode)
{
    const std::vector<int16_t> speech = ReadPcm("signals/speech.pcm");
    ASSERT_FALSE(speech.empty());
    struct Case {
        int bitRate;
        int coded;
        BYTE header;
        double floor;  // segmental SNR floor in dB
    } cases[] = {{6600, 18, 0x04, 4.0}, {12650, 33, 0x14, 6.0}};
    for (const Case& c : cases) {
        CAudioCodecAmrWb codec;
        ASSERT_TRUE(codec.Init(c.bitRate, 1));
        std::vector<int16_t> decoded;
        for (size_t f = 0; (f + 1) * 320 <= speech.size(); ++f) {
            BYTE coded[64];
            const int n = codec.Encode(reinterpret_cast<BYTE*>(const_cast<int16_t*>(&speech[f * 320])), 640, coded,
                                       c.coded);
            ASSERT_EQ(n, c.coded) << c.bitRate << " frame " << f;
            ASSERT_EQ(coded[0], c.header) << c.bitRate << " frame " << f;
            int16_t pcm[320];
            ASSERT_EQ(codec.Decode(coded, n, reinterpret_cast<BYTE*>(pcm), 640), 640);
            decoded.insert(decoded.end(), pcm, pcm + 320);
        }
        int lag = 0;
        const double snr = SegmentalSnr(speech, decoded, &lag);
        RecordProperty("segsnr_" + std::to_string(c.bitRate), std::to_string(snr));
        EXPECT_GT(snr, c.floor) << c.bitRate << " (lag " << lag << ")";
    }
}

TEST(AudioCodecAmrWb, RefusesFramesOfAnotherMode)
{
    CAudioCodecAmrWb low, high;
    ASSERT_TRUE(low.Init(6600, 1));
    ASSERT_TRUE(high.Init(12650, 1));
    BYTE pcm[640] = {}, coded[64], out[640];
    ASSERT_EQ(high.Encode(pcm, 640, coded, sizeof(coded)), 33);
    EXPECT_EQ(low.Decode(coded, 33, out, 640), 0);
    ASSERT_EQ(low.Encode(pcm, 640, coded, sizeof(coded)), 18);
    EXPECT_EQ(high.Decode(coded, 18, out, 640), 0);
    EXPECT_EQ(low.Decode(coded, 18, out, 639), 0);
    EXPECT_EQ(low.Encode(pcm, 640, coded, 17), 0);
    EXPECT_EQ(low.Encode(pcm, 639, coded, 64), 0);
    EXPECT_EQ(low.Decode(coded, 18, out, 640), 640);
}
