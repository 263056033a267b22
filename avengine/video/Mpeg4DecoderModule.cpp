// MPEG-4 decoder module over libavcodec's mpeg4 decoder, one thread per
// decoder (the pipeline runs one decoder per window thread). The inverse
// transform is the one our xvidcore encoder reconstructs with, so the
// pictures are those the encoder predicted from, without drift.
//
// Each picture is copied out of libavcodec's frame at strides width and
// width / 2 into the planes the caller gave; otherwise the module's own
// planes are the frame's, at its strides, kept (referenced) until the next
// picture (a failed frame leaves the last one as it is). A stream of another picture size than the
// context's fails, as does a bitstream that yields no picture. Deblocking (levels above 100) is xvidcore's: asked
// for, that module decodes the stream from then on.
#include "Mpeg4DecoderModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "XvidModules.h"

namespace {

struct LavcDecoder {
  AVCodecContext* av = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;  // the newest picture of the call
  AVFrame* spare = nullptr;
  bool xvid = false;  // deblocking asked: the xvidcore module decodes
  VIDEO_DEC_CONTEXT xvidCtx{};
  ~LavcDecoder() {
    if (xvid) xvid_video_dec_close(&xvidCtx);
    av_frame_free(&frame);
    av_frame_free(&spare);
    av_packet_free(&packet);
    avcodec_free_context(&av);
  }
};

LavcDecoder* state(VIDEO_DEC_CONTEXT* ctx) { return static_cast<LavcDecoder*>(ctx->handle); }

void CopyPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height) {
  for (int r = 0; r < height; ++r)
    std::memcpy(dst + (ptrdiff_t)r * dstStride, src + (ptrdiff_t)r * srcStride, (size_t)width);
}

}  // namespace

int lavc_video_dec_open(VIDEO_DEC_CONTEXT* ctx) {
  if (!ctx || ctx->handle || ctx->width == 0 || ctx->height == 0 || (ctx->width | ctx->height) & 1) return -1;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  if (!codec) return -1;
  auto* st = new (std::nothrow) LavcDecoder;
  if (!st) return -1;
  st->av = avcodec_alloc_context3(codec);
  st->packet = av_packet_alloc();
  st->frame = av_frame_alloc();
  st->spare = av_frame_alloc();
  if (!st->av || !st->packet || !st->frame || !st->spare) {
    delete st;
    return -1;
  }
  st->av->thread_count = 1;
  st->av->width = ctx->width;
  st->av->height = ctx->height;
  // A stream of a much larger picture is refused before anything is
  // allocated for it (the check is of every buffer, scratch ones included,
  // whose sides are rounded up and padded: hence the margin).
  st->av->max_pixels = int64_t(2 * ctx->width + 64) * (2 * ctx->height + 64);
  st->av->idct_algo = FF_IDCT_XVID;
  if (avcodec_open2(st->av, codec, nullptr) < 0) {
    delete st;
    return -1;
  }
  ctx->handle = st;
  return 0;
}

int lavc_video_dec_close(VIDEO_DEC_CONTEXT* ctx) {
  if (!ctx || !ctx->handle) return -1;
  delete state(ctx);
  ctx->handle = nullptr;
  ctx->y = ctx->u = ctx->v = nullptr;
  return 0;
}

int lavc_video_dec_set_pp(VIDEO_DEC_CONTEXT* ctx, int level) {
  if (!ctx || !ctx->handle) return -1;
  LavcDecoder* st = state(ctx);
  if (level <= 100 || st->xvid) return 0;
  st->xvidCtx = VIDEO_DEC_CONTEXT{};
  st->xvidCtx.width = ctx->width;
  st->xvidCtx.height = ctx->height;
  if (xvid_video_dec_open(&st->xvidCtx) < 0) return -1;
  st->xvid = true;
  return xvid_video_dec_set_pp(&st->xvidCtx, level);
}

int lavc_video_dec_frame(VIDEO_DEC_CONTEXT* ctx) {
  if (!ctx || !ctx->handle || !ctx->bitstream || ctx->bitstream_length == 0) return -1;
  LavcDecoder* st = state(ctx);
  uint8_t* y = ctx->y;
  uint8_t* u = ctx->u;
  uint8_t* v = ctx->v;
  ctx->y = ctx->u = ctx->v = nullptr;
  ctx->y_stride = ctx->uv_stride = 0;
  if (st->xvid) {
    VIDEO_DEC_CONTEXT& x = st->xvidCtx;
    x.bitstream = ctx->bitstream;
    x.bitstream_length = ctx->bitstream_length;
    x.frame_number = ctx->frame_number;
    x.y = y, x.u = u, x.v = v;
    int rc = xvid_video_dec_frame(&x);
    if (rc < 0) return rc;
    ctx->y = x.y, ctx->u = x.u, ctx->v = x.v;
    ctx->y_stride = x.y_stride, ctx->uv_stride = x.uv_stride;
    return rc;
  }
  // A padded copy (the bitstream reader looks past the end of the bytes) in
  // a counted buffer the packet owns: the decoder takes a reference to it
  // instead of allocating and copying the bytes once more, and the buffer
  // serves the next frame once the decoder has let it go.
  const size_t n = ctx->bitstream_length;
  if (n > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return -1;
  const size_t need = n + AV_INPUT_BUFFER_PADDING_SIZE;
  AVPacket* pkt = st->packet;
  if (!pkt->buf || pkt->buf->size < need || !av_buffer_is_writable(pkt->buf)) {
    av_buffer_unref(&pkt->buf);
    pkt->data = nullptr;
    pkt->size = 0;
    // Room for a somewhat larger frame, so that the buffer is not remade
    // whenever a frame grows a little.
    pkt->buf = av_buffer_alloc(need + need / 2 > size_t(INT32_MAX) ? need : need + need / 2);
    if (!pkt->buf) return -1;
  }
  std::memcpy(pkt->buf->data, ctx->bitstream, n);
  std::memset(pkt->buf->data + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  pkt->data = pkt->buf->data;
  pkt->size = int(n);
  if (avcodec_send_packet(st->av, pkt) < 0) return -1;
  // One picture per coded frame; should the decoder hold more, the newest of
  // the context's size.
  const int w = ctx->width, h = ctx->height;
  bool have = false;
  while (avcodec_receive_frame(st->av, st->spare) == 0) {
    AVFrame* g = st->spare;
    if (g->format == AV_PIX_FMT_YUV420P && g->width == w && g->height == h) {
      std::swap(st->frame, st->spare);
      have = true;
    }
    av_frame_unref(st->spare);
  }
  if (!have) return -1;
  AVFrame* f = st->frame;
  if (!(y && u && v)) {
    // The frame's own planes: no copy.
    ctx->y = f->data[0], ctx->u = f->data[1], ctx->v = f->data[2];
    ctx->y_stride = f->linesize[0], ctx->uv_stride = f->linesize[1];
    return 0;
  }
  CopyPlane(f->data[0], f->linesize[0], y, w, w, h);
  CopyPlane(f->data[1], f->linesize[1], u, w / 2, w / 2, h / 2);
  CopyPlane(f->data[2], f->linesize[2], v, w / 2, w / 2, h / 2);
  ctx->y = y, ctx->u = u, ctx->v = v;
  return 0;
}
