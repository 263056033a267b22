// G.722.1 encoder and decoder against the reference data: computed tables,
// transform, side information, coefficients, decoded output, coded frames,
// and the concealment of damaged frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "AudioTestData.h"
#include "G7221Common.h"
#include "G7221Decoder.h"
#include "G7221Encoder.h"
#include "G7221RefTables.h"

using namespace audiotest;

namespace {

constexpr int kRates[] = {24000, 32000};

void ExpectSameFloats(const float* got, const float* want, int n, const char* what)
{
    int mismatches = 0;
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0 && mismatches++ < 5)
            ADD_FAILURE() << what << "[" << i << "] = " << got[i] << ", expected " << want[i];
    }
    EXPECT_EQ(mismatches, 0) << what;
}

std::string StreamName(const char* signal, int rate, const char* suffix)
{
    return std::string("g7221/") + signal + "_" + std::to_string(rate) + suffix;
}

std::vector<int16_t> DecodeAll(int rate, const std::vector<uint8_t>& stream, std::vector<int>* flags = nullptr)
{
    CG7221Decoder dec(rate);
    const int bytes = dec.BytesPerFrame();
    std::vector<int16_t> out;
    for (size_t pos = 0; pos + bytes <= stream.size(); pos += bytes) {
        int16_t pcm[320];
        dec.Decode(stream.data() + pos, pcm);
        out.insert(out.end(), pcm, pcm + 320);
        if (flags)
            flags->push_back(dec.LastFrame().frameErrorFlag);
    }
    return out;
}

// Every sample within +-4 of the reference and at most 0.5 % of them different.
void ExpectDecodedClose(const std::vector<int16_t>& got, const std::vector<int16_t>& want, const std::string& name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    size_t differ = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(got[i] - want[i]);
        if (d != 0)
            ++differ;
        worst = std::max(worst, d);
        EXPECT_EQ(got[i] & 3, 0) << name << " sample " << i << " is not a multiple of 4";
    }
    EXPECT_LE(worst, 4) << name;
    EXPECT_LE(differ * 200, got.size()) << name << ": " << differ << " samples differ";
}

}  // namespace

TEST(G7221Tables, ComputedTablesMatchTheReference)
{
    g7221::ComputedTables t;
    ExpectSameFloats(t.region_power_table, g7221_ref::region_power_table, 64, "region_power_table");
    ExpectSameFloats(t.region_power_table_boundary, g7221_ref::region_power_table_boundary, 63, "boundary");
    ExpectSameFloats(t.region_standard_deviation_table, g7221_ref::region_standard_deviation_table, 64, "rms");
    ExpectSameFloats(t.standard_deviation_inverse_table, g7221_ref::standard_deviation_inverse_table, 64, "inverse rms");
    ExpectSameFloats(t.window, g7221_ref::samples_to_rmlt_window, 320, "analysis window");
    ExpectSameFloats(t.window, g7221_ref::rmlt_to_samples_window, 320, "synthesis window");
    ExpectSameFloats(&t.dct_core_a[0][0], &g7221_ref::dct_core_a[0][0], 100, "dct_core_a");
    ExpectSameFloats(&t.cos_msin_10[0][0], &g7221_ref::cos_msin_10[0][0], 20, "cos_msin_10");
    ExpectSameFloats(&t.cos_msin_20[0][0], &g7221_ref::cos_msin_20[0][0], 40, "cos_msin_20");
    ExpectSameFloats(&t.cos_msin_40[0][0], &g7221_ref::cos_msin_40[0][0], 80, "cos_msin_40");
    ExpectSameFloats(&t.cos_msin_80[0][0], &g7221_ref::cos_msin_80[0][0], 160, "cos_msin_80");
    ExpectSameFloats(&t.cos_msin_160[0][0], &g7221_ref::cos_msin_160[0][0], 320, "cos_msin_160");
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(t.max_bin_plus_one_inverse[c], g7221::max_bin_plus_one_inverse[c]) << c;
}

TEST(G7221Tables, RandomGeneratorGivesTheReferenceSequence)
{
    g7221::RandomGenerator rng;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(rng.Next(), g7221_ref::random_first_outputs[i]) << "output " << i;
}

TEST(G7221Transform, FastDctEqualsTheDirectSum)
{
    g7221::ComputedTables t;
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    float in[320], out[320];
    for (float& v : in)
        v = dist(gen);
    g7221::DctTypeIV(t, in, out);
    double maxErr = 0;
    for (int k = 0; k < 320; ++k) {
        double sum = 0;
        for (int n = 0; n < 320; ++n)
            sum += in[n] * std::cos(M_PI / 320.0 * (n + 0.5) * (k + 0.5));
        sum *= std::sqrt(2.0 / 320.0);
        maxErr = std::max(maxErr, std::fabs(sum - out[k]));
    }
    EXPECT_LT(maxErr, 0.05);
    // Its own inverse.
    float back[320];
    g7221::DctTypeIV(t, out, back);
    for (int n = 0; n < 320; ++n)
        EXPECT_NEAR(back[n], in[n], 0.02) << n;
}

