// A recording through the record sink of the local video, written with
// libtapewrite, read back with libtapeplay and fed to the play control: the
// replayed view gets the frames that were sent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ControlTestUtil.h"
#include "MediaPlayControl.h"
#include "VideoApiDouble.h"
#include "VideoLocal.h"
#include "platform_test.h"
#include "play/tapeplay.h"
#include "write/tapewrite.h"

namespace {

// The recorder's side: every video packet of the sink becomes a record of
// the video stream, its start-of-frame flag as the record's start flag.
struct TapeSink : IMediaRecordSink {
  HRECWRITER writer = nullptr;
  void OnAudioData(DWORD, BYTE* p, int n) override { OrvRecWtr_Write(writer, REC_STREAM_AUDIO, 1, p, WORD(n)); }
  void OnVideoData(BOOL start, BYTE* p, int n) override {
    OrvRecWtr_Write(writer, REC_STREAM_VIDEO, start ? 1 : 0, p, WORD(n));
  }
};

int Deliver(DWORD_PTR user, WORD id, DWORD, BYTE* data, DWORD len, DWORD) {
  auto* play = reinterpret_cast<CMediaPlayControl*>(user);
  if (id == REC_STREAM_VIDEO && data) play->PlayVideoStrm(data, int(len));
  return 0;
}

TEST(Replay, RecordedVideoReachesTheReplayedView) {
  PlatformTest_UseRealClock();
  PlatformTest_MediaUseVirtualDevices(0, 1);
  videodouble::VideoApiDouble video;
  video.Install();
  char dir[] = "/tmp/replay_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/conf.zelv";

  TapeSink sink;
  sink.writer = OrvRecWtr_Create(path.c_str());
  ASSERT_NE(sink.writer, nullptr);
  REC_FILE_INFO info{};
  ASSERT_EQ(OrvRecWtr_SetFile(sink.writer, &info), 1);
  REC_STREAM_TYPE vt{REC_STREAM_VIDEO, "video"};
  ASSERT_EQ(OrvRecWtr_AStreTp(sink.writer, &vt), 1);

  CVideoLocal local;
  ASSERT_TRUE(local.Init());
  local.SetFec(TRUE, 8, 2);  // sent as FEC, recorded as plain pieces
  ASSERT_TRUE(local.StartCapture(0, 2, 0, 15, 85, 256, 90, 512, 1024, 320, 240));
  local.CreatePreview();
  local.SetRecorder(TRUE, 5, &sink);
  std::vector<ctltest::Bytes> frames;
  for (int i = 0; i < 6; ++i) {
    frames.emplace_back(size_t(500 + 900 * i), uint8_t(i + 1));
    ASSERT_TRUE(video.EmitFrame(local.GetCapture(), frames.back(), i == 0));
  }
  local.SetRecorder(FALSE, 5, nullptr);
  OrvRecWtr_Close(sink.writer);
  local.UnInit();

  CMediaPlayControl play;
  play.Init(0);
  ASSERT_EQ(play.StartRecvVideo(ST_PLAY_VIDEO_PARAM{5, 0, nullptr, 0}), 1);
  auto* view = static_cast<CVideoRemote*>(play.GetVideoRemote(5));
  HRECREADER reader = OrvRecRdr_Open(path.c_str(), &Deliver, reinterpret_cast<DWORD_PTR>(&play));
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(OrvRecRdr_Play(reader));
  EXPECT_TRUE(video.WaitFrames(view->GetDecodeID(), frames.size()));
  OrvRecRdr_Close(reader);
  EXPECT_EQ(video.Frames(view->GetDecodeID()), frames);
  play.Uninit();
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
