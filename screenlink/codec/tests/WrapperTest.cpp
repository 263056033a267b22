// The codec wrappers: against media-object doubles (what they set and
// choose) and with the platform's libavcodec objects (what comes out).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "StreamCodec.h"
#include "ocidl.h"
#include "platform_test.h"

namespace {

std::string narrow(const char16_t* s) {
  std::string r;
  for (; s && *s; ++s) r += char(*s);
  return r;
}

// What the doubles saw and what they offer.
struct DoubleState {
  std::vector<std::string> writes;  // "name=value"
  std::string failOn;               // a property whose write fails
  std::vector<std::vector<BYTE>> outputTypes;  // format blocks offered
  std::vector<BYTE> privateData{0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  std::vector<BYTE> outputSet;      // format block given to SetOutputType
} g;

class DoubleDmo : public IMediaObject, public IPropertyBag, public IWMCodecPrivateData {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaObject)
      *ppv = static_cast<IMediaObject*>(this);
    else if (riid == IID_IPropertyBag)
      *ppv = static_cast<IPropertyBag*>(this);
    else if (riid == IID_IWMCodecPrivateData)
      *ppv = static_cast<IWMCodecPrivateData*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* v) override {
    std::string n = narrow(name);
    if (n == g.failOn) return E_INVALIDARG;
    std::string val = v->vt == VT_BOOL ? (v->boolVal ? "true" : "false")
                      : v->vt == VT_BSTR ? narrow(v->bstrVal)
                                         : std::to_string(v->lVal);
    g.writes.push_back(n + "=" + val);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPartialOutputType(DMO_MEDIA_TYPE*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPrivateData(BYTE* p, ULONG* n) override {
    if (p) std::memcpy(p, g.privateData.data(), g.privateData.size());
    *n = ULONG(g.privateData.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD, DWORD i, DMO_MEDIA_TYPE* mt) override {
    if (i >= g.outputTypes.size()) return DMO_E_NO_MORE_ITEMS;
    MoInitMediaType(mt, DWORD(g.outputTypes[i].size()));
    mt->formattype = g.outputTypes[i].size() >= 88 ? FORMAT_VideoInfo : FORMAT_WaveFormatEx;
    std::memcpy(mt->pbFormat, g.outputTypes[i].data(), g.outputTypes[i].size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD, const DMO_MEDIA_TYPE*, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD) override {
    g.outputSet.assign(mt->pbFormat, mt->pbFormat + mt->cbFormat);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD, DWORD*, DWORD*, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD, DWORD*, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Discontinuity(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD* f) override {
    *f = DMO_INPUT_STATUSF_ACCEPT_DATA;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMediaBuffer*, DWORD, REFERENCE_TIME, REFERENCE_TIME) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, DMO_OUTPUT_DATA_BUFFER*, DWORD*) override { return S_FALSE; }

 private:
  ULONG refs_ = 1;
};

HRESULT CreateDouble(REFIID riid, void** ppv) {
  auto* d = new DoubleDmo;
  HRESULT hr = d->QueryInterface(riid, ppv);
  d->Release();
  return hr;
}

class Wrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    VelmediaRegisterMediaObjects();
    g = DoubleState{};
  }
  void TearDown() override {
    for (const CLSID* c : {&kWMVideoEncoderClsid, &CLSID_CWMAEncMediaObject, &CLSID_CWMVDecMediaObject})
      PlatformTest_ComSetClass(*c, nullptr);
    CoUninitialize();
  }
};

WM_VIDEO_ENC_SETTINGS Settings(int mode, int w = 176, int h = 144) {
  WM_VIDEO_ENC_SETTINGS s{};
  s.nSubtype = WMV_SUBTYPE_WMV2;
  s.nRateControl = mode;
  s.nColour = 2;
  s.nWidth = w;
  s.nHeight = h;
  s.dFps = 25;
  s.nBitrate = 256000;
  s.nKeyDist = 3000;
  s.nCrisp = 40;
  return s;
}

TEST_F(Wrappers, VideoPropertiesPerRateControlMode) {
  PlatformTest_ComSetClass(kWMVideoEncoderClsid, CreateDouble);
  const std::vector<std::string> tail = {"_VIDEOWINDOW=5000", "_DECODERCOMPLEXITYREQUESTED=MP", "_COMPLEXITYEX=0",
                                         "_KEYDIST=3000", "_CRISP=40", "_INTERLACEDCODINGENABLED=false"};
  struct Case {
    int mode;
    std::vector<std::string> head;
  } cases[] = {
      {0, {"_VBRENABLED=false", "_PASSESUSED=1", "_RAVG=256000"}},
      {1, {"_VBRENABLED=false", "_PASSESUSED=2"}},
      {2, {"_VBRENABLED=true", "_PASSESUSED=1", "_VBRQUALITY=80"}},
      {3, {"_VBRENABLED=true", "_PASSESUSED=2"}},
      {4, {"_VBRENABLED=true", "_PASSESUSED=2", "_RAVG=256000", "_RMAX=900000", "_BMAX=5000"}},
  };
  for (const Case& c : cases) {
    g.writes.clear();
    CWMVideoEncoder enc;
    ASSERT_TRUE(enc.Open(Settings(c.mode))) << c.mode;
    std::vector<std::string> want = c.head;
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(g.writes, want) << c.mode;
  }
  // The first failing property ends the open with its code.
  struct Fail {
    std::string prop;
    HRESULT hr;
  } fails[] = {{"_PASSESUSED", WMC_E_V_PASSES}, {"_RAVG", WMC_E_V_RAVG}, {"_KEYDIST", WMC_E_V_KEYDIST},
               {"_INTERLACEDCODINGENABLED", WMC_E_V_INTERLACED}};
  for (const Fail& f : fails) {
    g.failOn = f.prop;
    CWMVideoEncoder enc;
    EXPECT_FALSE(enc.Open(Settings(0)));
    EXPECT_EQ(enc.LastError(), f.hr) << f.prop;
  }
  g.failOn.clear();
  WM_VIDEO_ENC_SETTINGS s = Settings(0);
  s.nProfile = 3;
  CWMVideoEncoder enc;
  EXPECT_FALSE(enc.Open(s));
  EXPECT_EQ(enc.LastError(), WMC_E_V_PROFILE);
  s = Settings(0);
  s.nColour = 7;  // no picture format
  EXPECT_FALSE(enc.Open(s));
  s = Settings(0);
  s.bInterlaced = 1;  // planar I420 cannot be coded interlaced
  EXPECT_FALSE(enc.Open(s));
  EXPECT_EQ(enc.LastError(), WMC_E_V_INTERLACED);
}

TEST_F(Wrappers, VideoPrivateDataAndOutputBuffer) {
  PlatformTest_ComSetClass(kWMVideoEncoderClsid, CreateDouble);
  struct Case {
    int w, h, size;
  } cases[] = {{320, 240, 230400}, {100, 50, 32768}};
  for (const Case& c : cases) {
    CWMVideoEncoder enc;
    ASSERT_TRUE(enc.Open(Settings(0, c.w, c.h)));
    EXPECT_EQ(enc.OutputBufferSize(), c.size);
    ASSERT_EQ(g.outputSet.size(), 88u + 5);
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, g.outputSet.data(), 88);
    EXPECT_EQ(vih.bmiHeader.biSize, 45u);
    EXPECT_EQ(vih.bmiHeader.biCompression, AmFourCC('W', 'M', 'V', '2'));
    EXPECT_EQ(vih.bmiHeader.biBitCount, 24);
    EXPECT_EQ(std::vector<BYTE>(g.outputSet.begin() + 88, g.outputSet.end()), g.privateData);
  }
}

std::vector<BYTE> Wave(WORD tag, DWORD rate, WORD ch, DWORD avg, WORD bits = 16, WORD block = 4000) {
  WAVEFORMATEX wf{tag, ch, rate, avg, block, bits, 0};
  std::vector<BYTE> v(18);
  std::memcpy(v.data(), &wf, 18);
  return v;
}

TEST_F(Wrappers, AudioTypeChoice) {
  PlatformTest_ComSetClass(CLSID_CWMAEncMediaObject, CreateDouble);
  WM_AUDIO_ENC_SETTINGS s{};
  s.wfxIn = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  s.nBitrate = 44100;
  s.nPasses = 1;
  s.nSelector = 2;
  auto avgSet = [] {
    WAVEFORMATEX wf;
    std::memcpy(&wf, g.outputSet.data(), 18);
    return wf.nAvgBytesPerSec;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<BYTE>> types;
    DWORD avg;  // of the type taken
  } cases[] = {
      {"first within a fifth", {Wave(0x161, 44100, 2, 8000), Wave(0x161, 44100, 2, 6000), Wave(0x161, 44100, 2, 5000)},
       6000},
      {"bounds: 35,281 is in", {Wave(0x161, 44100, 2, 4410), Wave(0x161, 44100, 2, 4411)}, 4411},
      {"other rates and channels passed over",
       {Wave(0x161, 48000, 2, 5500), Wave(0x161, 44100, 1, 5500), Wave(0x161, 44100, 2, 20000),
        Wave(0x161, 44100, 2, 16000)},
       16000},
      {"none near: the cheapest", {Wave(0x161, 44100, 2, 20000), Wave(0x161, 44100, 2, 2000), Wave(0x161, 44100, 2, 9000)},
       2000},
  };
  for (const Case& c : cases) {
    g.outputTypes = c.types;
    CWMAudioEncoder enc;
    ASSERT_TRUE(enc.Open(s)) << c.name;
    EXPECT_EQ(avgSet(), c.avg) << c.name;
  }
  // 52,919 bit/s is in, 52,920 is not (a fifth of 44,100 is 8,820).
  g.outputTypes = {Wave(0x161, 44100, 2, 6615), Wave(0x161, 44100, 2, 6000)};  // 52,920
  CWMAudioEncoder enc;
  ASSERT_TRUE(enc.Open(s));
  EXPECT_EQ(avgSet(), 6000u);
  // A type shorter than a WAVEFORMATEX ends the open.
  g.outputTypes = {std::vector<BYTE>(16, 0)};
  CWMAudioEncoder bad;
  EXPECT_FALSE(bad.Open(s));
  EXPECT_EQ(bad.LastError(), WMC_E_NO_OUTPUT_TYPE);
  // Only PCM input is taken.
  s.wfxIn.wFormatTag = 0x161;
  EXPECT_FALSE(bad.Open(s));
}

TEST_F(Wrappers, DecoderOutputForColourIndex12) {
  PlatformTest_ComSetClass(CLSID_CWMVDecMediaObject, CreateDouble);
  auto vih = [](DWORD compression, WORD bits) {
    VIDEOINFOHEADER v{};
    v.bmiHeader.biSize = 40;
    v.bmiHeader.biWidth = 176;
    v.bmiHeader.biHeight = 144;
    v.bmiHeader.biCompression = compression;
    v.bmiHeader.biBitCount = bits;
    std::vector<BYTE> b(88);
    std::memcpy(b.data(), &v, 88);
    return b;
  };
  g.outputTypes = {vih(AmFourCC('I', '4', '2', '0'), 12), vih(BI_RGB, 32), vih(BI_RGB, 24), vih(BI_RGB, 24)};
  std::vector<BYTE> in = vih(AmFourCC('W', 'M', 'V', '2'), 24);
  CWMVideoDecoder dec;
  ASSERT_TRUE(dec.Open({12, DWORD(in.size()), in.data()}));
  EXPECT_EQ(g.outputSet, vih(BI_RGB, 24));
  EXPECT_EQ(dec.OutputFormat()->bmiHeader.biBitCount, 24);
  dec.Close();
  g.outputTypes = {vih(AmFourCC('I', '4', '2', '0'), 12)};
  EXPECT_FALSE(dec.Open({12, DWORD(in.size()), in.data()}));
  EXPECT_EQ(dec.LastError(), WMC_E_D_NO_COLOUR);
  g.outputTypes = {std::vector<BYTE>(40, 0)};
  EXPECT_FALSE(dec.Open({12, DWORD(in.size()), in.data()}));
  EXPECT_EQ(dec.LastError(), WMC_E_D_NOT_VIDEOINFO);
}

// ---- with the platform's libavcodec objects --------------------------------

std::vector<BYTE> Pattern(int w, int h, int t) {
  std::vector<BYTE> p(size_t(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool box = x >= (t * 5) % w && x < (t * 5) % w + 48 && y >= 100 && y < 160;
      p[size_t(y) * w + x] = box ? 220 : BYTE(20 + (2 * x + y + 3 * t) % 190);
    }
  for (size_t i = size_t(w) * h; i < p.size(); ++i) p[i] = BYTE(110 + (i % 13));
  return p;
}

TEST_F(Wrappers, StreamEncoderToDecoderWmv1AndWmv2) {
  const int w = 352, h = 288;
  for (WORD codec : {WORD(0), WORD(1)}) {
    SCOPED_TRACE(codec);
    CStreamEncoder enc;
    XE_VIDEO_OPEN_PARAMS p{};
    p.wWidth = w;
    p.wHeight = h;
    p.wFps = 25;
    p.wBitCount = 12;
    p.dwCompression = AmFourCC('I', '4', '2', '0');
    p.wCodec = codec;
    p.wKeyInterval = 4;
    p.wQuality = 50;
    p.dwBitrate = 256000;
    ASSERT_EQ(enc.OpenVideo(p), S_OK);
    WM_FORMAT_COPY f = enc.VideoFormat();
    ASSERT_GE(f.cbFormat, 88u);
    CStreamDecoder dec;
    ASSERT_TRUE(dec.OpenVideo({2, f.cbFormat, f.pbFormat}));
    std::vector<BYTE> coded(262144), pic(size_t(w) * h * 3 / 2);
    double worst = 99;
    for (int t = 0; t < 40; ++t) {
      std::vector<BYTE> src = Pattern(w, h, t);
      int n = int(coded.size());
      BOOL key = FALSE;
      ASSERT_EQ(enc.EncodeVideo(src.data(), int(src.size()), coded.data(), &n, &key), S_OK);
      if (t == 0) {
        EXPECT_TRUE(key);
      }
      int m = int(pic.size());
      ASSERT_TRUE(dec.DecodeVideo(coded.data(), n, pic.data(), &m));
      ASSERT_EQ(m, int(pic.size()));
      double se = 0;
      for (int i = 0; i < w * h; ++i) se += double(src[i] - pic[i]) * (src[i] - pic[i]);
      worst = std::min(worst, se == 0 ? 99 : 10 * std::log10(255.0 * 255 * w * h / se));
    }
    EXPECT_GE(worst, 30.0);
    // A picture shorter than the input is refused before the encoder.
    int n = int(coded.size());
    EXPECT_EQ(enc.EncodeVideo(pic.data(), int(pic.size()) - 1, coded.data(), &n, nullptr), E_INVALIDARG);
  }
  // The video engine's WMV9 encoder stays missing; codec 2 is served as WMV2.
  IMediaObject* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CWMVEncMediaObject2, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                             (void**)&none),
            REGDB_E_CLASSNOTREG);
  CStreamEncoder enc;
  XE_VIDEO_OPEN_PARAMS p{176, 144, 15, 12, AmFourCC('I', '4', '2', '0'), 2, 0, 5, 50, 50, 0, 128000};
  ASSERT_EQ(enc.OpenVideo(p), S_OK);
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, enc.VideoFormat().pbFormat, 88);
  EXPECT_EQ(vih.bmiHeader.biCompression, AmFourCC('W', 'M', 'V', '2'));
  p.wCodec = 3;
  EXPECT_EQ(enc.OpenVideo(p), E_INVALIDARG);
}

