#include "MediaFixture.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace mediafixture {

std::vector<uint8_t> Picture(int n, int w, int h, int fps) {
  std::vector<uint8_t> p(size_t(w) * h * 3 / 2, 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = uint8_t(64 + ((x + 2 * y + 3 * n) % 128));
  for (int y = 0; y < 3 * kBlock && y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = 128;
  for (int b = 0; b < kBits; ++b) {
    const uint8_t v = (n >> b) & 1 ? 235 : 16;
    for (int y = kBlock; y < 2 * kBlock; ++y)
      for (int x = kBlock + b * kBlock; x < kBlock + (b + 1) * kBlock && x < w; ++x) p[size_t(y) * w + x] = v;
  }
  // The flash: the bottom band white on the first picture of each second,
  // black otherwise.
  const uint8_t band = IsFlash(n, fps) ? 235 : 16;
  for (int y = h - 2 * kBlock; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = band;
  return p;
}

int16_t Sound(int64_t i, int rate) {
  const int64_t inSecond = i % rate;
  if (inSecond < rate / 50) {  // the click: 20 ms of a loud 1 kHz burst
    return int16_t(28000 * std::sin(2 * M_PI * 1000.0 * double(inSecond) / rate));
  }
  // A sweep from 300 Hz up by 100 Hz a second, over again after 16 s: no
  // second of it is like another, so where it is can be found.
  const double u = std::fmod(double(i) / rate, 16.0);
  return int16_t(9000 * std::sin(2 * M_PI * (300 * u + 50 * u * u)));
}

namespace {

struct Out {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  ~Out() {
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (fmt) {
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
};

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

bool Drain(Out& o, AVCodecContext* enc, AVStream* st, AVFrame* frame) {
  if (avcodec_send_frame(enc, frame) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  bool ok = true;
  while (avcodec_receive_packet(enc, pkt) >= 0) {
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(o.fmt, pkt) < 0) ok = false;
  }
  av_packet_free(&pkt);
  return ok;
}

}  // namespace

namespace {

AVCodecID VideoCodec(Kind kind) {
  return kind == Kind::AsfWmv2Wma ? AV_CODEC_ID_WMV2 : kind == Kind::MkvH264Pcm ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4;
}

}  // namespace

bool CanWrite(Kind kind) { return kind == Kind::WavPcm || avcodec_find_encoder(VideoCodec(kind)) != nullptr; }

bool Write(const std::string& path, const Clip& s, std::string* error) {
  const bool video = s.kind != Kind::WavPcm;
  const bool audio = s.kind != Kind::AviMpeg4;
  const char* format = s.kind == Kind::AsfWmv2Wma   ? "asf"
                       : s.kind == Kind::WavPcm     ? "wav"
                       : s.kind == Kind::MkvH264Pcm ? "matroska"
                                                    : "avi";
  const AVCodecID vcodec = VideoCodec(s.kind);
  const AVCodecID acodec = s.kind == Kind::AsfWmv2Wma ? AV_CODEC_ID_WMAV2 : AV_CODEC_ID_PCM_S16LE;
  Out o;
  if (avformat_alloc_output_context2(&o.fmt, nullptr, format, path.c_str()) < 0) return Fail(error, "no muxer");
  if (video) {
    const AVCodec* c = avcodec_find_encoder(vcodec);
    if (!c) return Fail(error, "no video encoder");
    o.venc = avcodec_alloc_context3(c);
    o.venc->width = s.width;
    o.venc->height = s.height;
    o.venc->pix_fmt = AV_PIX_FMT_YUV420P;
    o.venc->time_base = AVRational{1, s.fps};
    o.venc->framerate = AVRational{s.fps, 1};
    o.venc->gop_size = s.fps;
    o.venc->max_b_frames = 0;
    o.venc->bit_rate = 0;
    if (vcodec == AV_CODEC_ID_H264) {
      // A constant quality as fine as the others', written quickly.
      av_opt_set(o.venc->priv_data, "crf", "18", 0);
      av_opt_set(o.venc->priv_data, "preset", "veryfast", 0);
    } else {
      o.venc->flags |= AV_CODEC_FLAG_QSCALE;
      o.venc->global_quality = FF_QP2LAMBDA * 3;
    }
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.venc, c, nullptr) < 0) return Fail(error, "video encoder does not open");
    o.vs = avformat_new_stream(o.fmt, nullptr);
    o.vs->time_base = o.venc->time_base;
    avcodec_parameters_from_context(o.vs->codecpar, o.venc);
  }
  if (audio) {
    const AVCodec* c = avcodec_find_encoder(acodec);
    if (!c) return Fail(error, "no audio encoder");
    o.aenc = avcodec_alloc_context3(c);
    o.aenc->sample_rate = s.rate;
    av_channel_layout_default(&o.aenc->ch_layout, s.channels);
    o.aenc->sample_fmt = acodec == AV_CODEC_ID_WMAV2 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    o.aenc->bit_rate = acodec == AV_CODEC_ID_WMAV2 ? 128000 : 0;
    o.aenc->time_base = AVRational{1, s.rate};
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.aenc, c, nullptr) < 0) return Fail(error, "audio encoder does not open");
    o.as = avformat_new_stream(o.fmt, nullptr);
    o.as->time_base = o.aenc->time_base;
    avcodec_parameters_from_context(o.as->codecpar, o.aenc);
  }
  if (avio_open(&o.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot write " + path);
  if (avformat_write_header(o.fmt, nullptr) < 0) return Fail(error, "header");
  AVFrame* vf = av_frame_alloc();
  AVFrame* af = av_frame_alloc();
  const int pictures = int(s.seconds * s.fps);
  const int64_t samples = int64_t(s.seconds * s.rate);
  const int chunk = o.aenc && o.aenc->frame_size > 0 ? o.aenc->frame_size : s.rate / 25;
  int n = 0;
  int64_t done = 0;
  bool ok = true;
  // Interleaved by time.
  while (ok && ((video && n < pictures) || (audio && done < samples))) {
    const bool pictureNext = video && n < pictures && (!audio || done >= samples || double(n) / s.fps <= double(done) / s.rate);
    if (pictureNext) {
      const std::vector<uint8_t> p = Picture(n, s.width, s.height, s.fps);
      vf->format = AV_PIX_FMT_YUV420P;
      vf->width = s.width;
      vf->height = s.height;
      av_frame_get_buffer(vf, 0);
      av_frame_make_writable(vf);
      for (int y = 0; y < s.height; ++y) memcpy(vf->data[0] + y * vf->linesize[0], &p[size_t(y) * s.width], s.width);
      // An odd size has a last chroma column or row the picture does not fill: grey.
      for (int y = 0; y < (s.height + 1) / 2; ++y) {
        memset(vf->data[1] + y * vf->linesize[1], 128, size_t(s.width + 1) / 2);
        memset(vf->data[2] + y * vf->linesize[2], 128, size_t(s.width + 1) / 2);
      }
      const uint8_t* u = p.data() + size_t(s.width) * s.height;
      const uint8_t* v = u + size_t(s.width / 2) * (s.height / 2);
      for (int y = 0; y < s.height / 2; ++y) {
        memcpy(vf->data[1] + y * vf->linesize[1], u + size_t(y) * (s.width / 2), s.width / 2);
        memcpy(vf->data[2] + y * vf->linesize[2], v + size_t(y) * (s.width / 2), s.width / 2);
      }
      vf->pts = n++;
      ok = Drain(o, o.venc, o.vs, vf);
      av_frame_unref(vf);
    } else {
      const int m = int(std::min<int64_t>(chunk, samples - done));
      if (o.aenc->frame_size > 0 && m < o.aenc->frame_size && !(o.aenc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        done = samples;  // a last short frame the encoder cannot take
        continue;
      }
      af->format = o.aenc->sample_fmt;
      af->nb_samples = m;
      av_channel_layout_copy(&af->ch_layout, &o.aenc->ch_layout);
      af->sample_rate = s.rate;
      av_frame_get_buffer(af, 0);
      av_frame_make_writable(af);
      for (int i = 0; i < m; ++i) {
        const int16_t v = Sound(done + i, s.rate);
        for (int c = 0; c < s.channels; ++c) {
          if (o.aenc->sample_fmt == AV_SAMPLE_FMT_FLTP)
            reinterpret_cast<float*>(af->data[c])[i] = float(v) / 32768.0f;
          else
            reinterpret_cast<int16_t*>(af->data[0])[i * s.channels + c] = v;
        }
      }
      af->pts = done;
      done += m;
      ok = Drain(o, o.aenc, o.as, af);
      av_frame_unref(af);
    }
  }
  if (ok && o.venc) ok = Drain(o, o.venc, o.vs, nullptr);
  if (ok && o.aenc) ok = Drain(o, o.aenc, o.as, nullptr);
  av_frame_free(&vf);
  av_frame_free(&af);
  if (!ok) return Fail(error, "coding");
  if (av_write_trailer(o.fmt) < 0) return Fail(error, "trailer");
  return true;
}

}  // namespace mediafixture
