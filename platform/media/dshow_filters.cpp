// The filters the capture strategies add: the DV decoder (libavcodec's DV
// decoder, four display resolutions, RGB24 out), the AVI decompressor (the
// card's uncompressed frames passed through), the overlay mixer and the
// video renderer (they take the video-port stream and show nothing).
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include "velsws.h"

#include "dshow_dv.h"
#include "dshow_internal.h"

namespace velmora::dshow {

// ---- DV coding -------------------------------------------------------------

DvCodec::DvCodec(bool encoder) : encoder_(encoder) {}

DvCodec::~DvCodec() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&pkt_);
  sws_freeContext(sws_);
}

bool DvCodec::Open(int w, int h) {
  if (ctx_ && w == w_ && h == h_) return true;
  avcodec_free_context(&ctx_);
  const AVCodec* codec = encoder_ ? avcodec_find_encoder(AV_CODEC_ID_DVVIDEO) : avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
  if (!codec) return false;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_) return false;
  ctx_->thread_count = 1;
  if (encoder_) {
    ctx_->width = w;
    ctx_->height = h;
    ctx_->pix_fmt = h == 576 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    ctx_->time_base = h == 576 ? AVRational{1, 25} : AVRational{1001, 30000};
  }
  if (avcodec_open2(ctx_, codec, nullptr) < 0) {
    avcodec_free_context(&ctx_);
    return false;
  }
  if (!frame_) frame_ = av_frame_alloc();
  if (!pkt_) pkt_ = av_packet_alloc();
  w_ = w;
  h_ = h;
  return frame_ && pkt_;
}