TEST(G7221Encoder, TransformCoefficientsMatchTheTrace)
{
    const std::vector<int16_t> speech = ReadPcm("signals/speech.pcm");
    const std::vector<std::string> trace = ReadLines("g7221/mlt_speech_32000.jsonl");
    ASSERT_FALSE(trace.empty());
    CG7221Encoder enc(32000);
    uint8_t frame[80];
    size_t checked = 0;
    for (int f = 0; f < 80 && (f + 1) * 320 <= static_cast<int>(speech.size()); ++f) {
        enc.Encode(&speech[f * 320], frame);
        for (const std::string& line : trace) {
            if (JsonInt(line, "frame") != f)
                continue;
            const std::vector<double> want = JsonNumbers(line, "encoder_scaled_mlt");
            ASSERT_EQ(want.size(), 320u);
            float wantF[320];
            for (int i = 0; i < 320; ++i)
                wantF[i] = static_cast<float>(want[i]);
            ExpectSameFloats(enc.LastCoefs(), wantF, 320, ("encoder_scaled_mlt frame " + std::to_string(f)).c_str());
            ++checked;
        }
    }
    EXPECT_EQ(checked, trace.size());
}

TEST(G7221Decoder, SideInformationMatchesTheTrace)
{
    for (int rate : kRates) {
        const std::vector<uint8_t> stream = ReadFile(StreamName("speech", rate, ".g7221"));
        const std::vector<std::string> trace = ReadLines("g7221/trace_speech_" + std::to_string(rate) + ".jsonl");
        CG7221Decoder dec(rate);
        const int bytes = dec.BytesPerFrame();
        ASSERT_EQ(stream.size() / bytes, trace.size());
        for (size_t f = 0; f < trace.size(); ++f) {
            int16_t pcm[320];
            dec.Decode(stream.data() + f * bytes, pcm);
            const auto& info = dec.LastFrame();
            const std::vector<double> powers = JsonNumbers(trace[f], "region_power_index");
            const std::vector<double> cats = JsonNumbers(trace[f], "power_categories");
            ASSERT_EQ(powers.size(), 14u);
            ASSERT_EQ(cats.size(), 14u);
            for (int r = 0; r < 14; ++r) {
                ASSERT_EQ(info.regionPowerIndex[r], static_cast<int>(powers[r])) << rate << " frame " << f << " region " << r;
                ASSERT_EQ(info.powerCategories[r], static_cast<int>(cats[r])) << rate << " frame " << f << " region " << r;
            }
            ASSERT_EQ(info.categorizationControl, JsonInt(trace[f], "categorization_control")) << rate << " frame " << f;
            ASSERT_EQ(info.frameErrorFlag, JsonInt(trace[f], "frame_error_flag")) << rate << " frame " << f;
        }
    }
}

TEST(G7221Decoder, CoefficientsMatchTheTraceBitForBit)
{
    const std::vector<uint8_t> stream = ReadFile(StreamName("speech", 32000, ".g7221"));
    const std::vector<std::string> trace = ReadLines("g7221/mlt_speech_32000.jsonl");
    CG7221Decoder dec(32000);
    size_t checked = 0;
    for (size_t f = 0; f < 80 && (f + 1) * 80 <= stream.size(); ++f) {
        int16_t pcm[320];
        dec.Decode(stream.data() + f * 80, pcm);
        for (const std::string& line : trace) {
            if (JsonInt(line, "frame") != static_cast<int>(f))
                continue;
            // 280 coded coefficients; the rest are always 0.
            const std::vector<double> want = JsonNumbers(line, "decoder_mlt");
            ASSERT_GE(want.size(), 280u);
            float wantF[320] = {};
            for (size_t i = 0; i < want.size() && i < 320; ++i)
                wantF[i] = static_cast<float>(want[i]);
            ExpectSameFloats(dec.LastCoefs(), wantF, 320, ("decoder_mlt frame " + std::to_string(f)).c_str());
            ++checked;
        }
    }
    EXPECT_EQ(checked, trace.size());
}

