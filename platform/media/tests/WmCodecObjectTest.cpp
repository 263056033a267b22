// The Windows Media codec objects through COM: WMV1/WMV2 and WMA 2 coded
// and decoded again, the settings and types they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "dmo.h"
#include "mmreg.h"
#include "ocidl.h"
#include "wmcodecdsp.h"
#include "wmsdkidl.h"

namespace {

// A media buffer over a vector, optionally carrying the clean-point property.
class TestBuffer : public IMediaBuffer, public INSSBuffer3 {
 public:
  explicit TestBuffer(size_t cap) : data_(cap) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaBuffer)
      *ppv = static_cast<IMediaBuffer*>(this);
    else if (riid == IID_INSSBuffer3)
      *ppv = static_cast<INSSBuffer3*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;  // lives on the test's stack
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SetLength(DWORD n) override {
    len_ = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* n) override {
    *n = DWORD(data_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** p, DWORD* n) override {
    if (p) *p = data_.data();
    if (n) *n = len_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLength(DWORD* n) override {
    *n = len_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** p) override {
    *p = data_.data();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSampleProperties(DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSampleProperties(DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProperty(GUID, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetProperty(GUID g, void* v, DWORD* n) override {
    if (g != WM_SampleExtensionGUID_OutputCleanPoint || !v || !n || *n < 4) return NS_E_UNSUPPORTED_PROPERTY;
    std::memcpy(v, &cleanPoint, 4);
    *n = 4;
    return S_OK;
  }
  void Fill(const void* p, size_t n) {
    if (data_.size() < n) data_.resize(n);
    std::memcpy(data_.data(), p, n);
    len_ = DWORD(n);
  }
  std::vector<BYTE> Bytes() const { return {data_.begin(), data_.begin() + len_}; }
  DWORD cleanPoint = 0;

 private:
  std::vector<BYTE> data_;
  DWORD len_ = 0;
};

IMediaObject* Create(REFCLSID clsid) {
  IMediaObject* dmo = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, (void**)&dmo), S_OK);
  return dmo;
}

void VideoType(DMO_MEDIA_TYPE& mt, GUID subtype, LONG w, LONG h, WORD bits, DWORD compression,
               const std::vector<BYTE>& extra = {}) {
  MoInitMediaType(&mt, DWORD(sizeof(VIDEOINFOHEADER) + extra.size()));
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER vih{};
  vih.AvgTimePerFrame = 400000;  // 25 fps
  vih.bmiHeader.biSize = DWORD(40 + extra.size());
  vih.bmiHeader.biWidth = w;
  vih.bmiHeader.biHeight = h;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = bits;
  vih.bmiHeader.biCompression = compression;
  std::memcpy(mt.pbFormat, &vih, sizeof vih);
  if (!extra.empty()) std::memcpy(mt.pbFormat + sizeof vih, extra.data(), extra.size());
}

HRESULT WriteBag(IMediaObject* dmo, const char16_t* name, VARTYPE vt, LONG value) {
  IPropertyBag* bag = nullptr;
  EXPECT_EQ(dmo->QueryInterface(IID_IPropertyBag, (void**)&bag), S_OK);
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_BOOL)
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  else
    v.lVal = value;
  HRESULT hr = bag->Write(name, &v);
  bag->Release();
  return hr;
}

// A moving I420 pattern: gradients plus a square that travels.
std::vector<BYTE> Pattern(int w, int h, int t) {
  std::vector<BYTE> p(size_t(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool box = x >= (t * 4) % w && x < (t * 4) % w + 40 && y >= 60 && y < 120;
      p[size_t(y) * w + x] = box ? 230 : BYTE(16 + (x + y + t) % 200);
    }
  for (size_t i = size_t(w) * h; i < p.size(); ++i) p[i] = BYTE(128 + (i % 7));
  return p;
}

double PsnrY(const BYTE* a, const BYTE* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += double(a[i] - b[i]) * (a[i] - b[i]);
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

struct VideoPair {
  IMediaObject* enc = nullptr;
  IMediaObject* dec = nullptr;
  std::vector<BYTE> priv;
};

// An encoder (input I420 unless `input` is given) and a decoder to I420.
VideoPair OpenPair(GUID subtype, int w, int h, LONG bitrate, const DMO_MEDIA_TYPE* input = nullptr) {
  VideoPair p;
  p.enc = Create(CLSID_VelWMVEncMediaObject);
  EXPECT_EQ(WriteBag(p.enc, u"_VBRENABLED", VT_BOOL, 0), S_OK);
  EXPECT_EQ(WriteBag(p.enc, u"_PASSESUSED", VT_I4, 1), S_OK);
  EXPECT_EQ(WriteBag(p.enc, u"_RAVG", VT_I4, bitrate), S_OK);
  EXPECT_EQ(WriteBag(p.enc, u"_KEYDIST", VT_I4, 2000), S_OK);
  DMO_MEDIA_TYPE in{}, out{};
  VideoType(in, MEDIASUBTYPE_I420, w, h, 12, AmFourCC('I', '4', '2', '0'));
  EXPECT_EQ(p.enc->SetInputType(0, input ? input : &in, 0), S_OK);
  VideoType(out, subtype, w, h, 24, subtype.Data1);
  IWMCodecPrivateData* pd = nullptr;
  EXPECT_EQ(p.enc->QueryInterface(IID_IWMCodecPrivateData, (void**)&pd), S_OK);
  EXPECT_EQ(pd->SetPartialOutputType(&out), S_OK);
  ULONG n = 0;
  EXPECT_EQ(pd->GetPrivateData(nullptr, &n), S_OK);
  p.priv.resize(n);
  if (n) {
    EXPECT_EQ(pd->GetPrivateData(p.priv.data(), &n), S_OK);
  }
  pd->Release();
  MoFreeMediaType(&out);
  VideoType(out, subtype, w, h, 24, subtype.Data1, p.priv);
  EXPECT_EQ(p.enc->SetOutputType(0, &out, 0), S_OK);
  MoFreeMediaType(&out);
  MoFreeMediaType(&in);

  // The decoder is told WMV3 whatever was coded; the FourCC decides.
  p.dec = Create(CLSID_CWMVDecMediaObject);
  VideoType(in, MEDIASUBTYPE_WMV3, w, h, 24, subtype.Data1, p.priv);
  EXPECT_EQ(p.dec->SetInputType(0, &in, 0), S_OK);
  MoFreeMediaType(&in);
  EXPECT_EQ(p.dec->GetOutputType(0, 1, &out), S_OK);  // I420
  EXPECT_EQ(out.subtype, MEDIASUBTYPE_I420);
  EXPECT_EQ(p.dec->SetOutputType(0, &out, 0), S_OK);
  MoFreeMediaType(&out);
  return p;
}

class WmCodecObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    VelmediaRegisterMediaObjects();
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(WmCodecObjects, VideoRoundTripWmv1AndWmv2) {
  const int w = 352, h = 288;
  for (GUID subtype : {MEDIASUBTYPE_WMV1, MEDIASUBTYPE_WMV2}) {
    SCOPED_TRACE(subtype == MEDIASUBTYPE_WMV1 ? "WMV1" : "WMV2");
    VideoPair p = OpenPair(subtype, w, h, 256000);
    ASSERT_TRUE(p.enc && p.dec);
    TestBuffer in(0), coded(w * h * 3), pic(w * h * 3 / 2);
    double worst = 99;
    int keys = 0;
    for (int t = 0; t < 50; ++t) {
      std::vector<BYTE> src = Pattern(w, h, t);
      in.Fill(src.data(), src.size());
      in.cleanPoint = t == 30;  // forced key frame
      ASSERT_EQ(p.enc->ProcessInput(0, &in, DMO_INPUT_DATA_BUFFERF_SYNCPOINT, 0, 0), S_OK);
      coded.SetLength(0);
      DMO_OUTPUT_DATA_BUFFER ob{&coded, 0, 0, 0};
      DWORD status = 0;
      ASSERT_EQ(p.enc->ProcessOutput(0, 1, &ob, &status), S_OK) << t;
      bool key = ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
      keys += key;
      if (t == 0 || t == 30) {
        EXPECT_TRUE(key) << t;
      }
      if (t == 31) {
        EXPECT_FALSE(key);
      }
      ASSERT_EQ(p.dec->ProcessInput(0, &coded, key ? DMO_INPUT_DATA_BUFFERF_SYNCPOINT : 0, 0, 0), S_OK);
      pic.SetLength(0);
      DMO_OUTPUT_DATA_BUFFER db{&pic, 0, 0, 0};
      ASSERT_EQ(p.dec->ProcessOutput(0, 1, &db, &status), S_OK) << t;
      std::vector<BYTE> got = pic.Bytes();
      ASSERT_EQ(got.size(), src.size());
      worst = std::min(worst, PsnrY(src.data(), got.data(), size_t(w) * h));
    }
    EXPECT_GE(worst, 30.0);
    EXPECT_GE(keys, 2);
    p.enc->Release();
    p.dec->Release();
  }
}

TEST_F(WmCodecObjects, VideoRefusals) {
  // No WMV9 encoder: the class id callers look for stays unregistered.
  IMediaObject* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CWMVEncMediaObject2, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                             (void**)&none),
            REGDB_E_CLASSNOTREG);
  IMediaObject* enc = Create(CLSID_VelWMVEncMediaObject);
  // Property bag: two passes and interlacing are not offered.
  struct Prop {
    const char16_t* name;
    VARTYPE vt;
    LONG value;
    bool ok;
  } props[] = {
      {u"_PASSESUSED", VT_I4, 1, true},     {u"_PASSESUSED", VT_I4, 2, false},
      {u"_VBRENABLED", VT_BOOL, 1, true},   {u"_VBRQUALITY", VT_I4, 80, true},
      {u"_VBRQUALITY", VT_I4, 101, false},  {u"_INTERLACEDCODINGENABLED", VT_BOOL, 1, false},
      {u"_INTERLACEDCODINGENABLED", VT_BOOL, 0, true}, {u"_RAVG", VT_BOOL, 1, false},
      {u"_NOSUCH", VT_I4, 1, false},
  };
  for (size_t i = 0; i < sizeof props / sizeof props[0]; ++i)
    EXPECT_EQ(SUCCEEDED(WriteBag(enc, props[i].name, props[i].vt, props[i].value)), props[i].ok) << "row " << i;
  DMO_MEDIA_TYPE mt{};
  struct Input {
    const char* name;
    LONG w, h;
  } inputs[] = {{"odd width", 175, 144}, {"odd height", 176, 143}, {"zero", 0, 144}};
  for (const Input& i : inputs) {
    VideoType(mt, MEDIASUBTYPE_I420, i.w, i.h, 12, AmFourCC('I', '4', '2', '0'));
    EXPECT_EQ(enc->SetInputType(0, &mt, 0), DMO_E_TYPE_NOT_ACCEPTED) << i.name;
    MoFreeMediaType(&mt);
  }
  VideoType(mt, MEDIASUBTYPE_RGB565, 176, 144, 16, BI_RGB);
  ASSERT_EQ(enc->SetInputType(0, &mt, 0), S_OK);
  MoFreeMediaType(&mt);
  VideoType(mt, MEDIASUBTYPE_WMV3, 176, 144, 24, AmFourCC('W', 'M', 'V', '3'));
  EXPECT_EQ(enc->SetOutputType(0, &mt, 0), DMO_E_TYPE_NOT_ACCEPTED);
  MoFreeMediaType(&mt);
  VideoType(mt, MEDIASUBTYPE_WMV2, 176, 144, 24, AmFourCC('W', 'M', 'V', '2'));
  ASSERT_EQ(enc->SetOutputType(0, &mt, 0), S_OK);
  MoFreeMediaType(&mt);
  // A picture shorter than the input type is refused, never read past.
  TestBuffer in(0);
  std::vector<BYTE> shortPic(176 * 144 * 2 - 1, 0x55);
  in.Fill(shortPic.data(), shortPic.size());
  EXPECT_EQ(enc->ProcessInput(0, &in, 0, 0, 0), E_INVALIDARG);
  shortPic.push_back(0x55);
  in.Fill(shortPic.data(), shortPic.size());
  EXPECT_EQ(enc->ProcessInput(0, &in, 0, 0, 0), S_OK);
  enc->Release();
}

// Codes one picture and decodes it again: the luma plane that comes back.
std::vector<BYTE> CodedLuma(const DMO_MEDIA_TYPE& input, const std::vector<BYTE>& picture, int w, int h) {
  VideoPair p = OpenPair(MEDIASUBTYPE_WMV2, w, h, 2000000, &input);
  std::vector<BYTE> luma;
  if (!p.enc || !p.dec) return luma;
  TestBuffer in(0), coded(w * h * 3), pic(w * h * 3 / 2);
  in.Fill(picture.data(), picture.size());
  DWORD status = 0;
  DMO_OUTPUT_DATA_BUFFER ob{&coded, 0, 0, 0}, db{&pic, 0, 0, 0};
  if (p.enc->ProcessInput(0, &in, DMO_INPUT_DATA_BUFFERF_SYNCPOINT, 0, 0) == S_OK &&
      p.enc->ProcessOutput(0, 1, &ob, &status) == S_OK &&
      p.dec->ProcessInput(0, &coded, DMO_INPUT_DATA_BUFFERF_SYNCPOINT, 0, 0) == S_OK &&
      p.dec->ProcessOutput(0, 1, &db, &status) == S_OK) {
    std::vector<BYTE> got = pic.Bytes();
    if (got.size() >= size_t(w) * h) luma.assign(got.begin(), got.begin() + size_t(w) * h);
  }
  p.enc->Release();
  p.dec->Release();
  return luma;
}

// 8-bit palette pictures (colour index 9 of the wrappers) code like the same
// picture in 24-bit RGB: with the colour table behind the bitmap header, and
// with the platform's default 8-bit palette when the format brings none. A
// table shorter than it says is refused.
TEST_F(WmCodecObjects, PalettePicturesCodeLikeTheirRgbColours) {
  const int w = 176, h = 144;
  std::vector<BYTE> indices(size_t(w) * h);  // bottom row first, rows of 176 bytes (4-byte aligned)
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) indices[size_t(y) * w + x] = BYTE((x / 11 * 16 + y / 9) & 0xFF);
  std::vector<BYTE> ownTable(256 * 4);
  for (int i = 0; i < 256; ++i) {
    ownTable[i * 4 + 0] = BYTE(255 - i);    // blue
    ownTable[i * 4 + 1] = BYTE(i * 3);      // green
    ownTable[i * 4 + 2] = BYTE(i * 7 + 5);  // red
  }
  // The platform's table for 8-bit bitmaps that carry none: a 6x6x6 colour
  // cube, then greys.
  std::vector<BYTE> defaultTable(256 * 4);
  for (int r = 0, n = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b, ++n) {
        defaultTable[n * 4 + 0] = BYTE(b * 51);
        defaultTable[n * 4 + 1] = BYTE(g * 51);
        defaultTable[n * 4 + 2] = BYTE(r * 51);
      }
  for (int i = 0, n = 216; n < 256; ++i, ++n)
    for (int c = 0; c < 3; ++c) defaultTable[n * 4 + c] = BYTE(i * 255 / 39);
  auto asRgb24 = [&](const std::vector<BYTE>& table) {
    std::vector<BYTE> rgb(size_t(w) * 3 * h);
    for (size_t i = 0; i < indices.size(); ++i)
      for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = table[indices[i] * 4 + c];
    return rgb;
  };
  DMO_MEDIA_TYPE rgb24{};
  VideoType(rgb24, MEDIASUBTYPE_RGB24, w, h, 24, BI_RGB);
  struct Case {
    const char* what;
    const std::vector<BYTE>* table;  // behind the header, or none
    const std::vector<BYTE>* colours;
  } cases[] = {{"own table", &ownTable, &ownTable}, {"no table", nullptr, &defaultTable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DMO_MEDIA_TYPE pal8{};
    VideoType(pal8, MEDIASUBTYPE_RGB8, w, h, 8, BI_RGB, c.table ? *c.table : std::vector<BYTE>{});
    std::vector<BYTE> got = CodedLuma(pal8, indices, w, h);
    std::vector<BYTE> want = CodedLuma(rgb24, asRgb24(*c.colours), w, h);
    ASSERT_EQ(got.size(), size_t(w) * h);
    ASSERT_EQ(want.size(), got.size());
    EXPECT_GE(PsnrY(got.data(), want.data(), got.size()), 35.0);
    // The other table's colours give another picture: the table is used.
    std::vector<BYTE> other = CodedLuma(rgb24, asRgb24(c.table ? defaultTable : ownTable), w, h);
    ASSERT_EQ(other.size(), got.size());
    EXPECT_LT(PsnrY(got.data(), other.data(), got.size()), 20.0);
    MoFreeMediaType(&pal8);
  }
  MoFreeMediaType(&rgb24);
  // A table that says more entries than the format holds.
  IMediaObject* enc = Create(CLSID_VelWMVEncMediaObject);
  DMO_MEDIA_TYPE bad{};
  VideoType(bad, MEDIASUBTYPE_RGB8, w, h, 8, BI_RGB, std::vector<BYTE>(16 * 4, 0x40));
  EXPECT_EQ(enc->SetInputType(0, &bad, 0), DMO_E_TYPE_NOT_ACCEPTED);  // 0 entries said: 256
  MoFreeMediaType(&bad);
  VideoType(bad, MEDIASUBTYPE_RGB8, w, h, 8, BI_RGB, std::vector<BYTE>(16 * 4, 0x40));
  reinterpret_cast<VIDEOINFOHEADER*>(bad.pbFormat)->bmiHeader.biClrUsed = 16;
  EXPECT_EQ(enc->SetInputType(0, &bad, 0), S_OK);
  MoFreeMediaType(&bad);
  // A short picture is still refused.
  VideoType(bad, MEDIASUBTYPE_WMV2, w, h, 24, AmFourCC('W', 'M', 'V', '2'));
  ASSERT_EQ(enc->SetOutputType(0, &bad, 0), S_OK);
  MoFreeMediaType(&bad);
  TestBuffer in(0);
  std::vector<BYTE> shortPic(size_t(w) * h - 1);
  in.Fill(shortPic.data(), shortPic.size());
  EXPECT_EQ(enc->ProcessInput(0, &in, 0, 0, 0), E_INVALIDARG);
  enc->Release();
}

void AudioType(DMO_MEDIA_TYPE& mt, GUID subtype, WORD tag, DWORD rate, WORD ch, DWORD avg, WORD align,
               const std::vector<BYTE>& extra = {}) {
  MoInitMediaType(&mt, DWORD(sizeof(WAVEFORMATEX) + extra.size()));
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = subtype;
  mt.formattype = FORMAT_WaveFormatEx;
  WAVEFORMATEX wf{tag, ch, rate, avg, align, 16, WORD(extra.size())};
  std::memcpy(mt.pbFormat, &wf, sizeof wf);
  if (!extra.empty()) std::memcpy(mt.pbFormat + sizeof wf, extra.data(), extra.size());
}

// Best normalised correlation of b against a, b shifted either way by up to
// maxShift samples (the codec drops its priming frame, so b may lead).
double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxShift) {
  double best = -1;
  for (int s = -maxShift; s <= maxShift; ++s) {
    double ab = 0, aa = 0, bb = 0;
    for (long i = std::max(0, -s); i < long(a.size()) && i + s < long(b.size()); ++i) {
      ab += a[i] * b[i + s];
      aa += a[i] * a[i];
      bb += b[i + s] * b[i + s];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

TEST_F(WmCodecObjects, AudioChirpRoundTrip) {
  struct Case {
    DWORD rate;
    WORD ch;
    DWORD bitrate;
  } cases[] = {{16000, 1, 32000}, {44100, 2, 128000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    IMediaObject* enc = Create(CLSID_CWMAEncMediaObject);
    DMO_MEDIA_TYPE mt{};
    bool set = false;
    std::vector<BYTE> extra;
    WORD blockAlign = 0;
    for (DWORD i = 0; !set && enc->GetOutputType(0, i, &mt) == S_OK; ++i) {
      WAVEFORMATEX wf;
      ASSERT_GE(mt.cbFormat, 18u);
      std::memcpy(&wf, mt.pbFormat, sizeof wf);
      EXPECT_EQ(wf.wFormatTag, WAVE_FORMAT_WMAUDIO2);
      if (wf.nSamplesPerSec == c.rate && wf.nChannels == c.ch && wf.nAvgBytesPerSec * 8 == c.bitrate) {
        ASSERT_EQ(enc->SetOutputType(0, &mt, 0), S_OK);
        extra.assign(mt.pbFormat + 18, mt.pbFormat + mt.cbFormat);
        blockAlign = wf.nBlockAlign;
        set = true;
      }
      MoFreeMediaType(&mt);
    }
    ASSERT_TRUE(set);
    AudioType(mt, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, c.rate, c.ch, c.rate * 2 * c.ch, WORD(2 * c.ch));
    ASSERT_EQ(enc->SetInputType(0, &mt, 0), S_OK);
    MoFreeMediaType(&mt);

    IMediaObject* dec = Create(CLSID_CWMADecMediaObject);
    AudioType(mt, MEDIASUBTYPE_WMAUDIO2, WAVE_FORMAT_WMAUDIO2, c.rate, c.ch, c.bitrate / 8, blockAlign, extra);
    ASSERT_EQ(dec->SetInputType(0, &mt, 0), S_OK);
    MoFreeMediaType(&mt);
    ASSERT_EQ(dec->GetOutputType(0, 0, &mt), S_OK);
    ASSERT_EQ(dec->SetOutputType(0, &mt, 0), S_OK);
    MoFreeMediaType(&mt);

    // Two seconds of a chirp 200 Hz -> 3 kHz in 20 ms blocks.
    size_t total = c.rate * 2, block = c.rate / 50;
    std::vector<float> sent, got;
    TestBuffer in(0), coded(1 << 16), pcm(1 << 18);
    for (size_t at = 0; at < total; at += block) {
      std::vector<int16_t> s(block * c.ch);
      for (size_t i = 0; i < block; ++i) {
        double t = double(at + i) / c.rate;
        float v = float(0.5 * std::sin(2 * M_PI * (200 * t + 700 * t * t)));
        sent.push_back(v);
        for (int k = 0; k < c.ch; ++k) s[i * c.ch + k] = int16_t(v * 32767);
      }
      in.Fill(s.data(), s.size() * 2);
      ASSERT_EQ(enc->ProcessInput(0, &in, DMO_INPUT_DATA_BUFFERF_TIME, REFERENCE_TIME(at) * 10000000 / c.rate, 0),
                S_OK);
      for (;;) {
        coded.SetLength(0);
        DMO_OUTPUT_DATA_BUFFER ob{&coded, 0, 0, 0};
        DWORD st;
        if (enc->ProcessOutput(0, 1, &ob, &st) != S_OK) break;
        std::vector<BYTE> bytes = coded.Bytes();
        ASSERT_EQ(bytes.size() % blockAlign, 0u);
        ASSERT_EQ(dec->ProcessInput(0, &coded, 0, 0, 0), S_OK);
        for (;;) {
          pcm.SetLength(0);
          DMO_OUTPUT_DATA_BUFFER db{&pcm, 0, 0, 0};
          if (dec->ProcessOutput(0, 1, &db, &st) != S_OK) break;
          std::vector<BYTE> p = pcm.Bytes();
          for (size_t i = 0; i + 2 * c.ch <= p.size(); i += 2 * c.ch) {
            int16_t v;
            std::memcpy(&v, &p[i], 2);
            got.push_back(v / 32768.0f);
          }
          if (!(db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE)) break;
        }
        if (!(ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE)) break;
      }
    }
    ASSERT_GT(got.size(), total / 2);
    EXPECT_GE(BestCorrelation(sent, got, 4096), 0.95);
    enc->Release();
    dec->Release();
  }
}

// Coded sound is timed by counting samples on from the first input's time;
// after a discontinuity the next input's time is taken as given, from the
// block its first sample falls in. Without one, a jump in the inputs'
// times changes nothing.
TEST_F(WmCodecObjects, AudioTimesCountOnUntilADiscontinuity) {
  struct Case {
    const char* name;
    bool announce;
    long long jumpMs;  // added to the inputs' times from input 60 on
  } cases[] = {{"a pause of 2 s, announced", true, 2000},
               {"a seek back of 1.5 s, announced", true, -1500},
               {"a jump not announced", false, 2000},
               {"announced without a jump", true, 0}};
  constexpr DWORD kRate = 44100;
  constexpr size_t kBlock = kRate / 50;  // 20 ms inputs
  constexpr REFERENCE_TIME kStart = 50000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IMediaObject* enc = Create(CLSID_CWMAEncMediaObject);
    DMO_MEDIA_TYPE mt{};
    WORD blockAlign = 0;
    for (DWORD i = 0; !blockAlign && enc->GetOutputType(0, i, &mt) == S_OK; ++i) {
      WAVEFORMATEX wf;
      std::memcpy(&wf, mt.pbFormat, sizeof wf);
      if (wf.nSamplesPerSec == kRate && wf.nChannels == 2 && wf.nAvgBytesPerSec == 16000) {
        ASSERT_EQ(enc->SetOutputType(0, &mt, 0), S_OK);
        blockAlign = wf.nBlockAlign;
      }
      MoFreeMediaType(&mt);
    }
    ASSERT_NE(blockAlign, 0);
    AudioType(mt, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, kRate, 2, kRate * 4, 4);
    ASSERT_EQ(enc->SetInputType(0, &mt, 0), S_OK);
    MoFreeMediaType(&mt);
    TestBuffer in(0), coded(blockAlign);  // one coded block per output
    std::vector<REFERENCE_TIME> times;
    REFERENCE_TIME span = 0;
    std::vector<int16_t> pcm(kBlock * 2, 1000);
    for (int k = 0; k < 120; ++k) {
      REFERENCE_TIME t = kStart + REFERENCE_TIME(k) * kBlock * 10000000 / kRate;
      if (k >= 60) t += c.jumpMs * 10000;
      if (k == 60 && c.announce) {
        ASSERT_EQ(enc->Discontinuity(0), S_OK);
      }
      in.Fill(pcm.data(), pcm.size() * 2);
      ASSERT_EQ(enc->ProcessInput(0, &in, DMO_INPUT_DATA_BUFFERF_TIME, t, 0), S_OK);
      DMO_OUTPUT_DATA_BUFFER ob{&coded, 0, 0, 0};
      DWORD st;
      for (coded.SetLength(0); enc->ProcessOutput(0, 1, &ob, &st) == S_OK; coded.SetLength(0)) {
        times.push_back(ob.rtTimestamp);
        span = ob.rtTimelength;
      }
    }
    ASSERT_GT(times.size(), 40u);
    const long long n = std::llround(double(span) * kRate / 1e7);  // samples a block stands for
    ASSERT_GT(n, 0);
    const long long breakAt = 60LL * kBlock;   // the first sample after the break
    const bool moved = c.announce && c.jumpMs != 0;
    for (size_t k = 0; k < times.size(); ++k) {
      const long long first = (long long)k * n;
      REFERENCE_TIME want = kStart + REFERENCE_TIME(first) * 10000000 / kRate;
      if (moved && first + n > breakAt) want += c.jumpMs * 10000;
      EXPECT_NEAR(double(times[k]), double(want), 10000.0) << "block " << k;
    }
    enc->Release();
  }
}

// Each offered WMA type carries what the codec opened with it gives (block
// size and extradata), from a fresh object as from one asked before.
TEST_F(WmCodecObjects, AudioOutputTypesDescribeTheirCodec) {
  for (int round = 0; round < 2; ++round) {
    IMediaObject* enc = Create(CLSID_CWMAEncMediaObject);
    DMO_MEDIA_TYPE mt{};
    DWORD i = 0;
    for (; enc->GetOutputType(0, i, &mt) == S_OK; ++i) {
      WAVEFORMATEX wf;
      std::memcpy(&wf, mt.pbFormat, sizeof wf);
      AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_encoder_by_name("wmav2"));
      ctx->sample_rate = int(wf.nSamplesPerSec);
      av_channel_layout_default(&ctx->ch_layout, wf.nChannels);
      ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
      ctx->bit_rate = int64_t(wf.nAvgBytesPerSec) * 8;
      ASSERT_EQ(avcodec_open2(ctx, ctx->codec, nullptr), 0) << "type " << i;
      EXPECT_EQ(wf.nBlockAlign, ctx->block_align) << "round " << round << " type " << i;
      EXPECT_EQ(mt.lSampleSize, ULONG(ctx->block_align)) << "round " << round << " type " << i;
      const std::vector<BYTE> want(ctx->extradata, ctx->extradata + ctx->extradata_size),
          got(mt.pbFormat + sizeof wf, mt.pbFormat + mt.cbFormat);
      EXPECT_EQ(got, want) << "round " << round << " type " << i;
      EXPECT_EQ(wf.cbSize, want.size());
      avcodec_free_context(&ctx);
      MoFreeMediaType(&mt);
    }
    EXPECT_GT(i, 20u);
    enc->Release();
  }
}

TEST_F(WmCodecObjects, AudioRefusals) {
  IMediaObject* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CWMSPEncMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                             (void**)&none),
            REGDB_E_CLASSNOTREG);
  IMediaObject* enc = Create(CLSID_CWMAEncMediaObject);
  DMO_MEDIA_TYPE mt{};
  AudioType(mt, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 16000, 1, 32000, 2);
  EXPECT_EQ(enc->SetInputType(0, &mt, 0), DMO_E_TYPE_NOT_SET) << "output type first";
  MoFreeMediaType(&mt);
  // Every offered type is a constant-rate WMA 2 type of 8-48 kHz, 1-2 channels.
  DWORD count = 0;
  for (; enc->GetOutputType(0, count, &mt) == S_OK; ++count) {
    WAVEFORMATEX wf;
    std::memcpy(&wf, mt.pbFormat, sizeof wf);
    EXPECT_TRUE(wf.nSamplesPerSec >= 8000 && wf.nSamplesPerSec <= 48000);
    EXPECT_TRUE(wf.nChannels == 1 || wf.nChannels == 2);
    EXPECT_NE(wf.nAvgBytesPerSec & 0x7FFFFF00u, 0x7FFFFF00u) << "no variable-rate type";
    EXPECT_GT(wf.nBlockAlign, 0);
    MoFreeMediaType(&mt);
  }
  EXPECT_GT(count, 20u);
  enc->Release();

  // Decoders take their own tags only, and sound formats that make sense.
  struct Dec {
    const char* name;
    const CLSID* clsid;
    WORD tag;
    WORD ch;
    DWORD rate;
    WORD align;
    HRESULT hr;
  } decs[] = {
      {"voice tag at WMA decoder", &CLSID_CWMADecMediaObject, WAVE_FORMAT_WMAVOICE9, 1, 16000, 640,
       DMO_E_TYPE_NOT_ACCEPTED},
      {"WMA tag at voice decoder", &CLSID_CWMSPDecMediaObject, WAVE_FORMAT_WMAUDIO2, 1, 16000, 640,
       DMO_E_TYPE_NOT_ACCEPTED},
      {"no channels", &CLSID_CWMADecMediaObject, WAVE_FORMAT_WMAUDIO2, 0, 16000, 640, DMO_E_TYPE_NOT_ACCEPTED},
      {"no block", &CLSID_CWMADecMediaObject, WAVE_FORMAT_WMAUDIO2, 1, 16000, 0, DMO_E_TYPE_NOT_ACCEPTED},
      {"PCM", &CLSID_CWMADecMediaObject, WAVE_FORMAT_PCM, 1, 16000, 2, DMO_E_TYPE_NOT_ACCEPTED},
      {"WMA 1 by its tag", &CLSID_CWMADecMediaObject, WAVE_FORMAT_MSAUDIO1, 1, 16000, 640, S_OK},
  };
  for (const Dec& d : decs) {
    IMediaObject* dec = Create(*d.clsid);
    std::vector<BYTE> extra(d.tag == WAVE_FORMAT_MSAUDIO1 ? 4 : 10, 0);
    AudioType(mt, MEDIASUBTYPE_WMAUDIO2, d.tag, d.rate, d.ch, 4000, d.align, extra);
    EXPECT_EQ(dec->SetInputType(0, &mt, 0), d.hr) << d.name;
    MoFreeMediaType(&mt);
    dec->Release();
  }
}

}  // namespace
