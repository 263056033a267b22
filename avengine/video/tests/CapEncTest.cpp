// The capture-and-encode pipeline on a virtual camera and the manual clock:
// each step advances to the camera's next frame and waits, with a deadline,
// until the encode thread is done with it, so counts are exact.
#include <gtest/gtest.h>

#include <atomic>

#include "CodecModules.h"
#include "PipelineTestUtil.h"
#include "VideoCapEncDS.h"
#include "VideoRenderDec.h"

using namespace pipetest;

namespace {

constexpr DWORD kYUY2 = 0x32595559;

struct Coded {
  std::vector<BYTE> bytes;  // header and payload
  int key;
};

// The owner: records every coded frame, writes into the 64 bytes in front
// as a packetiser does, and may act from inside the callback.
struct Owner {
  std::mutex mu;
  std::vector<Coded> frames;
  std::function<void(BYTE*, int)> inside;
  static int Callback(void* self, BYTE* frame, int len, int key) {
    Owner* o = static_cast<Owner*>(self);
    std::memset(frame - 64, 0xEE, 64);
    {
      std::lock_guard<std::mutex> g(o->mu);
      o->frames.push_back({std::vector<BYTE>(frame, frame + len), key});
    }
    if (o->inside) o->inside(frame, len);
    return 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mu);
    return frames.size();
  }
  Coded At(size_t i) {
    std::lock_guard<std::mutex> g(mu);
    return frames.at(i);
  }
};

VIDEO_ENCODE_PARAM Param(int w, int h, int encoder = 0, int fps = 30, int keyInterval = 30, int bitRate = 256000,
                         int maxBitRate = 0) {
  VIDEO_ENCODE_PARAM p{};
  p.nDevice = 0;
  p.nWidth = w;
  p.nHeight = h;
  p.nInput = -1;
  p.nEncoder = encoder;
  p.nEncodeMode = encoder & 1;
  p.nFrameRate = fps;
  p.nVBRQuality = 80;
  p.nBitRate = bitRate;
  p.nMaxBitRate = maxBitRate;
  p.nKeyFrameInterval = keyInterval;
  p.nSizeType = 1;
  return p;
}

PlatformTestCamera Camera(std::vector<PlatformTestCameraFormat> formats) {
  PlatformTestCamera c;
  c.name = "Virtual Camera";
  c.formats = std::move(formats);
  return c;
}

class CapEnc : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PlatformTest_UseManualClock();
    PlatformTest_CameraUseVirtual({Camera({{kYUY2, 16, 352, 288}, {kYUY2, 16, 640, 480}, {kYUY2, 16, 800, 600},
                                           {kYUY2, 16, 176, 144}})});
  }
  void TearDown() override {
    DEvidevVCapDestroy(&h);
    PlatformTest_CameraUseReal();
    PlatformTest_UseRealClock();
    CoUninitialize();
  }
  bool Start(VIDEO_ENCODE_PARAM p, bool encode = true) {
    h = DEvidevVCapCreate(&p, &owner, &Owner::Callback);
    if (h) DEvidevVCapEnableEncode(h, encode);
    return h != nullptr;
  }
  CVideoCapEncDS* Cap() { return static_cast<CVideoCapEncDS*>(h); }
  // The camera's next frame, through the encode thread.
  void NextFrame() {
    long want = Cap()->Captured() + 1;
    for (int i = 0; i < 200 && Cap()->Captured() < want; ++i) ASSERT_TRUE(PlatformTest_MediaAdvance(1, 1));
    ASSERT_EQ(Cap()->Captured(), want);
    ASSERT_TRUE(WaitUntil([&] { return Cap()->Processed() == want; }));
  }
  // Which of n frames were coded, as a 0/1 string.
  std::string Frames(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      size_t before = owner.Count();
      NextFrame();
      s += owner.Count() > before ? '1' : '0';
    }
    return s;
  }
  Owner owner;
  VIDEO_CAPTURE_HANDLE h = nullptr;
};

TEST_F(CapEnc, PacingCodesTheTargetShareOfCameraFrames) {
  // Before the first window the input counts as 25: target 10 is a ratio 2.5.
  ASSERT_TRUE(Start(Param(176, 144, 0, 10)));
  EXPECT_EQ(Frames(10), "0010100101");
  DEvidevVCapDestroy(&h);
  // 30 frames a second measured, target 15: every second frame.
  ASSERT_TRUE(Start(Param(176, 144, 0, 15)));
  Frames(160);
  EXPECT_EQ(Cap()->InputRate(), 30);
  EXPECT_EQ(Frames(12), "101010101010");
}