TEST(G7221Decoder, DecodesEveryReferenceStream)
{
    for (const char* signal : kSignals) {
        for (int rate : kRates) {
            const std::string name = StreamName(signal, rate, "");
            std::vector<int> flags;
            const std::vector<int16_t> got = DecodeAll(rate, ReadFile(name + ".g7221"), &flags);
            ExpectDecodedClose(got, ReadPcm(name + "_decoded.pcm"), name);
            for (size_t f = 0; f < flags.size(); ++f)
                EXPECT_EQ(flags[f], 0) << name << " frame " << f;
        }
    }
}

TEST(G7221Decoder, ConcealsDamagedFramesAsTheReference)
{
    for (int rate : kRates) {
        const std::string name = StreamName("speech", rate, "_damaged");
        const std::vector<uint8_t> stream = ReadFile(name + ".g7221");
        std::vector<int> flags;
        const std::vector<int16_t> got = DecodeAll(rate, stream, &flags);
        ExpectDecodedClose(got, ReadPcm(name + "_decoded.pcm"), name);
        ASSERT_GT(flags.size(), 133u);
        for (size_t f = 0; f < flags.size(); ++f) {
            const bool bad = (f == 81 || f == 82 || f == 132);
            EXPECT_EQ(flags[f] != 0, bad) << name << " frame " << f << " flag " << flags[f];
        }
        EXPECT_EQ(flags[81], 1);   // fill bit not 1
        EXPECT_EQ(flags[132], 2);  // out of bits with categorisations to spare

        // Frame 81 is made from frame 80's coefficients, frame 82 from none.
        CG7221Decoder dec(rate);
        const int bytes = dec.BytesPerFrame();
        std::vector<float> frame80;
        for (int f = 0; f <= 82; ++f) {
            int16_t pcm[320];
            const bool good = dec.Decode(stream.data() + f * bytes, pcm);
            const float* coefs = dec.LastCoefs();
            if (f == 80) {
                ASSERT_TRUE(good);
                frame80.assign(coefs, coefs + 320);
            } else if (f == 81) {
                EXPECT_FALSE(good);
                EXPECT_EQ(0, std::memcmp(coefs, frame80.data(), 320 * sizeof(float)));
            } else if (f == 82) {
                EXPECT_FALSE(good);
                for (int i = 0; i < 320; ++i)
                    ASSERT_EQ(coefs[i], 0.0f) << i;
            }
        }
    }
}

TEST(G7221Encoder, CodedFramesMatchTheReference)
{
    for (const char* signal : kSignals) {
        const std::vector<int16_t> pcm = ReadPcm(std::string("signals/") + signal + ".pcm");
        for (int rate : kRates) {
            const std::string name = StreamName(signal, rate, "");
            const std::vector<uint8_t> want = ReadFile(name + ".g7221");
            CG7221Encoder enc(rate);
            const int bytes = enc.BytesPerFrame();
            const size_t frames = pcm.size() / 320;
            ASSERT_EQ(want.size(), frames * bytes) << name;
            size_t same = 0;
            std::string firstDiff;
            for (size_t f = 0; f < frames; ++f) {
                uint8_t out[80];
                enc.Encode(&pcm[f * 320], out);
                if (std::memcmp(out, want.data() + f * bytes, bytes) == 0)
                    ++same;
                else if (firstDiff.empty())
                    firstDiff = std::to_string(f);
            }
            if (std::string(signal) == "sweep")
                EXPECT_GE(same * 100, frames * 85) << name << ": " << same << " of " << frames << " identical";
            else
                EXPECT_EQ(same, frames) << name << ": first different frame " << firstDiff;
        }
    }
}

TEST(G7221Encoder, AnyContentGivesOneWholeFrame)
{
    // Random, full-scale and alternating content: the frame size is fixed,
    // the first bits land in the high byte of the first word (low byte first
    // on the wire), and the decoder finds the leftover bits all 1.
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    for (int rate : kRates) {
        CG7221Encoder enc(rate);
        CG7221Decoder dec(rate);
        ASSERT_EQ(enc.BytesPerFrame(), rate == 24000 ? 60 : 80);
        for (int f = 0; f < 40; ++f) {
            int16_t pcm[320];
            for (int i = 0; i < 320; ++i) {
                switch (f % 4) {
                case 0: pcm[i] = static_cast<int16_t>(dist(gen)); break;
                case 1: pcm[i] = (i & 1) ? 32767 : -32768; break;
                case 2: pcm[i] = 0; break;
                default: pcm[i] = static_cast<int16_t>(dist(gen) >> 10); break;
                }
            }
            uint8_t out[80];
            enc.Encode(pcm, out);
            int16_t back[320];
            EXPECT_TRUE(dec.Decode(out, back)) << rate << " frame " << f;
            EXPECT_EQ(out[1] >> 3, dec.LastFrame().regionPowerIndex[0] + 7) << rate << " frame " << f;
        }
    }
}
