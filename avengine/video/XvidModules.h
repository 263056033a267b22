// The MPEG-4 modules over xvidcore (entry points of CodecModules.h): the
// built-in encoder, the decoder's output converters and its deblocking decoder.
#pragma once

#include "CodecModules.h"

void xvid_modules_init();
int xvid_video_enc_open(VIDEO_ENC_CONTEXT* ctx);
int xvid_video_enc_close(VIDEO_ENC_CONTEXT* ctx);
int xvid_video_enc_frame(VIDEO_ENC_CONTEXT* ctx);
VIDEO_CONVERT_BMP xvid_video_enc_convert_bmp(int code);
int xvid_video_dec_open(VIDEO_DEC_CONTEXT* ctx);
int xvid_video_dec_close(VIDEO_DEC_CONTEXT* ctx);
int xvid_video_dec_frame(VIDEO_DEC_CONTEXT* ctx);
VIDEO_CONVERT_YUV xvid_video_dec_convert_yuv(int code);
int xvid_video_dec_set_pp(VIDEO_DEC_CONTEXT* ctx, int level);

// The coding settings the encoder module gives xvidcore, shared with the
// benchmark's bare-xvidcore partner so that both code alike.
void xvid_module_frame_settings(int* vop_flags, int* motion);