TEST_F(CapEnc, HeaderOfCifAndOfAnOddSize) {
  ASSERT_TRUE(Start(Param(352, 288, 0)));
  Frames(2);
  ASSERT_EQ(owner.Count(), 2u);
  Coded a = owner.At(0), b = owner.At(1);
  EXPECT_EQ(a.bytes[2], 0xD3);
  EXPECT_EQ(a.key, 1);
  EXPECT_EQ(a.bytes[0], 1);
  EXPECT_EQ(a.bytes[1], 0);
  EXPECT_EQ(b.bytes[2], 0x93);
  EXPECT_EQ(b.key, 0);
  EXPECT_EQ(b.bytes[0], 1);
  EXPECT_EQ(b.bytes[1], 1);
  DEvidevVCapDestroy(&h);

  ASSERT_TRUE(Start(Param(800, 600, 0)));
  EXPECT_EQ(Cap()->HeaderLength(), 7);
  Frames(1);
  ASSERT_EQ(owner.Count(), 3u);
  Coded c = owner.At(2);
  EXPECT_EQ(c.bytes[2] & 7, 7);
  EXPECT_EQ(c.bytes[3] | c.bytes[4] << 8, 800);
  EXPECT_EQ(c.bytes[5] | c.bytes[6] << 8, 592);
  // What the header announces is what was coded: a receiver shows it.
  HWND win = TestWindow(0, 0, 800, 592);
  int id = DEvidevVDecCreate(win);
  Sink sink;
  sink.keep = false;
  DEvidevVDecSetFrameSink(id, 1, &sink);
  DEvidevVDecWriteData(id, c.bytes.data(), (int)c.bytes.size());
  EXPECT_TRUE(sink.WaitCalls(1));
  DEvidevVDecDestroy(id);
  EXPECT_EQ(sink.width, 800);
  EXPECT_EQ(sink.height, 592);
  DestroyWindow(win);
}

TEST_F(CapEnc, KeyFrameSequenceWrapsAfter255) {
  ASSERT_TRUE(Start(Param(176, 144, 0, 30, 1)));
  Frames(257);
  ASSERT_EQ(owner.Count(), 257u);
  EXPECT_EQ(owner.At(254).bytes[0], 255);
  EXPECT_EQ(owner.At(255).bytes[0], 0);
  EXPECT_EQ(owner.At(256).bytes[0], 1);
  for (size_t i = 0; i < 257; ++i) ASSERT_EQ(owner.At(i).bytes[1], 0) << i;
}

TEST_F(CapEnc, DisabledEncodingPreviewsOnly) {
  ASSERT_TRUE(Start(Param(176, 144, 0), false));
  HWND win = TestWindow(0, 0, 176, 144);
  int id = DEvidevVCapAddRender(h, win);
  ASSERT_NE(id, 0);
  Sink preview;
  preview.keep = false;
  EXPECT_EQ(DEvidevVCapSetFrameSink(h, id, 4, &preview), 1);
  Frames(5);
  EXPECT_EQ(preview.Calls(), 5);
  EXPECT_EQ(owner.Count(), 0u);
  DEvidevVCapEnableEncode(h, TRUE);
  Frames(1);
  ASSERT_EQ(owner.Count(), 1u);
  EXPECT_EQ(owner.At(0).bytes[0], 1);  // the counters did not move meanwhile
  EXPECT_EQ(owner.At(0).bytes[1], 0);
  DEvidevVCapRemoveRender(h, id);
  DestroyWindow(win);
}

int RefuseOpen(VIDEO_ENC_CONTEXT*) { return -1; }

TEST_F(CapEnc, WithoutAnEncoderItPreviewsAndSetParamRetriesTheEncoder) {
  // The encoder cannot be opened at start: the camera and its preview run,
  // nothing is coded. Once it can, SetParam opens it, with the same
  // settings or new ones; with it still refused, SetParam says so.
  struct Case {
    const char* name;
    int bitRate;  // of the retry
  };
  for (const Case& c : {Case{"same settings", 256000}, Case{"new bit rate", 128000}}) {
    SCOPED_TRACE(c.name);
    owner.frames.clear();
    void* real = CodecModulesTest_Replace("video_enc_open", (void*)&RefuseOpen);
    ASSERT_NE(real, nullptr);
    ASSERT_TRUE(Start(Param(176, 144, 0)));
    HWND win = TestWindow(0, 0, 176, 144);
    int id = DEvidevVCapAddRender(h, win);
    ASSERT_NE(id, 0);
    Sink preview;
    preview.keep = false;
    EXPECT_EQ(DEvidevVCapSetFrameSink(h, id, 4, &preview), 1);
    Frames(3);
    EXPECT_EQ(preview.Calls(), 3);
    EXPECT_EQ(owner.Count(), 0u);
    VIDEO_ENCODE_PARAM p = Param(176, 144, 0, 30, 30, c.bitRate);
    EXPECT_EQ(DEvidevVCapSetParam(h, &p), 0);  // still refused
    Frames(1);
    EXPECT_EQ(owner.Count(), 0u);
    CodecModulesTest_Replace("video_enc_open", real);
    EXPECT_EQ(DEvidevVCapSetParam(h, &p), 1);
    Frames(2);
    EXPECT_EQ(preview.Calls(), 6);
    ASSERT_EQ(owner.Count(), 2u);
    EXPECT_EQ(owner.At(0).key, 1);
    DEvidevVCapRemoveRender(h, id);
    DestroyWindow(win);
    DEvidevVCapDestroy(&h);
  }
}

