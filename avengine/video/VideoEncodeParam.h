// What the owner of a capture pipeline asks for, and how its coded frames
// come back: shared by the video engine and the media objects that drive it.
#pragma once

#include "windef.h"

// Passed on unchanged; twelve 32-bit fields.
struct VIDEO_ENCODE_PARAM {
  INT32 nDevice;            // camera in the video-input device list
  INT32 nWidth;             // wanted capture width
  INT32 nHeight;            // wanted capture height
  INT32 nInput;             // crossbar input
  INT32 nEncoder;           // encoder list entry 0..3
  INT32 nEncodeMode;        // 1 for the constant-bit-rate entries
  INT32 nFrameRate;         // frames per second to code; below 1 means 15
  INT32 nVBRQuality;        // quality of variable-bit-rate coding
  INT32 nBitRate;           // bits per second
  INT32 nMaxBitRate;        // bits per second; 0 switches the rate control off
  INT32 nKeyFrameInterval;  // frames between key frames
  INT32 nSizeType;          // 1 or 2, handed to the encoder
};
static_assert(sizeof(VIDEO_ENCODE_PARAM) == 48, "twelve 32-bit fields");

// Delivers one coded frame (frame header first, writable room before it) on
// the pipeline's encode thread: owner, frame, length with header, 1 for a
// key frame.
typedef int (*VideoDataCallback)(void* owner, BYTE* frame, int length, int key);
