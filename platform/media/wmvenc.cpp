// The WMV encoder media object: WMV1 and WMV2 through libavcodec's "wmv1"
// and "wmv2" encoders. Input pictures of every colour form the codec
// wrappers use are converted to I420 by libswscale (RGB bottom row first).
// Settings come through IPropertyBag: constant bitrate in one pass
// (_VBRENABLED false, _RAVG) or quality-based in one pass (_VBRENABLED true,
// _VBRQUALITY); two-pass coding is refused at _PASSESUSED. The codec's
// extradata is the private data of IWMCodecPrivateData. An input buffer
// carrying the output-clean-point property (INSSBuffer3) forces a key frame.
// One picture in, one coded frame out (no B-frames).
// 8-bit palette pictures use the colour table behind the format's bitmap
// header; a format without one uses the palette the platform gives 8-bit
// bitmaps that carry none (a 6x6x6 colour cube and greys).
// Not implemented: WMV3 (no encoder exists), interlaced coding (refused when
// asked for).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}
#include "velsws.h"

#include "dmo.h"
#include "ocidl.h"
#include "wmcodecdsp.h"
#include "wmsdkidl.h"

namespace {

constexpr LONG kMaxSide = 4096;

struct InputForm {
  GUID subtype;
  WORD bits;
  AVPixelFormat fmt;
  bool rgb;
  bool swapChroma;  // V plane before U
};

const InputForm kInputs[] = {
    {MEDIASUBTYPE_IYUV, 12, AV_PIX_FMT_YUV420P, false, false},
    {MEDIASUBTYPE_I420, 12, AV_PIX_FMT_YUV420P, false, false},
    {MEDIASUBTYPE_YV12, 12, AV_PIX_FMT_YUV420P, false, true},
    {MEDIASUBTYPE_YUY2, 16, AV_PIX_FMT_YUYV422, false, false},
    {MEDIASUBTYPE_YUYV, 16, AV_PIX_FMT_YUYV422, false, false},
    {MEDIASUBTYPE_UYVY, 16, AV_PIX_FMT_UYVY422, false, false},
    {MEDIASUBTYPE_YVYU, 16, AV_PIX_FMT_YVYU422, false, false},
    {MEDIASUBTYPE_YVU9, 9, AV_PIX_FMT_YUV410P, false, true},
    {MEDIASUBTYPE_RGB8, 8, AV_PIX_FMT_PAL8, true, false},
    {MEDIASUBTYPE_RGB565, 16, AV_PIX_FMT_RGB565LE, true, false},
    {MEDIASUBTYPE_RGB555, 16, AV_PIX_FMT_RGB555LE, true, false},
    {MEDIASUBTYPE_RGB24, 24, AV_PIX_FMT_BGR24, true, false},
    {MEDIASUBTYPE_RGB32, 32, AV_PIX_FMT_BGR0, true, false},
};

// The palette of an 8-bit picture that brings none, as 0xAARRGGBB words.
void DefaultPalette(uint32_t* pal) {
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) pal[n++] = 0xFF000000u | uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51);
  for (int i = 0; n < 256; ++i, ++n) {
    uint32_t v = uint32_t(i * 255 / 39);
    pal[n] = 0xFF000000u | v << 16 | v << 8 | v;
  }
}

DWORD rowBytes(LONG w, WORD bits) { return ((DWORD(w) * bits + 31) & ~31u) / 8; }

DWORD inputSize(const InputForm& f, LONG w, LONG h) {
  if (f.rgb) return rowBytes(w, f.bits) * DWORD(h);
  if (f.fmt == AV_PIX_FMT_YUV410P) return DWORD(w) * h + 2 * DWORD((w + 3) / 4) * ((h + 3) / 4);
  return DWORD(w) * DWORD(h) * f.bits / 8;
}

bool sameName(LPCOLESTR a, const char* b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b)
    if (*a != char16_t(*b)) return false;
  return *a == 0 && *b == 0;
}

