// Recording video windows into Windows Media files: the shared audio feed,
// the new file on a size change, frames after Stop, and what the files hold.
#include "WmvRecorder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <mutex>

namespace {

// The main audio stream as the recorders see it: who holds the play-data callback.
class FakeAudio : public IAudioStream {
 public:
  int StartCapture(int) override { return 1; }
  void StopCapture() override {}
  int StartPlay(int) override { return 1; }
  void StopPlay() override {}
  int GetParam(int, int*) override { return 0; }
  int SetParam(int, int*) override { return 0; }
  int GetRemoteVolume(WORD) override { return 0; }
  BOOL SetRemoteVolume(WORD, int) override { return TRUE; }
  int GetRemoteLevel(WORD) override { return 0; }
  void SetPlayDataCallback(void* user, int (*cb)(void*, const BYTE*, int)) override {
    std::lock_guard<std::mutex> g(mu);
    m_user = user;
    m_cb = cb;
    ++sets;
  }
  // A block of played sound, as the playback thread hands it on.
  bool Play(const BYTE* data, int len) {
    std::lock_guard<std::mutex> g(mu);
    if (!m_cb) return false;
    m_cb(m_user, data, len);
    return true;
  }
  bool HasCallback() {
    std::lock_guard<std::mutex> g(mu);
    return m_cb != nullptr;
  }
  std::mutex mu;
  void* m_user = nullptr;
  int (*m_cb)(void*, const BYTE*, int) = nullptr;
  int sets = 0;
};

struct Streams {
  int audio = 0, video = 0;
};

Streams Probe(const std::string& file) {
  Streams s;
  AVFormatContext* fmt = nullptr;
  EXPECT_EQ(0, avformat_open_input(&fmt, file.c_str(), nullptr, nullptr)) << file;
  if (!fmt) return s;
  avformat_find_stream_info(fmt, nullptr);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    s.audio += fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    s.video += fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  }
  avformat_close_input(&fmt);
  return s;
}

BITMAPINFOHEADER Format(int w, int h) {
  BITMAPINFOHEADER f = {};
  f.biSize = sizeof f;
  f.biWidth = w;
  f.biHeight = h;
  f.biPlanes = 1;
  f.biBitCount = 24;
  f.biCompression = BI_RGB;
  return f;
}

class WmvRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TEST_TMPDIR");
    m_folder = std::string(tmp ? tmp : "/tmp/") + "wmv";
    std::filesystem::remove_all(m_folder);
    CWmvRecorder::InitRecorderList(&m_audio);
  }
  void TearDown() override { CWmvRecorder::FreeRecorderList(); }
  void Frames(CWmvRecorder& r, int w, int h, int n) {
    std::vector<BYTE> px(size_t(w) * h * 3, 0x80);
    for (int i = 0; i < n; ++i) r.OnVideoFrame(0, w, h, px.data(), int(px.size()));
  }
  void Sound(int blocks) {
    std::vector<BYTE> pcm(640, 0);  // 20 ms at 16 kHz
    for (int i = 0; i < blocks; ++i) m_audio.Play(pcm.data(), int(pcm.size()));
  }
  std::string m_folder;
  FakeAudio m_audio;
};

TEST_F(WmvRecorderTest, TwoWindowsShareTheSoundUntilTheLastStops) {
  CWmvRecorder a, b;
  ASSERT_TRUE(a.Start(Format(176, 144), m_folder.c_str()));
  EXPECT_TRUE(m_audio.HasCallback()) << "the first recorder installs the feed";
  ASSERT_TRUE(b.Start(Format(176, 144), (m_folder + "/b").c_str()));
  EXPECT_EQ(2, CWmvRecorder::RunningCount());
  const std::string fileA = (LPCSTR)a.FileName(), fileB = (LPCSTR)b.FileName();
  Frames(a, 176, 144, 5);
  Frames(b, 176, 144, 5);
  Sound(10);
  a.Stop();
  EXPECT_TRUE(m_audio.HasCallback()) << "the sound keeps flowing to the other";
  EXPECT_EQ(1, CWmvRecorder::RunningCount());
  EXPECT_TRUE(m_audio.Play(std::vector<BYTE>(640).data(), 640));
  Frames(a, 176, 144, 3);  // after Stop: ignored
  EXPECT_FALSE(a.IsRecording());
  b.Stop();
  EXPECT_FALSE(m_audio.HasCallback()) << "the last one removes the callback";
  EXPECT_EQ(0, CWmvRecorder::RunningCount());
  for (const std::string& f : {fileA, fileB}) {
    SCOPED_TRACE(f);
    EXPECT_NE(std::string::npos, f.find("Rec_Zel176x144_")) << "named with the picture size";
    Streams s = Probe(f);
    EXPECT_EQ(1, s.audio);
    EXPECT_EQ(1, s.video);
  }
}

TEST_F(WmvRecorderTest, SizeChangeClosesTheFileAndOpensOneWithTheNewSize) {
  CWmvRecorder r;
  ASSERT_TRUE(r.Start(Format(176, 144), m_folder.c_str()));
  const std::string first = (LPCSTR)r.FileName();
  Frames(r, 176, 144, 4);
  Frames(r, 352, 288, 4);
  const std::string second = (LPCSTR)r.FileName();
  EXPECT_NE(first, second);
  EXPECT_NE(std::string::npos, second.find("Rec_Zel352x288_"));
  r.Stop();
  EXPECT_EQ(1, Probe(first).video);
  EXPECT_EQ(1, Probe(second).video);
}

TEST_F(WmvRecorderTest, UnusablePictureFormatStartsNothing) {
  CWmvRecorder r;
  EXPECT_FALSE(r.Start(Format(0, 0), m_folder.c_str()));
  EXPECT_EQ(0, CWmvRecorder::RunningCount());
  EXPECT_FALSE(m_audio.HasCallback());
}

}  // namespace
