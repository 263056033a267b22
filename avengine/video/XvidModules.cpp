// MPEG-4 modules over xvidcore, in process. Encoder (the built-in one): a
// fixed quantiser for variable bit rate, the single-pass rate plugin for
// constant bit rate, a key frame whenever frame_number is 0 (and at the
// latest after key_interval frames). Decoder (the libavcodec module hands
// it the stream when deblocking is asked): decodes into its own planes at
// the context's size; a stream of another size fails. Input converters use
// libswscale, output converters xvidcore's own (planar input only), but
// for 32 bits: YuvToBgra.h, the same bytes at about half the cost.
#include "XvidModules.h"

#include <xvid.h>

extern "C" {
#include <libswscale/swscale.h>
}
#include "velsws.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "YuvToBgra.h"

namespace {

constexpr int kInputPadding = 16;  // the bitstream reader looks a few bytes ahead

struct EncoderState {
  void* xvid = nullptr;
  std::vector<uint8_t> out;  // worst-case coded frame; copied to ctx->out when it fits
};

struct DecoderState {
  void* xvid = nullptr;
  int pp_flags = 0;
  bool size_ok = true;  // the stream's last VOL header has the context's size
  std::vector<uint8_t> planes;
  std::vector<uint8_t> input;
};

EncoderState* enc_state(VIDEO_ENC_CONTEXT* ctx) { return static_cast<EncoderState*>(ctx->handle); }
DecoderState* dec_state(VIDEO_DEC_CONTEXT* ctx) { return static_cast<DecoderState*>(ctx->handle); }

// ---- input converters (libswscale), one cached context per thread and format

struct SwsCache {
  AVPixelFormat fmt = AV_PIX_FMT_NONE;
  int width = 0, height = 0;
  SwsContext* sws = nullptr;
  ~SwsCache() { sws_freeContext(sws); }
};

template <AVPixelFormat Fmt, int Bytes, bool DibRows>
void convert_to_planes(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height) {
  thread_local SwsCache cache;
  if (!cache.sws || cache.width != width || cache.height != height || cache.fmt != Fmt) {
    sws_freeContext(cache.sws);
    cache.sws = sws_getContext(width, height, Fmt, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                               nullptr);
    cache.fmt = Fmt;
    cache.width = width;
    cache.height = height;
    if (!cache.sws) return;
  }
  int stride = width * Bytes;
  if (DibRows) stride = (stride + 3) & ~3;
  uint8_t* dst[4] = {y, u, v, nullptr};
  int dstStrides[4] = {width, width / 2, width / 2, 0};
  VelSwsScalePacked(cache.sws, src, stride, height, dst, dstStrides);  // the caller's frame has no padding
}

// ---- output converters (xvidcore)

int xvid_csp(int code) {
  switch (code) {
    case VIDEO_CSP_I420: return XVID_CSP_I420;
    case VIDEO_CSP_YV12: return XVID_CSP_YV12;
    case VIDEO_CSP_YUY2: return XVID_CSP_YUY2;
    case VIDEO_CSP_YVYU: return XVID_CSP_YVYU;
    case VIDEO_CSP_UYVY: return XVID_CSP_UYVY;
    case VIDEO_CSP_RGB32: return XVID_CSP_BGRA;
    case VIDEO_CSP_RGB24: return XVID_CSP_BGR;
    case VIDEO_CSP_RGB565: return XVID_CSP_RGB565;
    case VIDEO_CSP_RGB555: return XVID_CSP_RGB555;
    default: return 0;
  }
}

// Bytes per stride unit of the output's first plane.
constexpr int stride_unit(int code) {
  return (code == VIDEO_CSP_YUY2 || code == VIDEO_CSP_YVYU || code == VIDEO_CSP_UYVY) ? 2 : 1;
}

template <int Code>
void convert_from_planes(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* dst,
                         int width, int height, int dst_stride) {
  if (Code == VIDEO_CSP_RGB32) {
    // Our own row converter: xvidcore's arithmetic in wider registers, read
    // from the planes where they are (a negative stride starts at the last row).
    YuvToBgraNearest(y, y_stride, u, v, uv_stride, width, height, false, dst, dst_stride, width, height);
    return;
  }
  int bytes = (dst_stride < 0 ? -dst_stride : dst_stride) * stride_unit(Code);
  int csp = xvid_csp(Code);
  if (dst_stride < 0) {
    dst -= ptrdiff_t(height - 1) * bytes;  // dst pointed at the last row
    csp |= XVID_CSP_VFLIP;
  }
  // xvidcore's converter reads one contiguous picture in YV12 order (Y, V, U;
  // chroma stride half the luma stride); other layouts are copied into one.
  const uint8_t* src = y;
  size_t lumaSize = size_t(y_stride) * height, chromaSize = size_t(y_stride / 2) * (height / 2);
  if (uv_stride != y_stride / 2 || v != y + lumaSize || u != v + chromaSize) {
    thread_local std::vector<uint8_t> packed;
    packed.resize(size_t(width) * height * 3 / 2);
    uint8_t* py = packed.data();
    uint8_t* pv = py + size_t(width) * height;
    uint8_t* pu = pv + size_t(width / 2) * (height / 2);
    for (int r = 0; r < height; ++r) std::memcpy(py + size_t(r) * width, y + size_t(r) * y_stride, width);
    for (int r = 0; r < height / 2; ++r) {
      std::memcpy(pv + size_t(r) * (width / 2), v + size_t(r) * uv_stride, width / 2);
      std::memcpy(pu + size_t(r) * (width / 2), u + size_t(r) * uv_stride, width / 2);
    }
    src = py;
    y_stride = width;
  }
  xvid_gbl_convert_t conv;
  std::memset(&conv, 0, sizeof conv);
  conv.version = XVID_VERSION;
  conv.input.csp = XVID_CSP_YV12;
  conv.input.plane[0] = const_cast<uint8_t*>(src);
  conv.input.stride[0] = y_stride;
  conv.output.csp = csp;
  conv.output.plane[0] = dst;
  conv.output.stride[0] = bytes;
  conv.width = width;
  conv.height = height;
  xvid_global(nullptr, XVID_GBL_CONVERT, &conv, nullptr);
}

}  // namespace

