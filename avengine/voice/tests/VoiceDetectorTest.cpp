#include "VoiceDetector.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> ReadPcm(const std::string& rel) { return testdata::Pcm(rel); }

// One decision a line: '1' speech, anything else silence.
std::vector<int> ReadFlags(const std::string& rel) {
  std::vector<int> v;
  for (const std::string& line : testdata::Lines(rel)) v.push_back(line[0] == '1' ? 1 : 0);
  return v;
}

// Numbers following "key": in one JSON line (a scalar or a flat array).
std::vector<double> JsonNumbers(const std::string& line, const std::string& key) {
  std::vector<double> out;
  size_t p = line.find("\"" + key + "\":");
  if (p == std::string::npos) return out;
  p += key.size() + 3;
  while (p < line.size() && (line[p] == ' ')) p++;
  bool array = line[p] == '[';
  if (array) p++;
  while (p < line.size()) {
    char* end = nullptr;
    double v = std::strtod(line.c_str() + p, &end);
    if (end == line.c_str() + p) break;
    out.push_back(v);
    p = static_cast<size_t>(end - line.c_str());
    if (!array) break;
    while (p < line.size() && (line[p] == ',' || line[p] == ' ')) p++;
    if (p < line.size() && line[p] == ']') break;
  }
  return out;
}

double RelDiff(double a, double b) { return std::fabs(a - b) / std::max(1e-9, std::fabs(b)); }

}  // namespace

// The pre-processing (decimation, 50 Hz high-pass, pre-emphasis) reproduces
// the reference detector input exactly.
TEST(VoiceDetector, PreprocessingMatchesReferenceExactly) {
  auto pcm = ReadPcm("signals/speech_noise.pcm");
  const std::vector<uint8_t> bytes = testdata::Bytes("amrwb-vad/speech_noise_12k8.f32");
  ASSERT_EQ(bytes.size(), pcm.size() / 320 * 256 * 4);
  std::vector<float> ref(bytes.size() / 4);
  std::memcpy(ref.data(), bytes.data(), bytes.size());

  avvoice_detail::WbPreprocState st;
  avvoice_detail::WbPreprocReset(&st);
  int mismatches = 0;
  for (size_t fr = 0; fr < pcm.size() / 320; fr++) {
    float out[256];
    avvoice_detail::WbPreprocess(&st, &pcm[fr * 320], out);
    for (int i = 0; i < 256; i++)
      if (std::memcmp(&out[i], &ref[fr * 256 + i], 4) != 0) mismatches++;
  }
  EXPECT_EQ(mismatches, 0);
}

// Detector internals follow the reference trace frame by frame.
TEST(VoiceDetector, InternalsFollowReferenceTrace) {
  auto pcm = ReadPcm("signals/speech_noise.pcm");
  const std::vector<std::string> trace = testdata::Lines("amrwb-vad/trace_speech_noise.jsonl");
  ASSERT_EQ(trace.size(), pcm.size() / 320);
  CVoiceDetector vad;
  size_t fr = 0;
  for (; fr < trace.size(); fr++) {
    const std::string& line = trace[fr];
    int flag = vad.Detect(&pcm[fr * 320], 320);
    const auto& info = vad.LastFrameInfo();
    const auto* st = vad.State();
    SCOPED_TRACE("frame " + std::to_string(fr));
    EXPECT_LT(RelDiff(info.pow_sum, JsonNumbers(line, "pow_sum")[0]), 1e-6);
    auto level = JsonNumbers(line, "level");
    ASSERT_EQ(level.size(), 12u);
    for (int i = 0; i < 12; i++) EXPECT_LT(RelDiff(info.level[i], level[i]), 1e-5) << "band " << i;
    EXPECT_LT(RelDiff(info.snr_sum, JsonNumbers(line, "snr_sum")[0]), 1e-5);
    EXPECT_LT(RelDiff(info.vad_thr, JsonNumbers(line, "vad_thr")[0]), 1e-5);
    EXPECT_EQ(info.hang_len, JsonNumbers(line, "hang_len")[0]);
    EXPECT_EQ(info.burst_len, JsonNumbers(line, "burst_len")[0]);
    auto bckr = JsonNumbers(line, "bckr_est_after");
    auto ave = JsonNumbers(line, "ave_level_after");
    for (int i = 0; i < 12; i++) {
      EXPECT_LT(RelDiff(st->bckr_est[i], bckr[i]), 1e-4) << "band " << i;
      EXPECT_LT(RelDiff(st->ave_level[i], ave[i]), 1e-4) << "band " << i;
    }
    EXPECT_EQ(st->stat_count, JsonNumbers(line, "stat_count")[0]);
    EXPECT_EQ(st->hang_count, JsonNumbers(line, "hang_count")[0]);
    EXPECT_EQ(st->burst_count, JsonNumbers(line, "burst_count")[0]);
    EXPECT_LT(RelDiff(st->speech_level, JsonNumbers(line, "speech_level_after")[0]), 1e-5);
    EXPECT_EQ(st->vadreg, JsonNumbers(line, "vad_register")[0]);
    EXPECT_EQ(flag, JsonNumbers(line, "flag")[0]);
    if (::testing::Test::HasFailure()) break;  // first diverging frame is enough
  }
  EXPECT_EQ(fr, 231u);
}

