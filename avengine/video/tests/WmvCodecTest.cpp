#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "VideoCodecFactory.h"
#include "VideoCodecWMV9.h"
#include "VideoTestPattern.h"
#include "ocidl.h"
#include "platform_test.h"
#include "wmcodecdsp.h"

namespace {

std::string Narrow(const OLECHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s);
  return out;
}

// Shared reference counting of the doubles.
template <class Base>
struct Counted : Base {
  std::atomic<ULONG> refs{1};
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs;
    if (!n) delete this;
    return n;
  }
};

// What both media-object doubles answer alike: one sample at a time.
struct ObjectDouble : Counted<IMediaObject> {
  bool pending = false;
  // Writes the output sample; its length, 0 when it does not fit.
  virtual DWORD Fill(BYTE* p, DWORD max, DWORD* status) = 0;
  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, DMO_OUTPUT_DATA_BUFFER* out, DWORD*) override {
    if (!pending) return S_FALSE;
    pending = false;
    BYTE* p;
    DWORD n, max;
    out->pBuffer->GetBufferAndLength(&p, &n);
    out->pBuffer->GetMaxLength(&max);
    DWORD status = 0, len = Fill(p, max, &status);
    if (!len) return E_INVALIDARG;
    out->pBuffer->SetLength(len);
    out->dwStatus = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD, DWORD* s, DWORD* l, DWORD* a) override {
    *s = 0, *l = 0, *a = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD, DWORD* s, DWORD* a) override {
    *s = 0, *a = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Discontinuity(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD* f) override {
    *f = pending ? 0 : DMO_INPUT_STATUSF_ACCEPT_DATA;
    return S_OK;
  }
};

// What the encoder double was told, and what it answers.
struct EncoderScript {
  int creations = 0;
  std::map<std::string, std::string> props;  // name -> "i:<n>", "b:<0|1>", "s:<text>"
  std::string refuseProperty;
  std::vector<BYTE> privateData;
  VIDEOINFOHEADER inVih{}, outVih{};
  GUID inSubtype{};
  DWORD outFormatSize = 0;
  std::vector<BYTE> outTail;
  int keyEvery = 2;      // frame n is a synchronisation point when n % keyEvery == 0
  DWORD codedLength = 6;
  int frames = 0;
  DWORD lastCleanPoint = 99;
} g_enc;

struct EncoderDouble : ObjectDouble, IPropertyBag, IWMCodecPrivateData {
  std::vector<BYTE> input;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaObject)
      *ppv = static_cast<IMediaObject*>(this);
    else if (riid == IID_IPropertyBag)
      *ppv = static_cast<IPropertyBag*>(this);
    else if (riid == IID_IWMCodecPrivateData)
      *ppv = static_cast<IWMCodecPrivateData*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ObjectDouble::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ObjectDouble::Release(); }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* v) override {
    std::string n = Narrow(name);
    if (n == g_enc.refuseProperty) return E_INVALIDARG;
    std::string value = v->vt == VT_I4     ? "i:" + std::to_string(v->lVal)
                        : v->vt == VT_BOOL ? std::string("b:") + (v->boolVal ? "1" : "0")
                        : v->vt == VT_BSTR ? "s:" + Narrow(v->bstrVal)
                                           : "?";
    g_enc.props[n] = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPartialOutputType(DMO_MEDIA_TYPE* pmt) override { return pmt ? S_OK : E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetPrivateData(BYTE* data, ULONG* size) override {
    if (!data) {
      *size = ULONG(g_enc.privateData.size());
      return S_OK;
    }
    if (*size < g_enc.privateData.size()) return E_INVALIDARG;
    std::memcpy(data, g_enc.privateData.data(), g_enc.privateData.size());
    *size = ULONG(g_enc.privateData.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD, DWORD, DMO_MEDIA_TYPE*) override { return DMO_E_NO_MORE_ITEMS; }
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD) override {
    std::memcpy(&g_enc.inVih, mt->pbFormat, sizeof(VIDEOINFOHEADER));
    g_enc.inSubtype = mt->subtype;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD) override {
    std::memcpy(&g_enc.outVih, mt->pbFormat, sizeof(VIDEOINFOHEADER));
    g_enc.outFormatSize = mt->cbFormat;
    g_enc.outTail.assign(mt->pbFormat + sizeof(VIDEOINFOHEADER), mt->pbFormat + mt->cbFormat);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMediaBuffer* b, DWORD, REFERENCE_TIME, REFERENCE_TIME) override {
    BYTE* p;
    DWORD n;
    b->GetBufferAndLength(&p, &n);
    input.assign(p, p + n);
    INSSBuffer3* props = nullptr;
    if (SUCCEEDED(b->QueryInterface(IID_INSSBuffer3, (void**)&props))) {
      DWORD size = 4;
      props->GetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &g_enc.lastCleanPoint, &size);
      props->Release();
    }
    pending = true;
    return S_OK;
  }
  // One coded sample of codedLength bytes; every keyEvery-th a key frame.
  DWORD Fill(BYTE* p, DWORD max, DWORD* status) override {
    if (g_enc.codedLength > max) return 0;
    for (DWORD i = 0; i < g_enc.codedLength; ++i) p[i] = BYTE(0xC0 + g_enc.frames + i);
    *status = g_enc.frames % g_enc.keyEvery == 0 ? DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT : 0;
    ++g_enc.frames;
    return g_enc.codedLength;
  }
};

