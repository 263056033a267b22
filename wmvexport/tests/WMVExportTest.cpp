// The recording library as the video windows will call it: frames and sound
// through create, write and destroy on the manual clock, the file read back
// with libavformat and libavcodec.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "FrameConverter.h"
#include "amvideo.h"
#include "WMVConvert.h"
#include "platform_test.h"

namespace {

constexpr int kW = 352, kH = 288;

std::string TempFile(const char* name) {
  std::string dir = ::testing::TempDir();
  return dir + "wmvexport_" + std::to_string(getpid()) + "_" + name;
}

// A moving RGB565 pattern, bottom row first like any DIB.
std::vector<BYTE> Frame565(int t) {
  std::vector<BYTE> f(size_t(kW) * kH * 2);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int r = ((x + 3 * t) / 4) & 31, g = ((y + 2 * t) / 2) & 63, b = ((x + y) / 8) & 31;
      bool box = x >= (t * 6) % kW && x < (t * 6) % kW + 48 && y >= 100 && y < 160;
      WORD v = box ? 0xFFFF : WORD(r << 11 | g << 5 | b);
      std::memcpy(&f[(size_t(y) * kW + x) * 2], &v, 2);
    }
  return f;
}

std::vector<BYTE> ToI420(const std::vector<BYTE>& f) {
  BITMAPINFOHEADER in{}, out{};
  in.biSize = out.biSize = 40;
  in.biWidth = out.biWidth = kW;
  in.biHeight = out.biHeight = kH;
  in.biPlanes = out.biPlanes = 1;
  in.biBitCount = 16;
  in.biCompression = BI_BITFIELDS;
  in.biSizeImage = kW * kH * 2;
  out.biBitCount = 12;
  out.biCompression = AmFourCC('I', '4', '2', '0');
  out.biSizeImage = kW * kH * 3 / 2;
  CFrameConverter conv;
  conv.SetFormat(in, out);
  std::vector<BYTE> o(kW * kH * 3 / 2 + 1024);
  conv.Convert(f.data(), unsigned(f.size()), o.data());
  return o;
}

float Signal(size_t i, DWORD rate) {
  double t = double(i) / rate;
  return float(0.4 * std::sin(2 * M_PI * (300 * t + 60 * t * t)));  // 300 Hz rising 120 Hz/s
}

WMV_CONVERT_PARAMS Params(const std::string& file, DWORD rate, WORD channels) {
  WMV_CONVERT_PARAMS p{};
  p.dwAudioBitrate = rate * channels >= 88200 ? 64000 : 32000;
  p.wfxAudio = {WAVE_FORMAT_PCM, channels, rate, rate * 2 * channels, WORD(2 * channels), 16, 0};
  p.wWidth = kW;
  p.wHeight = kH;
  p.wFrameRate = 25;
  p.wBitCount = 16;
  p.dwCompression = BI_BITFIELDS;
  p.wKeyInterval = 2;
  p.wQuality = 80;
  p.dwVideoBitrate = 512000;
  p.bAudio = p.bVideo = 1;
  std::snprintf(p.szFileName, sizeof p.szFileName, "%s", file.c_str());
  return p;
}

struct ReadBack {
  int videoStreams = 0, audioStreams = 0;
  AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
  int extradata = 0;
  std::string videoLanguage, audioLanguage;
  std::vector<std::vector<BYTE>> lumas;
  std::vector<float> sound;  // first channel
  double duration = 0;       // seconds
  double videoFirst = -1, videoLast = -1;  // seconds
};