TEST_F(CapEnc, BitRateOnlyKeepsTheCameraANewWidthRestartsIt) {
  ASSERT_TRUE(Start(Param(352, 288, 0)));
  Frames(3);
  PlatformTest_CameraTakeCalls();
  VIDEO_ENCODE_PARAM p = Param(352, 288, 0, 30, 30, 128000);
  EXPECT_EQ(DEvidevVCapSetParam(h, &p), 1);
  EXPECT_TRUE(PlatformTest_CameraTakeCalls().empty());  // graph untouched
  Frames(1);
  ASSERT_EQ(owner.Count(), 4u);
  EXPECT_EQ(owner.At(3).key, 1);  // the reopened encoder starts afresh
  EXPECT_EQ(owner.At(3).bytes[0], 2);

  p = Param(640, 480, 0);
  EXPECT_EQ(DEvidevVCapSetParam(h, &p), 1);
  EXPECT_EQ(Cap()->GetCaptureFormat().biWidth, 640);
  EXPECT_FALSE(PlatformTest_CameraTakeCalls().empty());
  Frames(1);
  ASSERT_EQ(owner.Count(), 5u);
  EXPECT_EQ(owner.At(4).bytes[2], 0x80 | 0x40 | 2 << 3 | 4);
}

int HoldBack(VIDEO_ENC_CONTEXT* c) {
  c->length = 0;
  c->key_frame = 1;
  return 0;
}

TEST_F(CapEnc, AnEncoderHoldingFramesBackAdvancesTheCountersOnly) {
  ASSERT_TRUE(Start(Param(176, 144, 0)));
  void* real = CodecModulesTest_Replace("video_enc_frame", (void*)&HoldBack);
  ASSERT_NE(real, nullptr);
  Frames(3);
  CodecModulesTest_Replace("video_enc_frame", real);
  EXPECT_EQ(owner.Count(), 0u);
  Frames(1);
  ASSERT_EQ(owner.Count(), 1u);
  EXPECT_EQ(owner.At(0).bytes[0], 4);  // three held-back key frames were counted
}