HRESULT CreateEncoderDouble(REFIID riid, void** ppv) {
  ++g_enc.creations;
  auto* d = new EncoderDouble;
  HRESULT hr = d->QueryInterface(riid, ppv);
  d->Release();
  return hr;
}

// The decoder double: offers output types, records the private data of each
// object made, and answers each sample with a picture starting with it.
struct DecoderScript {
  int creations = 0;
  std::vector<std::vector<BYTE>> privateData;  // per object made
  std::vector<std::pair<DWORD, WORD>> offered = {
      {AmFourCC('I', '4', '2', '0'), 12}, {BI_BITFIELDS, 16}, {BI_RGB, 24}, {BI_RGB, 32}, {AmFourCC('Y', 'U', 'Y', '2'), 16}};
  std::pair<DWORD, WORD> chosen{};
  std::vector<BYTE> lastInput;
  DWORD lastInputFlags = 0;
  DWORD pictureLength = 64;
} g_dec;

struct DecoderDouble : ObjectDouble {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IMediaObject) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IMediaObject*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD) override {
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt->pbFormat, sizeof vih);
    if (vih.bmiHeader.biSize != 40 + mt->cbFormat - 88) return DMO_E_TYPE_NOT_ACCEPTED;
    g_dec.privateData.emplace_back(mt->pbFormat + 88, mt->pbFormat + mt->cbFormat);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD, DWORD i, DMO_MEDIA_TYPE* mt) override {
    if (i >= g_dec.offered.size()) return DMO_E_NO_MORE_ITEMS;
    MoInitMediaType(mt, sizeof(VIDEOINFOHEADER));
    mt->formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biCompression = g_dec.offered[i].first;
    vih.bmiHeader.biBitCount = g_dec.offered[i].second;
    std::memcpy(mt->pbFormat, &vih, sizeof vih);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD) override {
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt->pbFormat, sizeof vih);
    g_dec.chosen = {vih.bmiHeader.biCompression, vih.bmiHeader.biBitCount};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMediaBuffer* b, DWORD flags, REFERENCE_TIME, REFERENCE_TIME) override {
    BYTE* p;
    DWORD n;
    b->GetBufferAndLength(&p, &n);
    g_dec.lastInput.assign(p, p + n);
    g_dec.lastInputFlags = flags;
    pending = true;
    return S_OK;
  }
  // A picture of pictureLength bytes that starts with the coded sample.
  DWORD Fill(BYTE* p, DWORD max, DWORD*) override {
    if (g_dec.pictureLength > max) return 0;
    std::memset(p, 0x55, g_dec.pictureLength);
    std::memcpy(p, g_dec.lastInput.data(), std::min<size_t>(g_dec.lastInput.size(), g_dec.pictureLength));
    return g_dec.pictureLength;
  }
};

HRESULT CreateDecoderDouble(REFIID riid, void** ppv) {
  ++g_dec.creations;
  auto* d = new DecoderDouble;
  HRESULT hr = d->QueryInterface(riid, ppv);
  d->Release();
  return hr;
}

BITMAPINFOHEADER Format(int w, int h, DWORD compression, int bits) {
  BITMAPINFOHEADER bi = VideoFormat(w, h, compression, bits);
  bi.biSizeImage = DWORD(w * h * bits / 8);
  return bi;
}

