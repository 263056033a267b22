// A double of the video engine's calls for the media objects' tests: a
// capture handle emits fake coded frames on request (through the owner's
// callback, with head room in front as the pipeline leaves it), and decode
// entries record every frame written to them. Install() puts it in front of
// the media objects; the destructor takes it away again.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "VideoApi.h"

namespace videodouble {

using Bytes = std::vector<uint8_t>;

class VideoApiDouble {
 public:
  struct Capture {
    VIDEO_ENCODE_PARAM param{};
    void* owner = nullptr;
    VideoDataCallback cb = nullptr;
    bool encode = false;
    int setParamCalls = 0;
    std::map<int, bool> renders;  // preview id -> drawing enabled
    RECT pos{};
    std::string text;
  };
  struct Decoder {
    HWND wnd = nullptr;
    std::vector<Bytes> frames;
    bool render = true;
    RECT pos{};
    std::string text;
    UINT msg = 0;
  };

  VideoApiDouble();
  ~VideoApiDouble();
  void Install();

  // Hands one coded frame to the capture's owner, on the calling thread;
  // false when the capture does not exist or its encoding is off.
  bool EmitFrame(VIDEO_CAP_HANDLE h, const Bytes& frame, bool key);

  // Observations (copies, taken under the lock).
  VIDEO_CAP_HANDLE LastCapture();
  Capture GetCapture(VIDEO_CAP_HANDLE h);
  int Captures();
  std::vector<Bytes> Frames(DWORD decodeId);
  size_t FrameCount(DWORD decodeId);
  Decoder GetDecoder(DWORD decodeId);
  int Decoders();
  bool WaitFrames(DWORD decodeId, size_t n, int realMs = 5000);
  int initCalls = 0;
  int failCreate = 0;  // >0: CapCreate fails

 private:
  VIDEO_API m_api{};
  std::mutex m_mu;
  std::map<VIDEO_CAP_HANDLE, Capture*> m_caps;
  std::map<DWORD, Decoder> m_decs;
  VIDEO_CAP_HANDLE m_last = nullptr;
  DWORD m_nextId = 1;
  int m_nextPreview = 1;
  friend struct Access;
};

}  // namespace videodouble