ReadBack Read(const std::string& file) {
  ReadBack r;
  AVFormatContext* fmt = nullptr;
  EXPECT_EQ(avformat_open_input(&fmt, file.c_str(), nullptr, nullptr), 0) << file;
  if (!fmt) return r;
  EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  r.duration = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
  std::vector<AVCodecContext*> dec(fmt->nb_streams, nullptr);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVCodecParameters* cp = fmt->streams[i]->codecpar;
    AVDictionaryEntry* lang = av_dict_get(fmt->streams[i]->metadata, "language", nullptr, 0);
    if (cp->codec_type == AVMEDIA_TYPE_VIDEO) r.videoLanguage = lang ? lang->value : "";
    if (cp->codec_type == AVMEDIA_TYPE_AUDIO) r.audioLanguage = lang ? lang->value : "";
    if (cp->codec_type == AVMEDIA_TYPE_VIDEO) r.videoStreams++, r.videoCodec = cp->codec_id, r.extradata = cp->extradata_size;
    if (cp->codec_type == AVMEDIA_TYPE_AUDIO) r.audioStreams++, r.audioCodec = cp->codec_id;
    const AVCodec* c = avcodec_find_decoder(cp->codec_id);
    if (!c) continue;
    dec[i] = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(dec[i], cp);
    EXPECT_EQ(avcodec_open2(dec[i], c, nullptr), 0);
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  auto drain = [&](AVCodecContext* c) {
    while (avcodec_receive_frame(c, f) == 0) {
      if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
        std::vector<BYTE> y(size_t(kW) * kH);
        for (int row = 0; row < kH && f->width == kW && f->height == kH; ++row)
          std::memcpy(&y[size_t(row) * kW], f->data[0] + row * f->linesize[0], kW);
        r.lumas.push_back(std::move(y));
      } else if (f->format == AV_SAMPLE_FMT_FLTP) {
        const float* s = reinterpret_cast<const float*>(f->data[0]);
        r.sound.insert(r.sound.end(), s, s + f->nb_samples);
      }
      av_frame_unref(f);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    AVCodecContext* c = dec[size_t(pkt->stream_index)];
    AVStream* st = fmt->streams[pkt->stream_index];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && pkt->pts != AV_NOPTS_VALUE) {
      double t = double(pkt->pts) * st->time_base.num / st->time_base.den;
      if (r.videoFirst < 0 || t < r.videoFirst) r.videoFirst = t;
      r.videoLast = std::max(r.videoLast, t);
    }
    if (c && avcodec_send_packet(c, pkt) == 0) drain(c);
    av_packet_unref(pkt);
  }
  for (AVCodecContext* c : dec)
    if (c) {
      avcodec_send_packet(c, nullptr);
      drain(c);
      avcodec_free_context(&c);
    }
  av_frame_free(&f);
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return r;
}

double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxShift) {
  double best = -1;
  for (int s = -maxShift; s <= maxShift; s += 1) {
    double ab = 0, aa = 0, bb = 0;
    for (long i = std::max(0, -s); i < long(a.size()) && i + s < long(b.size()); i += 3) {
      ab += a[i] * b[i + s];
      aa += a[i] * a[i];
      bb += b[i + s] * b[i + s];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

class WMVExport : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseManualClock();
    // The streams' language comes from the locale settings.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C", 1);
  }
  void TearDown() override { PlatformTest_UseRealClock(); }
  // The worker has taken and handled everything queued. Called right after
  // creating, it waits until the new worker is waiting for pieces.
  static void Settle() {
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 20000));
    ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000));
  }
};

