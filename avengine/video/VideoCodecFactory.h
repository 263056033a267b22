// The encoder list the user picks from and the codec factories. Codec
// identifier 1 is WMV9 through the media objects, 2 MPEG-4 through the codec
// modules; no other identifier yields a codec. The factories keep no state.
#pragma once

#include "VideoCodec.h"

struct VIDEO_ENCODER_INFO {
  INT32 nCodec;
  char szName[64];
};
static_assert(sizeof(VIDEO_ENCODER_INFO) == 68, "codec id and 64-byte name");

int GetEncoderCount();
// index 0..3 and len above the name's length: copies the name with its NUL
// and returns its length; otherwise 0 and buf is untouched.
int GetEncoderName(int index, char* buf, unsigned len);
int GetEncoderCodec(int index, int* codec);

CVideoEncoder* CreateVideoEncoder(int codec, const BITMAPINFOHEADER* in, const VIDEO_CODE_PARAM* param);
CVideoDecoder* CreateVideoDecoder(int codec, const BITMAPINFOHEADER* out);
// Slot 0 of the object: Compress or Decompress; 0 for NULL.
BOOL RunVideoCodec(CVideoEncoder* codec, VIDEO_CODE_FRAME* frame);
BOOL RunVideoCodec(CVideoDecoder* codec, VIDEO_CODE_FRAME* frame);
// Stops and deletes *p and sets it to NULL; 0 when *p was NULL.
BOOL DestroyVideoCodec(CVideoEncoder** p);
BOOL DestroyVideoCodec(CVideoDecoder** p);