void xvid_modules_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
}

void xvid_module_frame_settings(int* vop_flags, int* motion) {
  *vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_HQACPRED;
  *motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 |
                  XVID_ME_HALFPELREFINE8 | XVID_ME_CHROMA_PVOP;
}

int xvid_video_enc_open(VIDEO_ENC_CONTEXT* ctx) {
  if (!ctx || ctx->handle || ctx->width == 0 || ctx->height == 0 || (ctx->width | ctx->height) & 1) return -1;
  xvid_modules_init();
  xvid_enc_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  create.width = ctx->width;
  create.height = ctx->height;
  create.fincr = 1;
  create.fbase = ctx->frame_rate ? ctx->frame_rate : 15;
  create.max_key_interval = ctx->key_interval ? ctx->key_interval : create.fbase;
  create.max_bframes = 0;
  for (int i = 0; i < 3; ++i) create.min_quant[i] = 1;  // lets the rate control spend the bit rate on easy pictures
  xvid_plugin_single_t single;
  std::memset(&single, 0, sizeof single);
  single.version = XVID_VERSION;
  single.bitrate = ctx->bit_rate > 0 ? ctx->bit_rate : 256000;
  xvid_enc_plugin_t plugin = {xvid_plugin_single, &single};
  if (!ctx->vbr) {
    create.plugins = &plugin;
    create.num_plugins = 1;
  }
  if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || !create.handle) return -1;
  auto* st = new EncoderState;
  st->xvid = create.handle;
  // Intra frames of a fine quantiser can exceed the raw picture; leave room.
  st->out.resize(size_t(ctx->width) * ctx->height * 4 + 65536);
  ctx->handle = st;
  return 0;
}

int xvid_video_enc_close(VIDEO_ENC_CONTEXT* ctx) {
  if (!ctx || !ctx->handle) return -1;
  EncoderState* st = enc_state(ctx);
  xvid_encore(st->xvid, XVID_ENC_DESTROY, nullptr, nullptr);
  delete st;
  ctx->handle = nullptr;
  return 0;
}

