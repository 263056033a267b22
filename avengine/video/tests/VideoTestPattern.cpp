#include "VideoTestPattern.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <xvid.h>

#include <cmath>
#include <cstring>
#include <string>

std::vector<uint8_t> PatternI420(int w, int h, int n) {
  std::vector<uint8_t> f(size_t(w) * h * 3 / 2);
  uint8_t* y = f.data();
  uint8_t* u = y + w * h;
  uint8_t* v = u + (w / 2) * (h / 2);
  int bx = (3 * n) % (w - 64), by = n % (h - 64);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      int g = (c + 2 * n) % 448;
      int val = 16 + (g < 224 ? g : 447 - g);
      if (c >= bx && c < bx + 64 && r >= by && r < by + 64) val = (((c - bx) / 8 + (r - by) / 8) & 1) ? 220 : 40;
      y[r * w + c] = uint8_t(val);
    }
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      u[r * (w / 2) + c] = uint8_t(64 + c * 128 / (w / 2));
      v[r * (w / 2) + c] = uint8_t(64 + r * 128 / (h / 2));
    }
  return f;
}

std::vector<uint8_t> ConvertI420(const std::vector<uint8_t>& i420, int w, int h, const char* format) {
  std::string f = format;
  AVPixelFormat fmt = f == "YUY2" ? AV_PIX_FMT_YUYV422
                      : f == "YVYU" ? AV_PIX_FMT_YVYU422
                      : f == "UYVY" ? AV_PIX_FMT_UYVY422
                      : f == "RGB24" ? AV_PIX_FMT_BGR24
                                     : AV_PIX_FMT_BGR0;
  bool rgb = f == "RGB24" || f == "RGB32";
  int bytes = f == "RGB24" ? 3 : f == "RGB32" ? 4 : 2;
  int stride = rgb ? (w * bytes + 3) & ~3 : w * bytes;
  std::vector<uint8_t> out(size_t(stride) * h);
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, fmt, SWS_POINT, nullptr, nullptr, nullptr);
  const uint8_t* src[4] = {i420.data(), i420.data() + w * h, i420.data() + w * h * 5 / 4, nullptr};
  int srcStride[4] = {w, w / 2, w / 2, 0};
  uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {stride, 0, 0, 0};
  if (rgb) {  // bottom row first
    dst[0] = out.data() + size_t(h - 1) * stride;
    dstStride[0] = -stride;
  }
  sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
  sws_freeContext(sws);
  return out;
}

double PsnrY(const uint8_t* a, const uint8_t* b, int w, int h) {
  double se = 0;
  for (int i = 0; i < w * h; ++i) {
    double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * w * h / se);
}

BITMAPINFOHEADER VideoFormat(int w, int h, DWORD compression, int bits) {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = WORD(bits);
  bi.biCompression = compression;
  return bi;
}

int BareXvidDecode(void* handle, const std::vector<uint8_t>& coded, uint8_t* i420, int w, int general) {
  if (coded.size() < 2) return -1;
  std::vector<uint8_t> bs(coded.begin() + 1, coded.end());
  bs.resize(bs.size() + 16);  // the bitstream reader looks ahead
  for (int pos = 0, remain = int(coded.size()) - 1; remain > 0;) {
    xvid_dec_frame_t f{};
    f.version = XVID_VERSION;
    f.bitstream = bs.data() + pos;
    f.length = remain;
    f.general = general;
    f.output.csp = XVID_CSP_I420;
    f.output.plane[0] = i420;
    f.output.stride[0] = w;
    xvid_dec_stats_t st{};
    st.version = XVID_VERSION;
    int used = xvid_decore(handle, XVID_DEC_DECODE, &f, &st);
    if (used <= 0) return -1;
    if (st.type > 0) return st.type;
    pos += used;
    remain -= used;
  }
  return -1;
}
