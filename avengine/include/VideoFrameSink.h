// Receives each drawn picture, in the render object's picture format, on the
// drawing thread with no engine lock held; valid only during the call.
#pragma once

#include "windef.h"

class IVideoFrameSink {
public:
  virtual void OnVideoFrame(int cookie, int width, int height, BYTE* pixels, int len) = 0;
  virtual ~IVideoFrameSink() = default;
};