VIDEO_CODE_PARAM Param(int mode, int fps, int keyint, int bitRate) {
  VIDEO_CODE_PARAM p{};
  p.EncodeMode = mode;
  p.nFrameRate = fps;
  p.nKeyFrameInterval = keyint;
  p.nVBRQuality = 60;
  p.nQuality = 80;
  p.nBitRate = bitRate;
  p.nSizeType = 1;
  return p;
}

class WmvCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    g_enc = EncoderScript();
    g_dec = DecoderScript();
    g_enc.privateData = {0x01, 0x02, 0x03};
    PlatformTest_ComSetClass(CLSID_CWMVEncMediaObject2, CreateEncoderDouble);
    PlatformTest_ComSetClass(CLSID_CWMVDecMediaObject, CreateDecoderDouble);
  }
  void TearDown() override {
    PlatformTest_ComSetClass(CLSID_CWMVEncMediaObject2, nullptr);
    PlatformTest_ComSetClass(CLSID_CWMVDecMediaObject, nullptr);
    CoUninitialize();
  }
  static CVideoEncoderWMV9* Encoder(BITMAPINFOHEADER in, VIDEO_CODE_PARAM p) {
    return static_cast<CVideoEncoderWMV9*>(CreateVideoEncoder(1, &in, &p));
  }
  static std::vector<BYTE> Compress(CVideoEncoder* enc, UINT cap, bool* key = nullptr) {
    std::vector<BYTE> in(176 * 144 * 3 / 2, 7), out(cap + 16, 0xEE);
    VIDEO_CODE_FRAME f{};
    f.pIn = in.data();
    f.unInLen = UINT32(in.size());
    f.pOut = out.data();
    f.unOutCap = cap;
    if (!RunVideoCodec(enc, &f)) {
      for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written on failure at " << i;
      return {};
    }
    for (size_t i = f.unOutLen; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the frame at " << i;
    if (key) *key = f.bKeyFrame != 0;
    out.resize(f.unOutLen);
    return out;
  }
};

}  // namespace

TEST_F(WmvCodec, NoEncoderObjectOnThisPlatform) {
  PlatformTest_ComSetClass(CLSID_CWMVEncMediaObject2, nullptr);
  BITMAPINFOHEADER in = Format(176, 144, AmFourCC('I', '4', '2', '0'), 12);
  VIDEO_CODE_PARAM p = Param(1, 15, 30, 0);
  EXPECT_EQ(CreateVideoEncoder(1, &in, &p), nullptr);
  WMV_ENC_SETTINGS s{};
  s.nFormat = WMV_FMT_I420;
  s.nWidth = 176;
  s.nHeight = 144;
  s.dFrameRate = 15;
  EXPECT_EQ(CreateWmvEncoder(&s), nullptr);
  // The decoder object is the platform's own.
  PlatformTest_ComSetClass(CLSID_CWMVDecMediaObject, nullptr);
  DMO_MEDIA_TYPE mt;
  MoInitMediaType(&mt, 0);
  IMediaObject* dmo = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CWMVDecMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, (void**)&dmo),
            S_OK);
  ASSERT_NE(dmo, nullptr);
  dmo->Release();
}