// Per-frame decisions equal the reference for every signal.
TEST(VoiceDetector, DecisionsMatchReferenceForEverySignal) {
  for (const char* name : {"silence", "sweep", "noise_high", "noise_low", "speech", "speech_noise",
                           "square"}) {
    SCOPED_TRACE(name);
    auto pcm = ReadPcm(std::string("signals/") + name + ".pcm");
    auto ref = ReadFlags(std::string("amrwb-vad/") + name + ".vad");
    ASSERT_EQ(ref.size(), pcm.size() / 320);
    CVoiceDetector vad;
    std::string diffs;
    for (size_t fr = 0; fr < ref.size(); fr++) {
      int flag = vad.Detect(&pcm[fr * 320], 320);
      if (flag != ref[fr]) diffs += " " + std::to_string(fr);
    }
    EXPECT_EQ(diffs, "") << "frames differing from the reference";
  }
}

// A frame of the wrong length is refused and leaves the detector untouched:
// the decisions that follow are those of a detector that never saw it.
TEST(VoiceDetector, WrongLengthReturnsMinusOneAndKeepsState) {
  auto pcm = ReadPcm("signals/speech_noise.pcm");
  auto ref = ReadFlags("amrwb-vad/speech_noise.vad");
  ASSERT_EQ(ref.size(), 231u);
  ASSERT_EQ(pcm.size(), ref.size() * 320);
  CVoiceDetector vad;
  for (size_t fr = 0; fr < ref.size(); fr++) {
    if (fr % 7 == 3) {
      avvoice_detail::WbVadState before = *vad.State();
      EXPECT_EQ(vad.Detect(&pcm[fr * 320], 160), -1);
      EXPECT_EQ(vad.Detect(&pcm[fr * 320], 321), -1);
      EXPECT_EQ(std::memcmp(&before, vad.State(), sizeof(before)), 0);
    }
    ASSERT_EQ(vad.Detect(&pcm[fr * 320], 320), ref[fr]) << "frame " << fr;
  }
}

// Two detectors in one process keep separate state.
TEST(VoiceDetector, InstancesAreIndependent) {
  auto speech = ReadPcm("signals/speech.pcm");
  auto noise = ReadPcm("signals/noise_low.pcm");
  auto ref = ReadFlags("amrwb-vad/speech.vad");
  ASSERT_EQ(ref.size(), 231u);
  ASSERT_EQ(speech.size(), ref.size() * 320);
  ASSERT_EQ(noise.size(), 150u * 320);
  CVoiceDetector a, b;
  for (size_t fr = 0; fr < ref.size(); fr++) {
    b.Detect(&noise[(fr % 150) * 320], 320);
    ASSERT_EQ(a.Detect(&speech[fr * 320], 320), ref[fr]) << "frame " << fr;
  }
}
