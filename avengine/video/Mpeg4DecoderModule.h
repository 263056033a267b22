// The built-in MPEG-4 decoder module over libavcodec (entry points of
// CodecModules.h); its output converters are the xvidcore module's.
#pragma once

#include "CodecModules.h"

int lavc_video_dec_open(VIDEO_DEC_CONTEXT* ctx);
int lavc_video_dec_close(VIDEO_DEC_CONTEXT* ctx);
int lavc_video_dec_frame(VIDEO_DEC_CONTEXT* ctx);
int lavc_video_dec_set_pp(VIDEO_DEC_CONTEXT* ctx, int level);