bool DvCodec::Encode(const BYTE* bgr, int w, int h, std::vector<BYTE>& out) {
  if (!encoder_ || !Open(w, h)) return false;
  av_frame_unref(frame_);
  frame_->format = ctx_->pix_fmt;
  frame_->width = w;
  frame_->height = h;
  if (av_frame_get_buffer(frame_, 0) < 0) return false;
  sws_ = sws_getCachedContext(sws_, w, h, AV_PIX_FMT_BGR24, w, h, ctx_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  VelSwsScalePacked(sws_, bgr, w * 3, h, frame_->data, frame_->linesize);
  frame_->pts = pts_++;
  if (avcodec_send_frame(ctx_, frame_) < 0) return false;
  if (avcodec_receive_packet(ctx_, pkt_) < 0) return false;
  out.assign(pkt_->data, pkt_->data + pkt_->size);
  av_packet_unref(pkt_);
  return true;
}

bool DvCodec::Decode(const BYTE* data, size_t len, int outW, int outH, std::vector<BYTE>& rgb) {
  if (encoder_ || !data || len == 0) return false;
  if (!ctx_ && !Open(0, 0)) return false;
  if (av_new_packet(pkt_, int(len)) < 0) return false;
  std::memcpy(pkt_->data, data, len);
  int sent = avcodec_send_packet(ctx_, pkt_);
  av_packet_unref(pkt_);
  if (sent < 0) return false;
  if (avcodec_receive_frame(ctx_, frame_) < 0) return false;
  bool ok = false;
  sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, AVPixelFormat(frame_->format), outW, outH,
                              AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr);
  if (sws_) {
    // Scaled top-down, then stored with RGB rows bottom-up.
    DWORD stride = ImageBytes(BI_RGB, 24, outW, 1);
    top_.assign(size_t(stride) * size_t(outH), 0);
    uint8_t* dst[4] = {top_.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(stride), 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
    rgb.resize(top_.size());
    for (int y = 0; y < outH; y++)
      std::memcpy(&rgb[size_t(outH - 1 - y) * stride], &top_[size_t(y) * stride], stride);
    ok = true;
  }
  av_frame_unref(frame_);
  return ok;
}

SIZE DvDisplaySize(int resolution, LONG fullHeight) {
  bool pal = fullHeight >= 576;
  switch (resolution) {
    case DVRESOLUTION_HALF: return {360, pal ? 288 : 240};
    case DVRESOLUTION_QUARTER: return {180, pal ? 144 : 120};
    case DVRESOLUTION_DC: return {88, pal ? 72 : 60};
    default: return {720, pal ? 576 : 480};
  }
}

namespace {

bool IsDvType(const MediaType& mt) {
  return (mt.sub == MEDIASUBTYPE_dvsd || mt.sub == MEDIASUBTYPE_DVSD) && mt.Vih();
}

class DvDecoder : public FilterWith<IIPDVDec, IID_IIPDVDec> {
 public:
  DvDecoder() : FilterWith(CLSID_DVVideoCodec), codec_(false) {
    in_ = AddPin(PINDIR_INPUT, "Input");
    out_ = AddPin(PINDIR_OUTPUT, "Output");
  }
  HRESULT STDMETHODCALLTYPE get_IPDisplay(int* v) override {
    if (!v) return E_POINTER;
    *v = resolution_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IPDisplay(int v) override {
    if (v < DVRESOLUTION_FULL || v > DVRESOLUTION_DC) return E_INVALIDARG;
    if (out_->peer()) return VFW_E_ALREADY_CONNECTED;
    resolution_ = v;
    return S_OK;
  }

  std::vector<MediaType> TypesOf(Pin* p) override {
    if (p != out_ || !in_->peer()) return {};
    SIZE s = DvDisplaySize(resolution_, in_->type().Vih()->bmiHeader.biHeight);
    return {MediaType::Video(BI_RGB, 24, s.cx, s.cy, in_->type().Vih()->AvgTimePerFrame)};
  }
  bool Accepts(Pin* p, const MediaType& mt) override { return p == in_ && IsDvType(mt); }
  bool CanOffer(Pin* p, const MediaType& mt) override {
    if (p != out_ || !in_->peer()) return false;
    std::vector<MediaType> t = TypesOf(p);
    return mt.Vih() && t.front().block == mt.block;
  }
  void Receive(Pin*, const BYTE* data, LONG len, REFERENCE_TIME t) override {
    if (!out_->peer() || len <= 0) return;
    const BITMAPINFOHEADER& b = out_->type().Vih()->bmiHeader;
    // A frame the decoder cannot read is dropped.
    if (!codec_.Decode(data, size_t(len), b.biWidth, b.biHeight, rgb_)) return;
    out_->Deliver(rgb_.data(), LONG(rgb_.size()), t);
  }

 private:
  Pin* in_;
  Pin* out_;
  int resolution_ = DVRESOLUTION_HALF;
  DvCodec codec_;
  std::vector<BYTE> rgb_;
};

// Passes uncompressed video through unchanged.
class AviDecoder : public Filter {
 public:
  AviDecoder() : Filter(CLSID_AVIDec) {
    in_ = AddPin(PINDIR_INPUT, "XForm In");
    out_ = AddPin(PINDIR_OUTPUT, "XForm Out");
  }
  std::vector<MediaType> TypesOf(Pin* p) override {
    if (p == out_ && in_->peer()) return {in_->type()};
    return {};
  }
  bool Accepts(Pin* p, const MediaType& mt) override {
    const VIDEOINFOHEADER* v = mt.Vih();
    return p == in_ && v && ImageBytes(v->bmiHeader.biCompression, v->bmiHeader.biBitCount, v->bmiHeader.biWidth,
                                       v->bmiHeader.biHeight) != 0;
  }
  bool CanOffer(Pin* p, const MediaType& mt) override { return p == out_ && in_->peer() && mt.block == in_->type().block; }
  void Receive(Pin*, const BYTE* data, LONG len, REFERENCE_TIME t) override { out_->Deliver(data, len, t); }

 private:
  Pin* in_;
  Pin* out_;
};

class OverlayMixer : public Filter {
 public:
  OverlayMixer() : Filter(CLSID_OverlayMixer) {
    in_ = AddPin(PINDIR_INPUT, "Input0");
    out_ = AddPin(PINDIR_OUTPUT, "Output");
  }
  std::vector<MediaType> TypesOf(Pin* p) override {
    if (p != out_) return {};
    MediaType mt;
    mt.major = MEDIATYPE_Video;
    mt.sub = GUID{};
    mt.format = FORMAT_None;
    return {mt};
  }
  bool CanOffer(Pin* p, const MediaType&) override { return p == out_ && in_->peer(); }

 private:
  Pin* in_;
  Pin* out_;
};

class VideoRenderer : public Filter {
 public:
  VideoRenderer() : Filter(CLSID_VideoRenderer) { AddPin(PINDIR_INPUT, "Input"); }
};

template <class T>
HRESULT Create(REFIID riid, void** ppv) {
  auto* f = new T();
  HRESULT hr = static_cast<IBaseFilter*>(f)->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

}  // namespace

HRESULT CreateDvDecoder(REFIID riid, void** ppv) { return Create<DvDecoder>(riid, ppv); }
HRESULT CreateAviDecoder(REFIID riid, void** ppv) { return Create<AviDecoder>(riid, ppv); }
HRESULT CreateOverlayMixer(REFIID riid, void** ppv) { return Create<OverlayMixer>(riid, ppv); }
HRESULT CreateVideoRenderer(REFIID riid, void** ppv) { return Create<VideoRenderer>(riid, ppv); }

}  // namespace velmora::dshow
