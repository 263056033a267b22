// The WMV decoder media object: WMV1, WMV2 and WMV3 through libavcodec's
// decoders of those names, picked by the format's FourCC (biCompression)
// whatever the subtype says, since callers describe every stream as WMV3.
// The input type's private data (behind its VIDEOINFOHEADER) is the
// decoder's extradata; pictures are converted by libswscale into the chosen
// output type, RGB bottom row first. One thread, no frame threads: each
// input sample gives its picture, collected by the next ProcessOutput.
// Not implemented: time stamps, more than one stream, VC-1 ("WVC1").
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "dmo.h"
#include "one_interface.h"
#include "wmcodecdsp.h"

namespace {

constexpr LONG kMaxSide = 4096;
constexpr DWORD kMaxPrivateData = 1024;

struct OutputForm {
  GUID subtype;
  DWORD compression;
  WORD bits;
  AVPixelFormat fmt;
};

// Output types in the order they are offered.
const OutputForm kOutputs[] = {
    {MEDIASUBTYPE_IYUV, AmFourCC('I', 'Y', 'U', 'V'), 12, AV_PIX_FMT_YUV420P},
    {MEDIASUBTYPE_I420, AmFourCC('I', '4', '2', '0'), 12, AV_PIX_FMT_YUV420P},
    {MEDIASUBTYPE_YV12, AmFourCC('Y', 'V', '1', '2'), 12, AV_PIX_FMT_YUV420P},
    {MEDIASUBTYPE_YUY2, AmFourCC('Y', 'U', 'Y', '2'), 16, AV_PIX_FMT_YUYV422},
    {MEDIASUBTYPE_YUYV, AmFourCC('Y', 'U', 'Y', 'V'), 16, AV_PIX_FMT_YUYV422},
    {MEDIASUBTYPE_UYVY, AmFourCC('U', 'Y', 'V', 'Y'), 16, AV_PIX_FMT_UYVY422},
    {MEDIASUBTYPE_RGB565, BI_BITFIELDS, 16, AV_PIX_FMT_RGB565LE},
    {MEDIASUBTYPE_RGB24, BI_RGB, 24, AV_PIX_FMT_BGR24},
    {MEDIASUBTYPE_RGB32, BI_RGB, 32, AV_PIX_FMT_BGR0},
};

DWORD imageSize(const OutputForm& f, LONG w, LONG h) {
  if (f.compression == BI_RGB || f.compression == BI_BITFIELDS) return ((DWORD(w) * f.bits + 31) & ~31u) / 8 * DWORD(h);
  return DWORD(w) * DWORD(h) * f.bits / 8;
}

class WmvDecoderObject : public velmora::media::OneInterfaceObject<IMediaObject, IID_IMediaObject> {
 public:
  WmvDecoderObject() = default;
  ~WmvDecoderObject() override { Close(); }

  HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      Close();
      return S_OK;
    }
    if (!pmt) return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Video ||
        (pmt->subtype != MEDIASUBTYPE_WMV3 && pmt->subtype != MEDIASUBTYPE_WMV2 &&
         pmt->subtype != MEDIASUBTYPE_WMV1) ||
        pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER) ||
        pmt->cbFormat - sizeof(VIDEOINFOHEADER) > kMaxPrivateData)
      return DMO_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, pmt->pbFormat, sizeof vih);
    LONG w = vih.bmiHeader.biWidth, h = vih.bmiHeader.biHeight;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return DMO_E_TYPE_NOT_ACCEPTED;
    const char* name = nullptr;
    DWORD fourcc = vih.bmiHeader.biCompression;
    if (fourcc == AmFourCC('W', 'M', 'V', '1'))
      name = "wmv1";
    else if (fourcc == AmFourCC('W', 'M', 'V', '2'))
      name = "wmv2";
    else if (fourcc == AmFourCC('W', 'M', 'V', '3'))
      name = "wmv3";
    else
      return DMO_E_TYPE_NOT_ACCEPTED;
    if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;

    Close();
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    if (!codec) return DMO_E_TYPE_NOT_ACCEPTED;
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) return E_OUTOFMEMORY;
    DWORD extra = pmt->cbFormat - sizeof(VIDEOINFOHEADER);
    if (extra) {
      ctx_->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx_->extradata) {
        Close();
        return E_OUTOFMEMORY;
      }
      std::memcpy(ctx_->extradata, pmt->pbFormat + sizeof(VIDEOINFOHEADER), extra);
      ctx_->extradata_size = int(extra);
    }
    ctx_->width = w;
    ctx_->height = h;
    ctx_->codec_tag = fourcc;
    ctx_->thread_count = 1;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
      Close();
      return DMO_E_TYPE_NOT_ACCEPTED;
    }
    frame_ = av_frame_alloc();
    if (!frame_) {
      Close();
      return E_OUTOFMEMORY;
    }
    width_ = w;
    height_ = h;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* pmt) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    if (index >= sizeof kOutputs / sizeof kOutputs[0]) return DMO_E_NO_MORE_ITEMS;
    if (!pmt) return S_OK;
    const OutputForm& f = kOutputs[index];
    DWORD extra = f.compression == BI_BITFIELDS ? 3 * sizeof(DWORD) : 0;
    HRESULT hr = MoInitMediaType(pmt, sizeof(VIDEOINFOHEADER) + extra);
    if (FAILED(hr)) return hr;
    pmt->majortype = MEDIATYPE_Video;
    pmt->subtype = f.subtype;
    pmt->bFixedSizeSamples = TRUE;
    pmt->lSampleSize = imageSize(f, width_, height_);
    pmt->formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih{};
    vih.rcSource = vih.rcTarget = RECT{0, 0, width_, height_};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width_;
    vih.bmiHeader.biHeight = height_;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = f.bits;
    vih.bmiHeader.biCompression = f.compression;
    vih.bmiHeader.biSizeImage = pmt->lSampleSize;
    std::memcpy(pmt->pbFormat, &vih, sizeof vih);
    if (extra) {
      const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(pmt->pbFormat + sizeof vih, masks, sizeof masks);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      output_ = nullptr;
      return S_OK;
    }
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    if (!pmt || !pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER) || pmt->formattype != FORMAT_VideoInfo)
      return DMO_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, pmt->pbFormat, sizeof vih);
    for (const OutputForm& f : kOutputs) {
      if (f.subtype == pmt->subtype && f.compression == vih.bmiHeader.biCompression &&
          f.bits == vih.bmiHeader.biBitCount && vih.bmiHeader.biWidth == width_ &&
          vih.bmiHeader.biHeight == height_) {
        if (!(flags & DMO_SET_TYPEF_TEST_ONLY)) output_ = &f;
        return S_OK;
      }
    }
    return DMO_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = 0;
    if (lookahead) *lookahead = 0;
    if (align) *align = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!output_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = imageSize(*output_, width_, height_);
    if (align) *align = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Discontinuity(DWORD stream) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (ctx_) avcodec_flush_buffers(ctx_);
    pending_ = false;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    *flags = (ctx_ && output_ && !pending_) ? DMO_INPUT_STATUSF_ACCEPT_DATA : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME,
                                         REFERENCE_TIME) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!ctx_ || !output_) return DMO_E_TYPE_NOT_SET;
    if (pending_) return DMO_E_NOTACCEPTING;
    if (!buffer) return E_POINTER;
    BYTE* data = nullptr;
    DWORD len = 0;
    if (FAILED(buffer->GetBufferAndLength(&data, &len)) || !data || len == 0) return E_INVALIDARG;
    packet_.assign(data, data + len);
    packet_.resize(len + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return E_OUTOFMEMORY;
    pkt->data = packet_.data();
    pkt->size = int(len);
    if (flags & DMO_INPUT_DATA_BUFFERF_SYNCPOINT) pkt->flags |= AV_PKT_FLAG_KEY;
    int rc = avcodec_send_packet(ctx_, pkt);
    av_packet_free(&pkt);
    if (rc < 0) return E_FAIL;
    rc = avcodec_receive_frame(ctx_, frame_);
    if (rc == AVERROR(EAGAIN)) return S_OK;  // no picture from this sample
    if (rc < 0) return E_FAIL;
    // A picture of another size than the input type's is not delivered.
    if (frame_->width != width_ || frame_->height != height_) {
      av_frame_unref(frame_);
      return E_FAIL;
    }
    pending_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, DMO_OUTPUT_DATA_BUFFER* out, DWORD* status) override {
    if (status) *status = 0;
    if (count != 1 || !out) return E_INVALIDARG;
    out[0].dwStatus = 0;
    if (!output_) return DMO_E_TYPE_NOT_SET;
    if (!pending_) return S_FALSE;
    pending_ = false;
    IMediaBuffer* buf = out[0].pBuffer;
    BYTE* dst = nullptr;
    DWORD len = 0, max = 0;
    DWORD need = imageSize(*output_, width_, height_);
    if (!buf || FAILED(buf->GetBufferAndLength(&dst, &len)) || FAILED(buf->GetMaxLength(&max)) || !dst || max < need) {
      av_frame_unref(frame_);
      return E_INVALIDARG;
    }
    bool ok = Convert(dst);
    bool key = frame_->key_frame != 0;
    av_frame_unref(frame_);
    if (!ok) return E_FAIL;
    buf->SetLength(need);
    out[0].dwStatus = key ? DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT : 0;
    return S_OK;
  }

 private:
  bool Convert(BYTE* dst) {
    const OutputForm& f = *output_;
    sws_ = sws_getCachedContext(sws_, width_, height_, AVPixelFormat(frame_->format), width_, height_, f.fmt,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    int w = width_, h = height_;
    if (f.compression == BI_RGB || f.compression == BI_BITFIELDS) {
      int stride = int(((DWORD(w) * f.bits + 31) & ~31u) / 8);
      planes[0] = dst + size_t(h - 1) * stride;  // bottom row first
      strides[0] = -stride;
    } else if (f.fmt == AV_PIX_FMT_YUV420P) {
      uint8_t* second = dst + size_t(w) * h;
      uint8_t* third = second + size_t(w / 2) * (h / 2);
      bool yv12 = f.subtype == MEDIASUBTYPE_YV12;
      planes[1] = yv12 ? third : second;
      planes[2] = yv12 ? second : third;
      strides[0] = w;
      strides[1] = strides[2] = w / 2;
    } else {
      strides[0] = w * 2;
    }
    return sws_scale(sws_, frame_->data, frame_->linesize, 0, h, planes, strides) == h;
  }

  void Close() {
    if (ctx_) avcodec_free_context(&ctx_);
    if (frame_) av_frame_free(&frame_);
    sws_freeContext(sws_);
    sws_ = nullptr;
    output_ = nullptr;
    pending_ = false;
  }

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  const OutputForm* output_ = nullptr;
  LONG width_ = 0, height_ = 0;
  bool pending_ = false;
  std::vector<uint8_t> packet_;
};

}  // namespace

HRESULT wmv_decoder_create(REFIID riid, void** ppv) {
  auto* obj = new (std::nothrow) WmvDecoderObject;
  if (!obj) return E_OUTOFMEMORY;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}