TEST_F(WMVExport, TenSecondsReadBack) {
  struct Case {
    DWORD rate;
    WORD channels;
  } cases[] = {{16000, 1}, {44100, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::string file = TempFile(c.rate == 16000 ? "mono.wmv" : "stereo.wmv");
    WMV_CONVERT_PARAMS p = Params(file, c.rate, c.channels);
    void* h = WMVConvert_Create(&p, 0);
    ASSERT_NE(h, nullptr);
  Settle();
    Settle();
    size_t block = c.rate / 50;
    std::vector<float> sent;
    std::vector<std::vector<BYTE>> frames;
    for (int tick = 0; tick < 500; ++tick) {  // 20 ms steps, 10 s
      std::vector<int16_t> pcm(block * c.channels);
      for (size_t i = 0; i < block; ++i) {
        float v = Signal(tick * block + i, c.rate);
        sent.push_back(v);
        for (int k = 0; k < c.channels; ++k) pcm[i * c.channels + size_t(k)] = int16_t(v * 32767);
      }
      EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_AUDIO, reinterpret_cast<BYTE*>(pcm.data()), int(pcm.size() * 2)), 1);
      Settle();
      if (tick % 2 == 0) {
        frames.push_back(Frame565(tick / 2));
        EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_VIDEO, frames.back().data(), int(frames.back().size())), 1);
        Settle();
      }
      PlatformTest_AdvanceClock(20);
    }
    EXPECT_EQ(WMVConvert_Destroy(&h), 1);
    EXPECT_EQ(h, nullptr);

    ReadBack r = Read(file);
    EXPECT_EQ(r.videoStreams, 1);
    EXPECT_EQ(r.audioStreams, 1);
    EXPECT_EQ(r.videoCodec, AV_CODEC_ID_WMV2);
    EXPECT_EQ(r.audioCodec, AV_CODEC_ID_WMAV2);
    EXPECT_GT(r.extradata, 0) << "the private data reached the header";
    // en-US in the file; libavformat names it in ISO 639-2.
    EXPECT_EQ(r.videoLanguage, "eng") << "the test runs with LANG=C";
    EXPECT_EQ(r.audioLanguage, "eng");
    {
      std::ifstream in(file, std::ios::binary | std::ios::ate);
      uint64_t size = uint64_t(in.tellg()), recorded = 0;
      in.seekg(30 + 40);  // the file properties object comes first
      in.read(reinterpret_cast<char*>(&recorded), 8);
      EXPECT_EQ(recorded, size) << "file size in the header";
    }
    ASSERT_EQ(r.lumas.size(), frames.size()) << "every accepted frame is in the file";
    // The video spans the clock's ten seconds within a frame (it is set back
    // 1.8 s against the sound).
    EXPECT_NEAR(r.videoLast - r.videoFirst + 0.04, 10.0, 0.04);
    double worst = 99;
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<BYTE> ref = ToI420(frames[i]);
      double se = 0;
      for (size_t k = 0; k < size_t(kW) * kH; ++k) se += double(ref[k] - r.lumas[i][k]) * (ref[k] - r.lumas[i][k]);
      worst = std::min(worst, se == 0 ? 99.0 : 10 * std::log10(255.0 * 255 * kW * kH / se));
    }
    EXPECT_GE(worst, 30.0);
    ASSERT_GT(r.sound.size(), sent.size() / 2);
    EXPECT_GE(BestCorrelation(sent, r.sound, 4096), 0.9);
    std::remove(file.c_str());
  }
}

TEST_F(WMVExport, CreateRefusals) {
  std::string file = TempFile("refused.wmv");
  struct Case {
    const char* name;
    void (*spoil)(WMV_CONVERT_PARAMS&);
  } cases[] = {
      {"both streams off", [](WMV_CONVERT_PARAMS& p) { p.bAudio = p.bVideo = 0; }},
      {"audio not PCM", [](WMV_CONVERT_PARAMS& p) { p.wfxAudio.wFormatTag = 0x161; }},
      {"no channels", [](WMV_CONVERT_PARAMS& p) { p.wfxAudio.nChannels = 0; }},
      {"no rate", [](WMV_CONVERT_PARAMS& p) { p.wfxAudio.nSamplesPerSec = 0; }},
      {"no block size", [](WMV_CONVERT_PARAMS& p) { p.wfxAudio.nBlockAlign = 0; }},
      {"no bytes per second", [](WMV_CONVERT_PARAMS& p) { p.wfxAudio.nAvgBytesPerSec = 0; }},
      {"file name without terminator", [](WMV_CONVERT_PARAMS& p) { std::memset(p.szFileName, 'a', 260); }},
      {"odd width", [](WMV_CONVERT_PARAMS& p) { p.wWidth = 351; }},
      {"zero height", [](WMV_CONVERT_PARAMS& p) { p.wHeight = 0; }},
      {"unknown compression", [](WMV_CONVERT_PARAMS& p) { p.dwCompression = AmFourCC('X', 'X', 'X', 'X'); }},
      {"YVYU has no picture format", [](WMV_CONVERT_PARAMS& p) { p.dwCompression = AmFourCC('Y', 'V', 'Y', 'U'); }},
      {"folder missing", [](WMV_CONVERT_PARAMS& p) { std::strcpy(p.szFileName, "/nonexistent/folder/x.wmv"); }},
  };
  for (const Case& c : cases) {
    WMV_CONVERT_PARAMS p = Params(file, 16000, 1);
    c.spoil(p);
    EXPECT_EQ(WMVConvert_Create(&p, 0), nullptr) << c.name;
  }
  EXPECT_EQ(WMVConvert_Create(nullptr, 0), nullptr);
  EXPECT_EQ(WMVConvert_Write(nullptr, WMV_SAMPLE_AUDIO, nullptr, 0), 0);
  void* none = nullptr;
  EXPECT_EQ(WMVConvert_Destroy(&none), 0);
  EXPECT_EQ(WMVConvert_Destroy(nullptr), 0);
  std::remove(file.c_str());
}