int xvid_video_enc_frame(VIDEO_ENC_CONTEXT* ctx) {
  if (!ctx || !ctx->handle || !ctx->y || !ctx->u || !ctx->v || !ctx->out) return -1;
  EncoderState* st = enc_state(ctx);
  ctx->length = 0;
  ctx->key_frame = 0;
  xvid_enc_frame_t frame;
  std::memset(&frame, 0, sizeof frame);
  frame.version = XVID_VERSION;
  frame.bitstream = st->out.data();
  frame.length = int(st->out.size());
  frame.input.csp = XVID_CSP_PLANAR;
  frame.input.plane[0] = ctx->y;
  frame.input.plane[1] = ctx->u;
  frame.input.plane[2] = ctx->v;
  frame.input.stride[0] = ctx->width;
  frame.input.stride[1] = ctx->width / 2;
  frame.input.stride[2] = ctx->width / 2;
  frame.type = ctx->frame_number == 0 ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
  frame.quant = ctx->vbr ? ctx->quantizer : 0;
  xvid_module_frame_settings(&frame.vop_flags, &frame.motion);
  int n = xvid_encore(st->xvid, XVID_ENC_ENCODE, &frame, nullptr);
  if (n <= 0 || size_t(n) > st->out.size() || uint32_t(n) > ctx->out_capacity) return -1;
  std::memcpy(ctx->out, st->out.data(), size_t(n));
  ctx->length = uint32_t(n);
  ctx->key_frame = (frame.out_flags & XVID_KEYFRAME) ? 1 : 0;
  return 0;
}

VIDEO_CONVERT_BMP xvid_video_enc_convert_bmp(int code) {
  switch (code) {
    case VIDEO_CSP_YUY2: return &convert_to_planes<AV_PIX_FMT_YUYV422, 2, false>;
    case VIDEO_CSP_YVYU: return &convert_to_planes<AV_PIX_FMT_YVYU422, 2, false>;
    case VIDEO_CSP_UYVY: return &convert_to_planes<AV_PIX_FMT_UYVY422, 2, false>;
    case VIDEO_CSP_RGB32: return &convert_to_planes<AV_PIX_FMT_BGR0, 4, true>;
    case VIDEO_CSP_RGB24: return &convert_to_planes<AV_PIX_FMT_BGR24, 3, true>;
    case VIDEO_CSP_RGB565: return &convert_to_planes<AV_PIX_FMT_RGB565LE, 2, true>;
    case VIDEO_CSP_RGB555: return &convert_to_planes<AV_PIX_FMT_RGB555LE, 2, true>;
    default: return nullptr;
  }
}

int xvid_video_dec_open(VIDEO_DEC_CONTEXT* ctx) {
  if (!ctx || ctx->handle || ctx->width == 0 || ctx->height == 0 || (ctx->width | ctx->height) & 1) return -1;
  xvid_modules_init();
  xvid_dec_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  create.width = ctx->width;
  create.height = ctx->height;
  if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0 || !create.handle) return -1;
  auto* st = new DecoderState;
  st->xvid = create.handle;
  st->planes.resize(size_t(ctx->width) * ctx->height * 3 / 2);
  ctx->handle = st;
  return 0;
}

int xvid_video_dec_close(VIDEO_DEC_CONTEXT* ctx) {
  if (!ctx || !ctx->handle) return -1;
  DecoderState* st = dec_state(ctx);
  xvid_decore(st->xvid, XVID_DEC_DESTROY, nullptr, nullptr);
  delete st;
  ctx->handle = nullptr;
  ctx->y = ctx->u = ctx->v = nullptr;
  return 0;
}

int xvid_video_dec_set_pp(VIDEO_DEC_CONTEXT* ctx, int level) {
  if (!ctx || !ctx->handle) return -1;
  DecoderState* st = dec_state(ctx);
  // The engine passes 100: the picture as decoded. xvidcore's deblocking
  // costs four to eight times a CIF decode for a fraction of a dB on the
  // streams our encoder makes, so it is kept for levels above 100.
  st->pp_flags = level > 100 ? (XVID_DEBLOCKY | XVID_DEBLOCKUV) : 0;
  return 0;
}

