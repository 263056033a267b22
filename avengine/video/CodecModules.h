// MPEG-4 codec modules: the module table and the two modules built into the
// engine (an encoder over xvidcore, a decoder over libavcodec, with colour
// converters over libswscale and xvidcore). Each module exposes plain entry points found by
// name, as a loaded library would; the table binds them at engine start.
// Loading is counted: each engine user loads once and unloads once, and the
// modules stay bound until the last user has unloaded.
//
// Contract of the entry points (results: 0 success, negative failure):
//   video_enc_open(ctx)      prepares coding with the settings in ctx
//   video_enc_frame(ctx)     codes the Y/U/V planes into ctx->out, at most
//                            ctx->out_capacity bytes; sets length, key_frame
//   video_enc_close(ctx)     releases what open allocated
//   video_enc_convert_bmp(code 2..8)   converter packed/RGB -> 4:2:0 planes
//   video_dec_open(ctx), video_dec_close(ctx)
//   video_dec_set_pp(ctx, level)       post-processing: up to 100 (what the
//                            engine passes) none, the picture as decoded;
//                            above 100 luma and chroma deblocking
//   video_dec_frame(ctx)     decodes the bitstream; leaves the picture in
//                            y/u/v (strides width, width/2): in the planes
//                            the caller put there (each of the picture's
//                            size), else in the module's own, valid until
//                            the next picture (a failed call leaves it) or
//                            close; fails when the
//                            stream's picture size is not the context's
//   video_dec_convert_yuv(code 0..8)   converter 4:2:0 planes -> output
#pragma once

#include <cstdint>

// Pixel-format codes of the converter factories.
enum {
  VIDEO_CSP_I420 = 0,
  VIDEO_CSP_YV12 = 1,
  VIDEO_CSP_YUY2 = 2,
  VIDEO_CSP_YVYU = 3,
  VIDEO_CSP_UYVY = 4,
  VIDEO_CSP_RGB32 = 5,
  VIDEO_CSP_RGB24 = 6,
  VIDEO_CSP_RGB565 = 7,
  VIDEO_CSP_RGB555 = 8,
};

// The record the encoder module works on. Field order as the modules have
// always had it; pointers take their natural size in process.
struct VIDEO_ENC_CONTEXT {
  void* handle;             // the module's own
  uint16_t width;
  uint16_t height;
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  uint32_t frame_number;    // index of the frame within the key-frame interval
  uint8_t setting_a;        // 2
  uint8_t setting_b;        // 1
  uint8_t quantizer;        // 2..31, variable bit rate
  uint8_t vbr;              // 1: variable bit rate (fixed quantizer)
  int32_t bit_rate;         // bits per second
  uint16_t frame_rate;
  uint16_t key_interval;
  uint8_t* out;             // where the module writes the coded frame
  uint32_t length;          // length of the coded frame
  uint8_t key_frame;        // 1 when the coded frame is a key frame
  uint8_t module_own[3];
  uint32_t out_capacity;    // bytes the module may write at out
};

struct VIDEO_DEC_CONTEXT {
  void* handle;             // the module's own
  uint16_t width;
  uint16_t height;
  const uint8_t* bitstream;
  uint32_t bitstream_length;
  uint32_t frame_number;    // frames decoded since start
  void* module_own;
  uint8_t* y;  // stride: y_stride, width when 0
  uint8_t* u;  // stride: uv_stride, width / 2 when 0
  uint8_t* v;
  // Set by a frame's decoding: planes given by the caller are always at
  // width and width / 2 (0 here); the module's own may have wider rows.
  int32_t y_stride;
  int32_t uv_stride;
};

// The row strides of a decoded frame's planes.
inline int VideoDecYStride(const VIDEO_DEC_CONTEXT& c) { return c.y_stride ? c.y_stride : c.width; }
inline int VideoDecUvStride(const VIDEO_DEC_CONTEXT& c) { return c.uv_stride ? c.uv_stride : c.width / 2; }

// src -> three 4:2:0 planes. RGB rows are read in memory order with the
// bitmap's 4-byte row alignment; packed YUV rows are width * 2 bytes.
typedef void (*VIDEO_CONVERT_BMP)(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height);
// Planes -> output format. dst_stride is in bytes for RGB output and in
// pixels for YUV output (for planar output the Y plane's). A negative stride
// with dst at the start of the last row (of the first plane) writes the
// picture upside down.
typedef void (*VIDEO_CONVERT_YUV)(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                                  uint8_t* dst, int width, int height, int dst_stride);

typedef int (*VIDEO_ENC_FN)(VIDEO_ENC_CONTEXT*);
typedef VIDEO_CONVERT_BMP (*VIDEO_ENC_CONVERT_FN)(int code);
typedef int (*VIDEO_DEC_FN)(VIDEO_DEC_CONTEXT*);
typedef VIDEO_CONVERT_YUV (*VIDEO_DEC_CONVERT_FN)(int code);
typedef int (*VIDEO_DEC_SET_PP_FN)(VIDEO_DEC_CONTEXT*, int level);

struct CodecModuleTable {
  VIDEO_ENC_FN video_enc_open = nullptr;
  VIDEO_ENC_FN video_enc_close = nullptr;
  VIDEO_ENC_FN video_enc_frame = nullptr;
  VIDEO_ENC_CONVERT_FN video_enc_convert_bmp = nullptr;
  VIDEO_DEC_FN video_dec_open = nullptr;
  VIDEO_DEC_FN video_dec_close = nullptr;
  VIDEO_DEC_FN video_dec_frame = nullptr;
  VIDEO_DEC_CONVERT_FN video_dec_convert_yuv = nullptr;
  VIDEO_DEC_SET_PP_FN video_dec_set_pp = nullptr;
  const void* hEncoder = nullptr;
  const void* hDecoder = nullptr;
  int nUsers = 0;           // engine users that loaded the modules
};
// A copy of the table as it stands, read under its lock (a load, unload or
// test replacement on another thread changes the table itself).
CodecModuleTable CodecModules();

// One engine user's load: binds both modules on the first; 1 when both are bound.
int LoadCodecModules();
// One engine user's unload: unbinds both modules after the last user.
void UnloadCodecModules();
int LoadEncoderModule();
int LoadDecoderModule();
void FreeEncoderModule();
void FreeDecoderModule();
int HasEncoderModule();
int HasDecoderModule();

// Built-in modules, found by name as a library would be: "encoder",
// "decoder". NULL for another name or a hidden module or entry point.
const void* CodecModuleOpen(const char* module);
void* CodecModuleSymbol(const void* module, const char* name);

// Test hook: replaces a bound entry point of the table by name (for example
// "video_enc_frame") and returns the one it replaced; NULL when unknown.
void* CodecModulesTest_Replace(const char* name, void* fn);

// Test hook: hides a module ("encoder", "decoder") or one entry point by
// name from the next binding; NULL shows everything again.
void CodecModulesTest_Hide(const char* name);