TEST_F(CapEnc, WmvEntrySendsMpeg4) {
  for (int entry : {2, 3}) {
    ASSERT_TRUE(Start(Param(176, 144, entry)));
    Frames(1);
    DEvidevVCapDestroy(&h);
  }
  ASSERT_EQ(owner.Count(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ((owner.At(i).bytes[2] >> 3) & 7, 2);
  EXPECT_LE(Count(ReadLog(), "no encoder for codec 1, coding codec 2"), 1);
  EXPECT_EQ(Count(ReadLog(), "no encoder for codec 1, coding codec 2"), 1);
}

TEST_F(CapEnc, ChangesFromInsideTheCallback) {
  ASSERT_TRUE(Start(Param(176, 144, 0)));
  std::vector<int> results;
  owner.inside = [&](BYTE*, int) {
    if (!results.empty()) return;
    VIDEO_ENCODE_PARAM size = Param(352, 288, 0);
    results.push_back(DEvidevVCapSetParam(h, &size));  // would join this thread: refused
    VIDEO_ENCODE_PARAM type = Param(176, 144, 0);
    type.nSizeType = 2;
    results.push_back(DEvidevVCapSetParam(h, &type));  // reopens the encoder here
  };
  Frames(2);
  EXPECT_EQ(results, (std::vector<int>{0, 1}));
  EXPECT_EQ(Cap()->GetCaptureFormat().biWidth, 176);
  ASSERT_EQ(owner.Count(), 2u);
  EXPECT_EQ(owner.At(1).key, 1);
}

TEST_F(CapEnc, CaptureApiOnHandlesAndDevices) {
  EXPECT_EQ(DEvidevVGetDevicesCount(), 1);
  char name[64] = {0};
  EXPECT_EQ(DEvidevVGetDeviceName(0, name, sizeof name), 14);
  EXPECT_STREQ(name, "Virtual Camera");
  // A size the camera cannot give: no handle.
  VIDEO_ENCODE_PARAM odd = Param(1000, 700, 0);
  EXPECT_EQ(DEvidevVCapCreate(&odd, &owner, &Owner::Callback), nullptr);
  VIDEO_CAPTURE_HANDLE none = nullptr;
  DEvidevVCapDestroy(&none);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(DEvidevVCapAddRender(nullptr, nullptr), 0);
  EXPECT_EQ(DEvidevVCapSetParam(nullptr, &odd), 0);

  ASSERT_TRUE(Start(Param(352, 288, 1)));
  EXPECT_EQ(DEvidevVCapGetInputCount(h), 0);
  int n = DEvidevVCapGetSizeCount(h);
  EXPECT_GE(n, 3);
  int size[2] = {0, 0};
  EXPECT_EQ(DEvidevVCapGetSize(h, 7, size), -1);
  // The sink is kept for later previews only when cookie and sink are set.
  HWND win = TestWindow(0, 0, 176, 144);
  Sink sink;
  sink.keep = false;
  int first = DEvidevVCapAddRender(h, win);
  EXPECT_EQ(DEvidevVCapSetFrameSink(h, first, 0, &sink), 1);
  int second = DEvidevVCapAddRender(h, win);
  EXPECT_EQ(DEvidevVCapSetFrameSink(h, first, 9, &sink), 1);
  int third = DEvidevVCapAddRender(h, win);
  DEvidevVCapRemoveRender(h, first);
  Frames(2);
  EXPECT_EQ(sink.Calls(), 2);  // the third renderer only
  (void)second;
  (void)third;
  BITMAPINFOHEADER f{};
  EXPECT_EQ(DEvidevVCapGetFormat(h, third, &f), 1);
  EXPECT_EQ(f.biWidth, 352);
  DEvidevVCapDestroy(&h);
  EXPECT_EQ(h, nullptr);
  DestroyWindow(win);
}

TEST_F(CapEnc, AQueuedFrameOfAnotherSizeIsDropped) {
  ASSERT_TRUE(Start(Param(800, 600, 0)));
  HWND win = TestWindow(0, 0, 200, 150);
  int id = DEvidevVCapAddRender(h, win);
  Sink preview;
  preview.keep = false;
  DEvidevVCapSetFrameSink(h, id, 2, &preview);
  // As if left in the queue by a capture at 176x144 before a restart.
  CFrameBuffer* b = Cap()->GetFreeBuffer(1000);
  ASSERT_NE(b, nullptr);
  std::vector<BYTE> small(176 * 144 * 2, 0x80);
  ASSERT_TRUE(b->SetData(small.data(), (DWORD)small.size()));
  long before = Cap()->Processed();
  Cap()->PutDataBuffer(b);
  ASSERT_TRUE(WaitUntil([&] { return Cap()->Processed() == before + 1; }));
  EXPECT_EQ(owner.Count(), 0u);
  EXPECT_EQ(preview.Calls(), 0);
  DEvidevVCapDestroy(&h);
  DestroyWindow(win);
}

TEST_F(CapEnc, CrossbarInputsAndPropertyPagesThroughTheHandle) {
  PlatformTestCamera card = Camera({{kYUY2, 16, 352, 288}});
  PlatformTestCrossbar x;
  x.inputs = {1, 2, 3};  // tuner, composite, S-Video
  card.crossbars = {x};
  PlatformTest_CameraUseVirtual({card});
  VIDEO_ENCODE_PARAM p = Param(352, 288, 0);
  p.nInput = 2;
  ASSERT_TRUE(Start(p));
  EXPECT_EQ(DEvidevVCapGetInputCount(h), 3);
  char name[32] = {0};
  EXPECT_EQ(DEvidevVCapGetInputName(h, 1, name, sizeof name), 15);
  EXPECT_STREQ(name, "Video Composite");
  PlatformTest_CameraTakeCalls();
  EXPECT_EQ(DEvidevVCapSetInput(h, 0), 1);
  EXPECT_EQ(PlatformTest_CameraTakeCalls(), std::vector<std::string>{"Route x=0 out=0 in=0 ok"});
  // A new input alone re-routes without restarting.
  p.nInput = 1;
  EXPECT_EQ(DEvidevVCapSetParam(h, &p), 1);
  EXPECT_EQ(PlatformTest_CameraTakeCalls(), std::vector<std::string>{"Route x=0 out=0 in=1 ok"});
  EXPECT_EQ(DEvidevVCapShowProperty(h, nullptr), 1);
  Frames(1);
  EXPECT_EQ(owner.Count(), 1u);
}

}  // namespace