TEST_F(WmvCodec, SettingsAndPropertiesPerMode) {
  struct Case {
    const char* name;
    VIDEO_CODE_PARAM param;
    std::map<std::string, std::string> props;
    int keyDist, bitRate, peak;
  } cases[] = {
      {"variable, 30 frames at 15 fps",
       Param(0, 15, 30, 0),
       {{"_VBRENABLED", "b:1"}, {"_PASSESUSED", "i:1"}, {"_VBRQUALITY", "i:60"}, {"_KEYDIST", "i:2000"},
        {"_VIDEOWINDOW", "i:5000"}, {"_DECODERCOMPLEXITYREQUESTED", "s:SP"}, {"_COMPLEXITYEX", "i:0"},
        {"_CRISP", "i:80"}, {"_INTERLACEDCODINGENABLED", "b:0"}},
       2000, 300000, 900000},
      {"constant, no interval",
       Param(1, 15, 0, 256000),
       {{"_VBRENABLED", "b:0"}, {"_PASSESUSED", "i:1"}, {"_RAVG", "i:256000"}, {"_KEYDIST", "i:8000"},
        {"_VIDEOWINDOW", "i:5000"}, {"_DECODERCOMPLEXITYREQUESTED", "s:SP"}, {"_COMPLEXITYEX", "i:0"},
        {"_CRISP", "i:80"}, {"_INTERLACEDCODINGENABLED", "b:0"}},
       8000, 256000, 307200},
  };
  for (const Case& c : cases) {
    g_enc.props.clear();
    CVideoEncoderWMV9* enc = Encoder(Format(176, 144, AmFourCC('I', '4', '2', '0'), 12), c.param);
    ASSERT_NE(enc, nullptr) << c.name;
    EXPECT_EQ(g_enc.props, c.props) << c.name;
    const WMV_ENC_SETTINGS& s = enc->Wrapper()->Settings();
    EXPECT_EQ(s.nKeyDist, c.keyDist) << c.name;
    EXPECT_EQ(s.nBitRate, c.bitRate) << c.name;
    EXPECT_EQ(s.nPeakBitRate, c.peak) << c.name;
    CVideoEncoder* base = enc;
    DestroyVideoCodec(&base);
  }
  // Input type as the object sees it.
  EXPECT_EQ(g_enc.inSubtype, MEDIASUBTYPE_I420);
  EXPECT_EQ(g_enc.inVih.bmiHeader.biSizeImage, 176u * 144 * 12 / 8);
  EXPECT_EQ(g_enc.inVih.AvgTimePerFrame, 10000000 / 15);
  EXPECT_EQ(g_enc.inVih.dwBitRate, 176u * 144 * 12 / 8 * 15 * 8);
  // Output type: WMV3, 24 bits, the private data appended.
  EXPECT_EQ(g_enc.outVih.bmiHeader.biCompression, AmFourCC('W', 'M', 'V', '3'));
  EXPECT_EQ(g_enc.outVih.bmiHeader.biBitCount, 24);
  EXPECT_EQ(g_enc.outVih.bmiHeader.biSize, 40u + 3);
  EXPECT_EQ(g_enc.outVih.dwBitRate, 256000u);
  EXPECT_EQ(g_enc.outFormatSize, 88u + 3);
  EXPECT_EQ(g_enc.outTail, g_enc.privateData);

  // Refusals: another mode, a property the object refuses, an unknown format.
  EXPECT_EQ(Encoder(Format(176, 144, AmFourCC('I', '4', '2', '0'), 12), Param(2, 15, 0, 0)), nullptr);
  g_enc.refuseProperty = "_KEYDIST";
  EXPECT_EQ(Encoder(Format(176, 144, AmFourCC('I', '4', '2', '0'), 12), Param(1, 15, 0, 0)), nullptr);
  g_enc.refuseProperty.clear();
  EXPECT_EQ(Encoder(Format(176, 144, BI_RGB, 8), Param(1, 15, 0, 0)), nullptr);
}

TEST_F(WmvCodec, OutputBufferSizes) {
  struct Case {
    int w, h;
    DWORD size;
  } cases[] = {{176, 144, 76032}, {160, 120, 61440}, {80, 60, 32768}};
  for (const Case& c : cases) {
    CVideoEncoderWMV9* enc = Encoder(Format(c.w, c.h, AmFourCC('Y', 'U', 'Y', '2'), 16), Param(1, 15, 15, 0));
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->Wrapper()->OutputBufferSize(), c.size) << c.w << "x" << c.h;
    CVideoEncoder* base = enc;
    DestroyVideoCodec(&base);
  }
}