TEST_F(Wrappers, StreamAudioOpensWmaOnly) {
  CStreamEncoder enc;
  XE_AUDIO_OPEN_PARAMS a{};
  a.wCodec = 0;
  a.dwBitrate = 32000;
  a.wfx = {WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  ASSERT_EQ(enc.OpenAudio(a), S_OK);
  WM_FORMAT_COPY f = enc.AudioFormat();
  ASSERT_GE(f.cbFormat, 18u);
  CStreamDecoder dec;
  ASSERT_TRUE(dec.OpenAudio({2, f.cbFormat, f.pbFormat}));
  EXPECT_EQ(dec.AudioFormat()->nSamplesPerSec, 16000u);
  std::vector<BYTE> pcm(640), out(32768), back(1 << 16);
  int got = 0;
  for (int i = 0; i < 50; ++i) {
    for (size_t k = 0; k < pcm.size(); k += 2) {
      int16_t v = int16_t(8000 * std::sin((i * 320 + k / 2) * 0.1));
      std::memcpy(&pcm[k], &v, 2);
    }
    int n = int(out.size());
    LONGLONG t = i * 200000LL, d = 200000;
    if (enc.EncodeAudio(pcm.data(), int(pcm.size()), out.data(), &n, &t, &d) != S_OK) continue;
    int m = int(back.size());
    ASSERT_TRUE(dec.DecodeAudio(out.data(), n, back.data(), &m));
    got += m;
  }
  EXPECT_GT(got, 16000);
  // No voice encoder exists: codec 1 fails as on a system without it.
  a.wCodec = 1;
  EXPECT_EQ(enc.OpenAudio(a), REGDB_E_CLASSNOTREG);
  a.wCodec = 2;
  EXPECT_EQ(enc.OpenAudio(a), E_INVALIDARG);
}

}  // namespace
