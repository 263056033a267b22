// Body of the Windows Media decoder fuzz target, shared with the replay of
// the kept inputs in the suite: the decoder objects on fuzz-chosen formats
// and frames.
// Input: byte 0 picks the object (even: WMV, odd: WMA; bit 1 picks WMA Voice),
// bytes 1-2 the format's extra length n, then n + the fixed format bytes
// (VIDEOINFOHEADER or WAVEFORMATEX), then frames as 16-bit length + bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dmo.h"
#include "mmreg.h"
#include "wmcodecdsp.h"

namespace wmdecoderfuzz {

class Buf : public IMediaBuffer {
 public:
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

// The caller has initialised COM on this thread.
inline void Run(const uint8_t* d, size_t size) {
  if (size < 3) return;
  bool audio = d[0] & 1, voice = d[0] & 2;
  size_t fixed = audio ? sizeof(WAVEFORMATEX) : sizeof(VIDEOINFOHEADER);
  size_t extra = size_t(d[1] | d[2] << 8) % 2048;
  if (size < 3 + fixed + extra) return;
  IMediaObject* dmo = nullptr;
  const CLSID& cls = audio ? (voice ? CLSID_CWMSPDecMediaObject : CLSID_CWMADecMediaObject) : CLSID_CWMVDecMediaObject;
  if (FAILED(CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, (void**)&dmo))) return;
  DMO_MEDIA_TYPE mt{};
  MoInitMediaType(&mt, DWORD(fixed + extra));
  mt.majortype = audio ? MEDIATYPE_Audio : MEDIATYPE_Video;
  mt.subtype = audio ? MEDIASUBTYPE_WMAUDIO2 : MEDIASUBTYPE_WMV3;
  mt.formattype = audio ? FORMAT_WaveFormatEx : FORMAT_VideoInfo;
  std::memcpy(mt.pbFormat, d + 3, fixed + extra);
  bool ok = SUCCEEDED(dmo->SetInputType(0, &mt, 0));
  MoFreeMediaType(&mt);
  if (ok && SUCCEEDED(dmo->GetOutputType(0, 0, &mt))) {
    ok = SUCCEEDED(dmo->SetOutputType(0, &mt, 0));
    MoFreeMediaType(&mt);
  } else {
    ok = false;
  }
  size_t at = 3 + fixed + extra;
  Buf in, out;
  out.data.resize(4096 * 4096 * 4 / 16);
  DWORD need = 0, align = 0;
  if (ok && SUCCEEDED(dmo->GetOutputSizeInfo(0, &need, &align)) && need > out.data.size()) ok = false;
  for (int frames = 0; ok && at + 2 <= size && frames < 64; ++frames) {
    size_t n = size_t(d[at] | d[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    in.data.assign(d + at, d + at + n);
    in.len = DWORD(n);
    at += n;
    if (n == 0 || FAILED(dmo->ProcessInput(0, &in, 0, 0, 0))) continue;
    for (int k = 0; k < 16; ++k) {
      out.len = 0;
      DMO_OUTPUT_DATA_BUFFER ob{&out, 0, 0, 0};
      DWORD st;
      if (dmo->ProcessOutput(0, 1, &ob, &st) != S_OK || !(ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE)) break;
    }
  }
  dmo->Release();
}

}  // namespace wmdecoderfuzz