TEST_F(WmvCodec, KeyAndOtherFrameLayouts) {
  CVideoEncoderWMV9* enc = Encoder(Format(176, 144, AmFourCC('I', '4', '2', '0'), 12), Param(1, 15, 15, 0));
  ASSERT_NE(enc, nullptr);
  bool key = false;
  std::vector<BYTE> i = Compress(enc, 4096, &key);
  EXPECT_TRUE(key);
  EXPECT_EQ(g_enc.lastCleanPoint, 0u);
  EXPECT_EQ(i, (std::vector<BYTE>{'I', 3, 0, 0, 0, 1, 2, 3, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));
  std::vector<BYTE> p = Compress(enc, 4096, &key);
  EXPECT_FALSE(key);
  EXPECT_EQ(p, (std::vector<BYTE>{'P', 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}));
  // Capacity: a key frame needs N + length + 5 bytes, another frame length + 1.
  EXPECT_TRUE(Compress(enc, 13).empty());        // key frame of 14 bytes
  EXPECT_TRUE(Compress(enc, 6).empty());         // other frame of 7 bytes
  EXPECT_EQ(Compress(enc, 14, &key).size(), 14u);
  EXPECT_TRUE(key);
  EXPECT_EQ(Compress(enc, 7).size(), 7u);

  // The decoder gets the private data in its input type and the coded frames.
  BITMAPINFOHEADER out = Format(176, 144, BI_RGB, 24);
  CVideoDecoder* dec = CreateVideoDecoder(1, &out);
  ASSERT_NE(dec, nullptr);
  std::vector<BYTE> pic(out.biSizeImage);
  VIDEO_CODE_FRAME f{};
  f.pIn = i.data();
  f.unInLen = UINT32(i.size());
  f.pOut = pic.data();
  ASSERT_TRUE(RunVideoCodec(dec, &f));
  EXPECT_EQ(f.unOutLen, g_dec.pictureLength);
  ASSERT_EQ(g_dec.privateData.size(), 1u);
  EXPECT_EQ(g_dec.privateData[0], g_enc.privateData);
  EXPECT_EQ(g_dec.lastInput, std::vector<BYTE>(i.begin() + 8, i.end()));
  EXPECT_EQ(g_dec.lastInputFlags, DWORD(DMO_INPUT_DATA_BUFFERF_SYNCPOINT));
  EXPECT_EQ(g_dec.chosen, (std::pair<DWORD, WORD>{BI_RGB, 24}));
  f.pIn = p.data();
  f.unInLen = UINT32(p.size());
  ASSERT_TRUE(RunVideoCodec(dec, &f));
  EXPECT_EQ(g_dec.lastInput, std::vector<BYTE>(p.begin() + 1, p.end()));
  DestroyVideoCodec(&dec);
  CVideoEncoder* base = enc;
  DestroyVideoCodec(&base);
}

TEST_F(WmvCodec, DecoderFramesAndObjectReuse) {
  CWmvDmoDecoder* dec = nullptr;
  WMV_DEC_SETTINGS s{176, 144, 15.0, WMV_FMT_RGB565, 0};
  dec = CreateWmvDecoder(&s);
  ASSERT_NE(dec, nullptr);
  std::vector<BYTE> pic(176 * 144 * 2);
  auto run = [&](std::vector<BYTE> in) {
    DWORD len = DWORD(pic.size());
    return WmvDecode(dec, in.data(), DWORD(in.size()), pic.data(), &len);
  };
  struct Case {
    const char* name;
    std::vector<BYTE> in;
    int result;
    int creations;
  } cases[] = {
      {"P before any I", {'P', 1, 2, 3}, 0, 0},
      {"N = 0xFFFFFFFF", {'I', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 0, 0},
      {"N = length - 5: no coded data", {'I', 2, 0, 0, 0, 9, 9}, 0, 0},
      {"N beyond the frame", {'I', 9, 0, 0, 0, 9, 9}, 0, 0},
      {"marker only", {'I'}, 0, 0},
      {"unknown marker", {'X', 0, 0, 0, 0, 1}, 0, 0},
      {"first key frame", {'I', 2, 0, 0, 0, 9, 9, 0x10}, 1, 1},
      {"same private data", {'I', 2, 0, 0, 0, 9, 9, 0x11}, 1, 1},
      {"other frame", {'P', 0x12}, 2, 1},
      {"P without data", {'P'}, 0, 1},
      {"new private data", {'I', 2, 0, 0, 0, 9, 8, 0x13}, 1, 2},
      {"longer private data, same start", {'I', 3, 0, 0, 0, 9, 8, 7, 0x14}, 1, 3},
      {"shorter, same start", {'I', 1, 0, 0, 0, 9, 0x15}, 1, 4},
      {"no private data", {'I', 0, 0, 0, 0, 0x16}, 1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.in), c.result) << c.name;
    EXPECT_EQ(g_dec.creations, c.creations) << c.name;
  }
  EXPECT_EQ(g_dec.chosen, (std::pair<DWORD, WORD>{BI_BITFIELDS, 16}));
  // Too small an output for the object's picture: the frame fails.
  std::vector<BYTE> frame = {'P', 0x17};
  DWORD small = g_dec.pictureLength - 1;
  EXPECT_EQ(WmvDecode(dec, frame.data(), DWORD(frame.size()), pic.data(), &small), 0);
  DestroyWmvDecoder(dec);
}

TEST_F(WmvCodec, DecoderOutputFormats) {
  std::vector<BYTE> key = {'I', 0, 0, 0, 0, 0x20};
  std::vector<BYTE> pic(176 * 144 * 4);
  struct Case {
    const char* name;
    BITMAPINFOHEADER format;
    bool starts, decodes;
    std::pair<DWORD, WORD> chosen;
  } cases[] = {
      {"UYVY", Format(176, 144, AmFourCC('U', 'Y', 'V', 'Y'), 16), false, false, {}},
      {"YVYU", Format(176, 144, AmFourCC('Y', 'V', 'Y', 'U'), 16), true, false, {}},
      {"RGB 8", Format(176, 144, BI_RGB, 8), false, false, {}},
      {"width 0", Format(0, 144, BI_RGB, 24), false, false, {}},
      {"RGB 555 as bit fields", Format(176, 144, BI_RGB, 16), true, true, {BI_BITFIELDS, 16}},
      {"RGB 32", Format(176, 144, BI_RGB, 32), true, true, {BI_RGB, 32}},
      {"I420", Format(176, 144, AmFourCC('I', '4', '2', '0'), 12), true, true, {AmFourCC('I', '4', '2', '0'), 12}},
      {"YV12 not offered", Format(176, 144, AmFourCC('Y', 'V', '1', '2'), 12), true, false, {}},
  };
  for (const Case& c : cases) {
    g_dec.chosen = {};
    CVideoDecoder* dec = CreateVideoDecoder(1, &c.format);
    EXPECT_EQ(dec != nullptr, c.starts) << c.name;
    if (!dec) continue;
    VIDEO_CODE_FRAME f{};
    f.pIn = key.data();
    f.unInLen = UINT32(key.size());
    f.pOut = pic.data();
    EXPECT_EQ(RunVideoCodec(dec, &f) != 0, c.decodes) << c.name;
    EXPECT_EQ(g_dec.chosen, c.chosen) << c.name;
    DestroyVideoCodec(&dec);
  }
}

TEST(CDmoBuffer, InterfacesAndCleanPoint) {
  CDmoBuffer* buf = new CDmoBuffer;
  BYTE data[16] = {};
  buf->Init(data, sizeof data, 4);
  INSSBuffer3* nss = nullptr;
  ASSERT_EQ(buf->QueryInterface(IID_INSSBuffer3, (void**)&nss), S_OK);
  DWORD len = 0, max = 0;
  EXPECT_EQ(nss->GetLength(&len), S_OK);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(nss->GetMaxLength(&max), S_OK);
  EXPECT_EQ(max, 16u);
  EXPECT_EQ(nss->SetLength(17), E_INVALIDARG);
  EXPECT_EQ(nss->SetLength(16), S_OK);
  EXPECT_EQ(nss->GetSampleProperties(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(nss->SetSampleProperties(0, nullptr), E_NOTIMPL);
  DWORD clean = 1, got = 0, size = 4;
  EXPECT_EQ(nss->SetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &clean, 4), S_OK);
  EXPECT_EQ(nss->GetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &got, &size), S_OK);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(nss->SetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &clean, 2), E_INVALIDARG);
  EXPECT_EQ(nss->SetProperty(IID_INSSBuffer, &clean, 4), NS_E_UNSUPPORTED_PROPERTY);
  EXPECT_EQ(nss->GetProperty(IID_INSSBuffer, &got, &size), NS_E_UNSUPPORTED_PROPERTY);
  IMediaBuffer* mb = nullptr;
  ASSERT_EQ(nss->QueryInterface(IID_IMediaBuffer, (void**)&mb), S_OK);
  BYTE* p = nullptr;
  EXPECT_EQ(mb->GetBufferAndLength(&p, &len), S_OK);
  EXPECT_EQ(p, data);
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(mb->Release(), 2u);
  EXPECT_EQ(nss->Release(), 1u);
  EXPECT_EQ(buf->Release(), 0u);  // deleted here; leak checkers see the rest
}