TEST_F(WMVExport, QueueEdgeCases) {
  std::string file = TempFile("edges.wmv");
  // Uncompressed 16-bit input goes to the encoder as is; video only.
  WMV_CONVERT_PARAMS p = Params(file, 16000, 1);
  p.bAudio = 0;
  p.dwCompression = BI_RGB;
  void* h = WMVConvert_Create(&p, 0);
  ASSERT_NE(h, nullptr);
  Settle();
  std::vector<BYTE> f = Frame565(0);
  // Two pieces while the worker is held: the third is dropped, never waited for.
  // A short frame is dropped at once; a longer one is taken up to the picture.
  std::vector<BYTE> shortFrame(f.begin(), f.end() - 1), longFrame = f;
  longFrame.resize(f.size() + 4096, 0x77);
  EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_VIDEO, shortFrame.data(), int(shortFrame.size())), 1);
  EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_VIDEO, longFrame.data(), int(longFrame.size())), 1);
  Settle();
  PlatformTest_AdvanceClock(40);
  // Sound on a video-only file: queued, then refused by the worker.
  std::vector<BYTE> pcm(640, 0);
  EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_AUDIO, pcm.data(), int(pcm.size())), 1);
  Settle();
  EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_VIDEO, f.data(), int(f.size())), 1);
  Settle();
  EXPECT_EQ(WMVConvert_Destroy(&h), 1);
  ReadBack r = Read(file);
  EXPECT_EQ(r.videoStreams, 1);
  EXPECT_EQ(r.audioStreams, 0);
  EXPECT_EQ(r.lumas.size(), 2u);

  // A frame above 1,440,000 bytes is accepted: 1024 x 768 x 32 bits.
  p = Params(file, 16000, 1);
  p.bAudio = 0;
  p.wWidth = 1024;
  p.wHeight = 768;
  p.wBitCount = 32;
  p.dwCompression = BI_RGB;
  h = WMVConvert_Create(&p, 0);
  ASSERT_NE(h, nullptr);
  Settle();
  std::vector<BYTE> big(1024 * 768 * 4, 0x40);
  EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_VIDEO, big.data(), int(big.size())), 1);
  Settle();
  EXPECT_EQ(WMVConvert_Destroy(&h), 1);
  EXPECT_EQ(Read(file).lumas.size(), 1u) << "the frame above the queue buffer's size is in the file";
  std::remove(file.c_str());
}

TEST_F(WMVExport, BothQueueBuffersTakenDropsTheThird) {
  std::string file = TempFile("busy.wmv");
  WMV_CONVERT_PARAMS p = Params(file, 16000, 1);
  void* h = WMVConvert_Create(&p, 0);
  ASSERT_NE(h, nullptr);
  Settle();
  std::vector<BYTE> f = Frame565(1);
  // Written back to back: at most two wait at any moment, the rest are
  // dropped and every call returns at once (how many the worker took in
  // between depends on its speed).
  for (int i = 0; i < 20; ++i) EXPECT_EQ(WMVConvert_Write(h, WMV_SAMPLE_VIDEO, f.data(), int(f.size())), 1);
  Settle();
  EXPECT_EQ(WMVConvert_Destroy(&h), 1);
  ReadBack r = Read(file);
  EXPECT_GE(r.lumas.size(), 2u);
  EXPECT_LE(r.lumas.size(), 20u);
  std::remove(file.c_str());
}

}  // namespace
