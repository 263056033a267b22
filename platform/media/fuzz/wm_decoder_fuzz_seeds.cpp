// wm_decoder_fuzz_seeds <folder>: writes the decoder fuzz target's seed
// corpus with our own encoder objects: a few WMV1 and WMV2 frames of a
// moving pattern, and WMA 2 blocks of a tone, in the target's input layout.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dmo.h"
#include "mmreg.h"
#include "ocidl.h"
#include "wmcodecdsp.h"

namespace {

class Buf : public IMediaBuffer {
 public:
  explicit Buf(size_t n) : data(n) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IMediaBuffer) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SetLength(DWORD n) override { return n <= data.size() ? (len = n, S_OK) : E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* n) override { return *n = DWORD(data.size()), S_OK; }
  HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** p, DWORD* n) override {
    if (p) *p = data.data();
    if (n) *n = len;
    return S_OK;
  }
  std::vector<BYTE> data;
  DWORD len = 0;
};

void save(const std::string& path, BYTE kind, const std::vector<BYTE>& format, const std::vector<std::vector<BYTE>>& frames,
          size_t fixed) {
  std::vector<BYTE> out = {kind, BYTE((format.size() - fixed) & 0xFF), BYTE((format.size() - fixed) >> 8)};
  out.insert(out.end(), format.begin(), format.end());
  for (const auto& f : frames) {
    out.push_back(BYTE(f.size() & 0xFF));
    out.push_back(BYTE(f.size() >> 8));
    out.insert(out.end(), f.begin(), f.end());
  }
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return;
  std::fwrite(out.data(), 1, out.size(), fp);
  std::fclose(fp);
}

void video(const std::string& dir, const GUID& sub, const char* name) {
  const int w = 64, h = 48;
  IMediaObject* enc = nullptr;
  if (FAILED(CoCreateInstance(CLSID_VelWMVEncMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, (void**)&enc)))
    return;
  DMO_MEDIA_TYPE in{}, out{};
  MoInitMediaType(&in, sizeof(VIDEOINFOHEADER));
  in.majortype = MEDIATYPE_Video;
  in.subtype = MEDIASUBTYPE_I420;
  in.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER vih{};
  vih.AvgTimePerFrame = 666667;
  vih.bmiHeader = {40, w, h, 1, 12, AmFourCC('I', '4', '2', '0'), DWORD(w * h * 3 / 2), 0, 0, 0, 0};
  std::memcpy(in.pbFormat, &vih, sizeof vih);
  enc->SetInputType(0, &in, 0);
  MoInitMediaType(&out, sizeof(VIDEOINFOHEADER));
  out.majortype = MEDIATYPE_Video;
  out.subtype = sub;
  out.formattype = FORMAT_VideoInfo;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = sub.Data1;
  std::memcpy(out.pbFormat, &vih, sizeof vih);
  IWMCodecPrivateData* pd = nullptr;
  enc->QueryInterface(IID_IWMCodecPrivateData, (void**)&pd);
  pd->SetPartialOutputType(&out);
  ULONG n = 0;
  pd->GetPrivateData(nullptr, &n);
  std::vector<BYTE> priv(n);
  if (n) pd->GetPrivateData(priv.data(), &n);
  pd->Release();
  enc->SetOutputType(0, &out, 0);
  std::vector<BYTE> format(sizeof vih + priv.size());
  vih.bmiHeader.biSize = DWORD(40 + priv.size());
  std::memcpy(format.data(), &vih, sizeof vih);
  if (n) std::memcpy(format.data() + sizeof vih, priv.data(), n);
  std::vector<std::vector<BYTE>> frames;
  Buf pic(size_t(w) * h * 3 / 2), coded(1 << 16);
  for (int t = 0; t < 4; ++t) {
    for (size_t i = 0; i < pic.data.size(); ++i) pic.data[i] = BYTE((i + size_t(t) * 7) * 13);
    pic.len = DWORD(pic.data.size());
    enc->ProcessInput(0, &pic, 0, 0, 0);
    coded.len = 0;
    DMO_OUTPUT_DATA_BUFFER ob{&coded, 0, 0, 0};
    DWORD st;
    if (enc->ProcessOutput(0, 1, &ob, &st) == S_OK) frames.emplace_back(coded.data.begin(), coded.data.begin() + coded.len);
  }
  save(dir + "/" + name, 0, format, frames, sizeof(VIDEOINFOHEADER));
  MoFreeMediaType(&in);
  MoFreeMediaType(&out);
  enc->Release();
}

void audio(const std::string& dir) {
  IMediaObject* enc = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CWMAEncMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, (void**)&enc)))
    return;
  DMO_MEDIA_TYPE t{};
  std::vector<BYTE> format;
  for (DWORD i = 0; enc->GetOutputType(0, i, &t) == S_OK; ++i) {
    WAVEFORMATEX wf;
    std::memcpy(&wf, t.pbFormat, sizeof wf);
    bool take = wf.nSamplesPerSec == 16000 && wf.nChannels == 1 && wf.nAvgBytesPerSec == 4000;
    if (take) {
      enc->SetOutputType(0, &t, 0);
      format.assign(t.pbFormat, t.pbFormat + t.cbFormat);
    }
    MoFreeMediaType(&t);
    if (take) break;
  }
  MoInitMediaType(&t, sizeof(WAVEFORMATEX));
  t.majortype = MEDIATYPE_Audio;
  t.subtype = MEDIASUBTYPE_PCM;
  t.formattype = FORMAT_WaveFormatEx;
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  std::memcpy(t.pbFormat, &pcm, sizeof pcm);
  enc->SetInputType(0, &t, 0);
  MoFreeMediaType(&t);
  std::vector<std::vector<BYTE>> blocks;
  Buf in(6400), coded(1 << 16);
  for (int b = 0; b < 8 && blocks.size() < 4; ++b) {
    for (int i = 0; i < 3200; ++i) {
      int16_t v = int16_t(6000 * std::sin((b * 3200 + i) * 0.07));
      std::memcpy(&in.data[size_t(i) * 2], &v, 2);
    }
    in.len = 6400;
    enc->ProcessInput(0, &in, 0, 0, 0);
    coded.len = 0;
    DMO_OUTPUT_DATA_BUFFER ob{&coded, 0, 0, 0};
    DWORD st;
    if (enc->ProcessOutput(0, 1, &ob, &st) == S_OK) blocks.emplace_back(coded.data.begin(), coded.data.begin() + coded.len);
  }
  save(dir + "/wma2_16k_mono", 1, format, blocks, sizeof(WAVEFORMATEX));
  enc->Release();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wm_decoder_fuzz_seeds <folder>\n");
    return 2;
  }
  CoInitialize(nullptr);
  VelmediaRegisterMediaObjects();
  video(argv[1], MEDIASUBTYPE_WMV1, "wmv1_64x48");
  video(argv[1], MEDIASUBTYPE_WMV2, "wmv2_64x48");
  audio(argv[1]);
  return 0;
}