// A video object layer start code (00 00 01 20..2F) within the bytes.
static bool has_vol_header(const uint8_t* p, int n) {
  for (int i = 0; i + 3 < n; ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0xF0) == 0x20) return true;
  return false;
}

int xvid_video_dec_frame(VIDEO_DEC_CONTEXT* ctx) {
  if (!ctx || !ctx->handle || !ctx->bitstream || ctx->bitstream_length == 0) return -1;
  DecoderState* st = dec_state(ctx);
  // Planes given by the caller take the picture; else the module's own.
  uint8_t* y = ctx->y;
  uint8_t* u = ctx->u;
  uint8_t* v = ctx->v;
  ctx->y = ctx->u = ctx->v = nullptr;
  ctx->y_stride = ctx->uv_stride = 0;  // own planes too at width, width / 2
  // A padded copy: the decoder never reads past the caller's bytes.
  st->input.assign(ctx->bitstream, ctx->bitstream + ctx->bitstream_length);
  st->input.resize(st->input.size() + kInputPadding, 0);
  int w = ctx->width, h = ctx->height;
  if (!y || !u || !v) {
    y = st->planes.data();
    // Y, V, U in one block: the layout the output converter reads directly.
    v = y + size_t(w) * h;
    u = v + size_t(w / 2) * (h / 2);
  }
  int pos = 0, remain = int(ctx->bitstream_length);
  while (remain > 0) {
    // Created with fixed dimensions, xvidcore never decodes another size into
    // our planes; it reports a VOL header of its own size as a VOL and
    // skips one of another size. Pictures of the latter stream fail.
    if (!st->size_ok) return -1;
    xvid_dec_frame_t frame;
    std::memset(&frame, 0, sizeof frame);
    frame.version = XVID_VERSION;
    frame.bitstream = st->input.data() + pos;
    frame.length = remain;
    frame.general = st->pp_flags;
    frame.output.csp = XVID_CSP_PLANAR;
    frame.output.plane[0] = y;
    frame.output.plane[1] = u;
    frame.output.plane[2] = v;
    frame.output.stride[0] = w;
    frame.output.stride[1] = w / 2;
    frame.output.stride[2] = w / 2;
    xvid_dec_stats_t stats;
    std::memset(&stats, 0, sizeof stats);
    stats.version = XVID_VERSION;
    int used = xvid_decore(st->xvid, XVID_DEC_DECODE, &frame, &stats);
    if (used < 0) return -1;
    if (used > 0 && has_vol_header(st->input.data() + pos, used < remain ? used : remain))
      st->size_ok = stats.type == XVID_TYPE_VOL && stats.data.vol.width == w && stats.data.vol.height == h;
    else if (stats.type > 0) {
      ctx->y = y;
      ctx->u = u;
      ctx->v = v;
      return 0;
    }
    if (used == 0) break;
    pos += used;
    remain -= used;
  }
  return -1;  // no picture in the bitstream
}

VIDEO_CONVERT_YUV xvid_video_dec_convert_yuv(int code) {
  switch (code) {
    case VIDEO_CSP_I420: return &convert_from_planes<VIDEO_CSP_I420>;
    case VIDEO_CSP_YV12: return &convert_from_planes<VIDEO_CSP_YV12>;
    case VIDEO_CSP_YUY2: return &convert_from_planes<VIDEO_CSP_YUY2>;
    case VIDEO_CSP_YVYU: return &convert_from_planes<VIDEO_CSP_YVYU>;
    case VIDEO_CSP_UYVY: return &convert_from_planes<VIDEO_CSP_UYVY>;
    case VIDEO_CSP_RGB32: return &convert_from_planes<VIDEO_CSP_RGB32>;
    case VIDEO_CSP_RGB24: return &convert_from_planes<VIDEO_CSP_RGB24>;
    case VIDEO_CSP_RGB565: return &convert_from_planes<VIDEO_CSP_RGB565>;
    case VIDEO_CSP_RGB555: return &convert_from_planes<VIDEO_CSP_RGB555>;
    default: return nullptr;
  }
}