// The platform's own decoder object (no WMV3 stream can be made here, so
// pictures are exercised by the fuzz target): types and the refusals.
TEST(WmvDecoderObject, TypesAndRefusals) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  auto makeInput = [](DMO_MEDIA_TYPE& mt, GUID subtype, LONG w, LONG h, std::vector<BYTE> priv) {
    MoInitMediaType(&mt, DWORD(sizeof(VIDEOINFOHEADER) + priv.size()));
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = DWORD(40 + priv.size());
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    vih.bmiHeader.biCompression = AmFourCC('W', 'M', 'V', '3');
    std::memcpy(mt.pbFormat, &vih, sizeof vih);
    if (!priv.empty()) std::memcpy(mt.pbFormat + sizeof vih, priv.data(), priv.size());
  };
  // A main-profile sequence header: fast transform, fast chroma motion, RTM flag.
  const std::vector<BYTE> seq = {0x40, 0x01, 0x80, 0x01};
  IMediaObject* dmo = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CWMVDecMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, (void**)&dmo),
            S_OK);
  DMO_MEDIA_TYPE mt{};
  EXPECT_EQ(dmo->GetOutputType(0, 0, &mt), DMO_E_TYPE_NOT_SET);
  struct Refused {
    const char* name;
    GUID subtype;
    LONG w, h;
    std::vector<BYTE> priv;
  } refused[] = {
      {"subtype", MEDIASUBTYPE_I420, 176, 144, seq},
      {"width 0", MEDIASUBTYPE_WMV3, 0, 144, seq},
      {"height above 4096", MEDIASUBTYPE_WMV3, 176, 4098, seq},
      {"private data above 1 KB", MEDIASUBTYPE_WMV3, 176, 144, std::vector<BYTE>(1025, 0)},
  };
  for (const Refused& r : refused) {
    makeInput(mt, r.subtype, r.w, r.h, r.priv);
    EXPECT_EQ(dmo->SetInputType(0, &mt, 0), DMO_E_TYPE_NOT_ACCEPTED) << r.name;
    MoFreeMediaType(&mt);
  }
  makeInput(mt, MEDIASUBTYPE_WMV3, 176, 144, seq);
  mt.cbFormat = 80;  // shorter than its VIDEOINFOHEADER
  EXPECT_EQ(dmo->SetInputType(0, &mt, 0), DMO_E_TYPE_NOT_ACCEPTED);
  mt.cbFormat = 92;
  ASSERT_EQ(dmo->SetInputType(0, &mt, 0), S_OK);
  MoFreeMediaType(&mt);

  // Offered outputs: each a full picture of the input's size.
  DWORD flags = 1;
  EXPECT_EQ(dmo->GetInputStatus(0, &flags), S_OK);
  EXPECT_EQ(flags, 0u) << "no output type yet";
  DWORD count = 0;
  DMO_MEDIA_TYPE rgb24{};
  for (;; ++count) {
    DMO_MEDIA_TYPE o{};
    HRESULT hr = dmo->GetOutputType(0, count, &o);
    if (hr == DMO_E_NO_MORE_ITEMS) break;
    ASSERT_EQ(hr, S_OK);
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, o.pbFormat, sizeof vih);
    EXPECT_EQ(vih.bmiHeader.biWidth, 176);
    EXPECT_EQ(vih.bmiHeader.biHeight, 144);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, DWORD(176 * 144 * vih.bmiHeader.biBitCount / 8));
    if (vih.bmiHeader.biCompression == BI_RGB && vih.bmiHeader.biBitCount == 24)
      MoCopyMediaType(&rgb24, &o);
    MoFreeMediaType(&o);
  }
  EXPECT_EQ(count, 9u);
  ASSERT_NE(rgb24.pbFormat, nullptr);
  ASSERT_EQ(dmo->SetOutputType(0, &rgb24, 0), S_OK);
  DWORD size = 0, align = 0;
  EXPECT_EQ(dmo->GetOutputSizeInfo(0, &size, &align), S_OK);
  EXPECT_EQ(size, 176u * 144 * 3);
  EXPECT_EQ(dmo->GetInputStatus(0, &flags), S_OK);
  EXPECT_EQ(flags, DWORD(DMO_INPUT_STATUSF_ACCEPT_DATA));
  // Nothing decoded yet: no output sample.
  std::vector<BYTE> pic(size);
  CDmoBuffer* out = new CDmoBuffer;
  out->Init(pic.data(), size, 0);
  DMO_OUTPUT_DATA_BUFFER odb{};
  odb.pBuffer = out;
  DWORD status = 0;
  EXPECT_EQ(dmo->ProcessOutput(0, 1, &odb, &status), S_FALSE);
  out->Release();
  MoFreeMediaType(&rgb24);
  dmo->Release();
  CoUninitialize();
}