class WmvEncoderObject : public IMediaObject, public IPropertyBag, public IWMCodecPrivateData {
 public:
  WmvEncoderObject() = default;
  virtual ~WmvEncoderObject() { CloseCodec(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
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

  // IPropertyBag: the settings the wrappers write.
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    if (!name || !v) return E_POINTER;
    VariantInit(v);
    if (sameName(name, "_VBRENABLED")) {
      v->vt = VT_BOOL;
      v->boolVal = vbr_ ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    const LONG* p = IntField(name);
    if (!p) return E_INVALIDARG;
    v->vt = VT_I4;
    v->lVal = *p;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* v) override {
    if (!name || !v) return E_POINTER;
    if (sameName(name, "_VBRENABLED") || sameName(name, "_INTERLACEDCODINGENABLED")) {
      if (v->vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
      if (sameName(name, "_VBRENABLED")) {
        vbr_ = v->boolVal != VARIANT_FALSE;
        return S_OK;
      }
      return v->boolVal != VARIANT_FALSE ? E_INVALIDARG : S_OK;  // no interlaced coding
    }
    if (sameName(name, "_DECODERCOMPLEXITYREQUESTED")) {
      if (v->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      return S_OK;  // the profile string only matters to the Windows decoders
    }
    LONG* p = IntField(name);
    if (!p) return E_INVALIDARG;
    if (v->vt != VT_I4 && v->vt != VT_UI4) return DISP_E_TYPEMISMATCH;
    LONG value = v->lVal;
    if (p == &passes_ && value != 1) return E_INVALIDARG;  // one pass only
    if (value < 0) return E_INVALIDARG;
    if (p == &quality_ && value > 100) return E_INVALIDARG;
    *p = value;
    return S_OK;
  }

  // IWMCodecPrivateData
  HRESULT STDMETHODCALLTYPE SetPartialOutputType(DMO_MEDIA_TYPE* pmt) override {
    if (!pmt) return E_POINTER;
    HRESULT hr = CheckOutput(pmt);
    if (FAILED(hr)) return hr;
    return OpenCodec(pmt->subtype);
  }

  HRESULT STDMETHODCALLTYPE GetPrivateData(BYTE* data, ULONG* size) override {
    if (!size) return E_POINTER;
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    ULONG n = ULONG(ctx_->extradata_size);
    if (!data) {
      *size = n;
      return S_OK;
    }
    if (*size < n) return E_INVALIDARG;
    if (n) std::memcpy(data, ctx_->extradata, n);
    *size = n;
    return S_OK;
  }

  // IMediaObject
  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* pmt) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!input_) return DMO_E_TYPE_NOT_SET;
    static const GUID* const kOut[] = {&MEDIASUBTYPE_WMV2, &MEDIASUBTYPE_WMV1};
    if (index >= 2) return DMO_E_NO_MORE_ITEMS;
    if (!pmt) return S_OK;
    HRESULT hr = MoInitMediaType(pmt, sizeof(VIDEOINFOHEADER));
    if (FAILED(hr)) return hr;
    pmt->majortype = MEDIATYPE_Video;
    pmt->subtype = *kOut[index];
    pmt->bTemporalCompression = TRUE;
    pmt->formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih = inputVih_;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = kOut[index]->Data1;
    vih.bmiHeader.biSizeImage = 0;
    std::memcpy(pmt->pbFormat, &vih, sizeof vih);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      input_ = nullptr;
      CloseCodec();
      return S_OK;
    }
    if (!pmt) return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Video || pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat ||
        pmt->cbFormat < sizeof(VIDEOINFOHEADER))
      return DMO_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, pmt->pbFormat, sizeof vih);
    const InputForm* form = nullptr;
    for (const InputForm& f : kInputs)
      if (f.subtype == pmt->subtype && f.bits == vih.bmiHeader.biBitCount) form = &f;
    LONG w = vih.bmiHeader.biWidth, h = vih.bmiHeader.biHeight;
    // The codecs work on whole chroma samples: odd sizes cannot be coded.
    if (!form || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || (w & 1) || (h & 1))
      return DMO_E_TYPE_NOT_ACCEPTED;
    // An 8-bit picture's colours: the table behind the bitmap header (its
    // biClrUsed entries, 256 when 0), or the default one when the format
    // holds none. A table that says more entries than there are is refused.
    uint32_t palette[256];
    if (form->fmt == AV_PIX_FMT_PAL8) {
      DefaultPalette(palette);
      DWORD entries = vih.bmiHeader.biClrUsed ? vih.bmiHeader.biClrUsed : 256;
      size_t have = (pmt->cbFormat - sizeof(VIDEOINFOHEADER)) / sizeof(RGBQUAD);
      if (entries > 256 || (have && have < entries)) return DMO_E_TYPE_NOT_ACCEPTED;
      if (have) {
        const BYTE* q = pmt->pbFormat + sizeof(VIDEOINFOHEADER);
        for (DWORD i = 0; i < entries; ++i, q += 4)
          palette[i] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      }
    }
    if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    CloseCodec();
    if (form->fmt == AV_PIX_FMT_PAL8) std::memcpy(palette_, palette, sizeof palette_);
    input_ = form;
    inputVih_ = vih;
    width_ = w;
    height_ = h;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      CloseCodec();
      return S_OK;
    }
    if (!pmt) return E_POINTER;
    HRESULT hr = CheckOutput(pmt);
    if (FAILED(hr) || (flags & DMO_SET_TYPEF_TEST_ONLY)) return hr;
    if (ctx_ && subtype_ == pmt->subtype) {
      outputSet_ = true;
      return S_OK;
    }
    hr = OpenCodec(pmt->subtype);
    if (SUCCEEDED(hr)) outputSet_ = true;
    return hr;
  }

  HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!input_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = inputSize(*input_, width_, height_);
    if (lookahead) *lookahead = 0;
    if (align) *align = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = DWORD((width_ + 15) & ~15) * DWORD((height_ + 15) & ~15) * 3;
    if (align) *align = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Discontinuity(DWORD stream) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    *flags = (outputSet_ && !pending_) ? DMO_INPUT_STATUSF_ACCEPT_DATA : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD, REFERENCE_TIME,
                                         REFERENCE_TIME) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    if (pending_) return DMO_E_NOTACCEPTING;
    if (!buffer) return E_POINTER;
    BYTE* data = nullptr;
    DWORD len = 0;
    if (FAILED(buffer->GetBufferAndLength(&data, &len)) || !data) return E_INVALIDARG;
    if (len < inputSize(*input_, width_, height_)) return E_INVALIDARG;  // never read past a short picture
    bool forceKey = false;
    INSSBuffer3* props = nullptr;
    if (SUCCEEDED(buffer->QueryInterface(IID_INSSBuffer3, reinterpret_cast<void**>(&props))) && props) {
      DWORD flag = 0, size = sizeof flag;
      GUID clean = WM_SampleExtensionGUID_OutputCleanPoint;
      if (SUCCEEDED(props->GetProperty(clean, &flag, &size)) && size == sizeof flag && flag) forceKey = true;
      props->Release();
    }
    if (!ConvertIn(data)) return E_FAIL;
    frame_->pts = pts_++;
    frame_->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx_, frame_) < 0) return E_FAIL;
    int rc = avcodec_receive_packet(ctx_, packet_);
    if (rc == AVERROR(EAGAIN)) return S_OK;
    if (rc < 0) return E_FAIL;
    pending_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, DMO_OUTPUT_DATA_BUFFER* out, DWORD* status) override {
    if (status) *status = 0;
    if (count != 1 || !out) return E_INVALIDARG;
    out[0].dwStatus = 0;
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    if (!pending_) return S_FALSE;
    IMediaBuffer* buf = out[0].pBuffer;
    BYTE* dst = nullptr;
    DWORD len = 0, max = 0;
    if (!buf || FAILED(buf->GetBufferAndLength(&dst, &len)) || FAILED(buf->GetMaxLength(&max)) || !dst)
      return E_INVALIDARG;
    pending_ = false;
    DWORD n = DWORD(packet_->size);
    bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    if (n > max) {
      av_packet_unref(packet_);
      return E_INVALIDARG;
    }
    std::memcpy(dst, packet_->data, n);
    av_packet_unref(packet_);
    buf->SetLength(n);
    out[0].dwStatus = key ? DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT : 0;
    return S_OK;
  }

 private:
  LONG* IntField(LPCOLESTR name) {
    struct Field {
      const char* name;
      LONG WmvEncoderObject::*member;
    };
    static const Field kFields[] = {
        {"_PASSESUSED", &WmvEncoderObject::passes_}, {"_RAVG", &WmvEncoderObject::bitrate_},
        {"_VBRQUALITY", &WmvEncoderObject::quality_}, {"_VIDEOWINDOW", &WmvEncoderObject::window_},
        {"_COMPLEXITYEX", &WmvEncoderObject::complexity_}, {"_KEYDIST", &WmvEncoderObject::keyDist_},
        {"_CRISP", &WmvEncoderObject::crisp_}, {"_RMAX", &WmvEncoderObject::peak_},
        {"_BMAX", &WmvEncoderObject::peakWindow_},
    };
    for (const Field& f : kFields)
      if (sameName(name, f.name)) return &(this->*f.member);
    return nullptr;
  }

  HRESULT CheckOutput(const DMO_MEDIA_TYPE* pmt) const {
    if (!input_) return DMO_E_TYPE_NOT_SET;
    if (pmt->majortype != MEDIATYPE_Video || pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat ||
        pmt->cbFormat < sizeof(VIDEOINFOHEADER))
      return DMO_E_TYPE_NOT_ACCEPTED;
    if (pmt->subtype != MEDIASUBTYPE_WMV1 && pmt->subtype != MEDIASUBTYPE_WMV2) return DMO_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, pmt->pbFormat, sizeof vih);
    if (vih.bmiHeader.biWidth != width_ || vih.bmiHeader.biHeight != height_) return DMO_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT OpenCodec(const GUID& subtype) {
    CloseCodec();
    const AVCodec* codec = avcodec_find_encoder_by_name(subtype == MEDIASUBTYPE_WMV2 ? "wmv2" : "wmv1");
    if (!codec) return DMO_E_TYPE_NOT_ACCEPTED;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) {
      CloseCodec();
      return E_OUTOFMEMORY;
    }
    // Frame rate from the input type; 15 fps when it gives none.
    REFERENCE_TIME per = inputVih_.AvgTimePerFrame > 0 ? inputVih_.AvgTimePerFrame : 666667;
    int num = 0, den = 0;
    av_reduce(&num, &den, per, 10000000, 65535);
    if (num <= 0 || den <= 0) num = 1, den = 15;
    ctx_->time_base = AVRational{num, den};
    ctx_->framerate = AVRational{den, num};
    ctx_->width = width_;
    ctx_->height = height_;
    ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx_->thread_count = 1;
    double fps = double(den) / num;
    int gop = int(double(keyDist_) * fps / 1000.0);
    ctx_->gop_size = gop > 0 ? gop : 1;
    ctx_->max_b_frames = 0;
    if (vbr_) {
      // Quality 100 is the finest quantiser, 0 the coarsest.
      int q = 31 - (quality_ * 29 + 50) / 100;
      ctx_->flags |= AV_CODEC_FLAG_QSCALE;
      ctx_->global_quality = FF_QP2LAMBDA * q;
    } else {
      ctx_->bit_rate = bitrate_ > 0 ? bitrate_ : 300000;
      ctx_->bit_rate_tolerance = int(ctx_->bit_rate);
      ctx_->rc_max_rate = ctx_->bit_rate * 2;
      LONG window = window_ > 0 ? window_ : 5000;
      ctx_->rc_buffer_size = int(std::min<int64_t>(int64_t(ctx_->bit_rate) * window / 1000, INT32_MAX / 2));
    }
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
      CloseCodec();
      return DMO_E_TYPE_NOT_ACCEPTED;
    }
    MakePicturePool();
    if (!pool_) {
      CloseCodec();
      return E_OUTOFMEMORY;
    }
    subtype_ = subtype;
    pts_ = 0;
    return S_OK;
  }

  // Each picture goes into a buffer of a pool of our own, its planes laid
  // out as the codec lays out its own pictures (rows as long as those of a
  // picture with the codec's 16-pixel edges), so that the codec takes the
  // picture as it is instead of copying it into a zeroed buffer of its own.
  // The buffer comes back to the pool when the codec lets go of it.
  void MakePicturePool() {
    constexpr int kEdges = 2 * 16;
    AVFrame* probe = av_frame_alloc();
    int lines[3] = {(width_ + 63) & ~63, ((width_ / 2) + 63) & ~63, ((width_ / 2) + 63) & ~63};
    if (probe) {
      probe->format = AV_PIX_FMT_YUV420P;
      probe->width = width_ + kEdges;
      probe->height = height_ + kEdges;
      if (avcodec_default_get_buffer2(ctx_, probe, 0) >= 0)
        for (int i = 0; i < 3; ++i) lines[i] = probe->linesize[i];
      av_frame_free(&probe);
    }
    auto up = [](size_t n) { return (n + 63) & ~size_t(63); };
    const size_t rows = size_t(height_) + kEdges, half = (rows + 1) / 2;
    for (int i = 0; i < 3; ++i) lines_[i] = lines[i];
    offsets_[0] = 0;
    offsets_[1] = up(size_t(lines[0]) * rows);
    offsets_[2] = offsets_[1] + up(size_t(lines[1]) * half);
    // Zeroed once when the pool grows, so padding is never read unset.
    pool_ = av_buffer_pool_init(offsets_[2] + up(size_t(lines[2]) * half) + 64, av_buffer_allocz);
  }

  bool NextPicture() {
    av_frame_unref(frame_);
    AVBufferRef* b = pool_ ? av_buffer_pool_get(pool_) : nullptr;
    if (!b) return false;
    frame_->buf[0] = b;
    for (int i = 0; i < 3; ++i) {
      frame_->data[i] = b->data + offsets_[i];
      frame_->linesize[i] = lines_[i];
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width_;
    frame_->height = height_;
    return true;
  }

  bool ConvertIn(const BYTE* src) {
    if (!NextPicture()) return false;
    const InputForm& f = *input_;
    sws_ = sws_getCachedContext(sws_, width_, height_, f.fmt, width_, height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
    if (!sws_) return false;
    const uint8_t* planes[4] = {src, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    int w = width_, h = height_;
    if (f.rgb) {
      int stride = int(rowBytes(w, f.bits));
      planes[0] = src + size_t(h - 1) * stride;  // bottom row first
      strides[0] = -stride;
      if (f.fmt == AV_PIX_FMT_PAL8) planes[1] = reinterpret_cast<const uint8_t*>(palette_);
    } else if (f.fmt == AV_PIX_FMT_YUV420P || f.fmt == AV_PIX_FMT_YUV410P) {
      int div = f.fmt == AV_PIX_FMT_YUV420P ? 2 : 4;
      int cw = (w + div - 1) / div, ch = (h + div - 1) / div;
      const uint8_t* second = src + size_t(w) * h;
      const uint8_t* third = second + size_t(cw) * ch;
      planes[1] = f.swapChroma ? third : second;
      planes[2] = f.swapChroma ? second : third;
      strides[0] = w;
      strides[1] = strides[2] = cw;
    } else {
      strides[0] = w * 2;
    }
    // A packed picture in the caller's buffer has no padding behind it.
    if (!planes[1]) return VelSwsScalePacked(sws_, planes[0], strides[0], h, frame_->data, frame_->linesize) == h;
    return sws_scale(sws_, planes, strides, 0, h, frame_->data, frame_->linesize) == h;
  }

  void CloseCodec() {
    if (ctx_) avcodec_free_context(&ctx_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
    av_buffer_pool_uninit(&pool_);  // buffers still out are freed when let go
    sws_freeContext(sws_);
    sws_ = nullptr;
    outputSet_ = false;
    pending_ = false;
  }

  std::atomic<ULONG> refs_{1};
  const InputForm* input_ = nullptr;
  VIDEOINFOHEADER inputVih_{};
  uint32_t palette_[256] = {};  // 8-bit input only
  LONG width_ = 0, height_ = 0;
  GUID subtype_{};
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  AVBufferPool* pool_ = nullptr;  // pictures handed to the codec
  int lines_[3] = {};
  size_t offsets_[3] = {};
  bool outputSet_ = false;
  bool pending_ = false;
  int64_t pts_ = 0;
  // Property bag settings.
  bool vbr_ = false;
  LONG passes_ = 1, bitrate_ = 300000, quality_ = 80, window_ = 5000, complexity_ = 0, keyDist_ = 8000, crisp_ = 0,
       peak_ = 0, peakWindow_ = 0;
};

}  // namespace

HRESULT wmv_encoder_create(REFIID riid, void** ppv) {
  auto* obj = new (std::nothrow) WmvEncoderObject;
  if (!obj) return E_OUTOFMEMORY;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}
