// A video window's recorder of its own pictures, as the window sees it; the
// recording feature implements it (CWmvRecorder).
#pragma once

#include <memory>

#include "windows.h"

struct tagBITMAPINFOHEADER;
class IVideoFrameSink;

// The window's WMV recorder: Start opens a file in the folder for pictures of
// the given format, Stop closes it; the sink takes the view's pictures.
class IVideoRecorder {
 public:
  virtual ~IVideoRecorder() = default;
  virtual BOOL Start(const tagBITMAPINFOHEADER& format, const char* szFolder) = 0;
  virtual void Stop() = 0;
  virtual IVideoFrameSink* GetSink() = 0;
};

// Makes a window's recorder.
std::unique_ptr<IVideoRecorder> CreateVideoRecorder();
