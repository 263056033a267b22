// Recording fakes of the player's three players: every call lands in one
// log, in order, so a test sees which player got which record.
#pragma once

#include "PlayViewer.h"

#include <mutex>
#include <string>
#include <vector>

struct PlayerCall {
  std::string what;  // "audio", "video", "media", "start", "stop", "init", "uninit", "adjust", ...
  int value;         // the first payload bytes as a number (records), the video id (start, stop), the kind (media)
  int len;
};

class PlayerLog {
 public:
  void Add(const std::string& what, int value, int len = 0) {
    std::lock_guard<std::mutex> g(mu);
    calls.push_back({what, value, len});
  }
  std::vector<PlayerCall> Take() {
    std::lock_guard<std::mutex> g(mu);
    return std::exchange(calls, {});
  }
  int Count(const std::string& what) {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (const auto& c : calls) n += c.what == what;
    return n;
  }
  std::mutex mu;
  std::vector<PlayerCall> calls;
  int liveControls = 0;
  int liveMedia = 0;
  int liveScreens = 0;
  HWND screenWindow = nullptr;  // where the last screen player started
};

inline PlayerLog& Log() {
  static PlayerLog log;
  return log;
}

inline int FirstWord(const BYTE* p, int n) {
  int v = 0;
  for (int i = 0; i < 4 && i < n; ++i) v |= p[i] << (8 * i);
  return v;
}

class FakePlayControl : public IMediaPlayControl {
 public:
  int Init(int nDevice) override {
    Log().Add("init", nDevice);
    return 1;
  }
  void Uninit() override { Log().Add("uninit", 0); }
  BOOL StartRecvVideo(ST_PLAY_VIDEO_PARAM p) override {
    Log().Add("start", p.wMediaID);
    return TRUE;
  }
  BOOL StopRecvVideo(WORD id) override {
    Log().Add("stop", id);
    return TRUE;
  }
  IVideoRemote* GetVideoRemote(WORD) override { return nullptr; }
  void PlayAudioStrm(BYTE* p, int n) override { Log().Add("audio", FirstWord(p, n), n); }
  void PlayVideoStrm(BYTE* p, int n) override { Log().Add("video", FirstWord(p, n), n); }
};

inline IMediaPlayControl* FakeCreateControl() {
  ++Log().liveControls;
  return new FakePlayControl;
}
inline void FakeDestroyControl(IMediaPlayControl* p) {
  --Log().liveControls;
  delete p;
}
inline CXEPlayBack* FakeCreateMedia(HWND, int) {
  ++Log().liveMedia;
  static int dummy;
  return reinterpret_cast<CXEPlayBack*>(&dummy);
}
inline int FakeDestroyMedia(CXEPlayBack** p) {
  --Log().liveMedia;
  *p = nullptr;
  return 0;
}
inline int FakePlayMedia(CXEPlayBack*, int kind, const BYTE* p, int n) {
  Log().Add(kind ? "media-header" : "media", FirstWord(p, n), n);
  return 0;
}
inline int FakeAdjust(CXEPlayBack*) {
  Log().Add("adjust", 0);
  return 0;
}
// The screen player: "screen" for a piece (first bytes, length), "screen-place"
// with the area's width in value and height in len.
class FakeScreenPlay final : public IScreenPlay {
 public:
  BOOL Start(HWND hWnd, COLORREF crBack) override {
    Log().screenWindow = hWnd;
    Log().Add("screen-start", int(crBack));
    return TRUE;
  }
  void Place(HWND, RECT rc) override { Log().Add("screen-place", rc.right - rc.left, rc.bottom - rc.top); }
  void Reserved2() override {}
  void Play(DWORD, const BYTE* p, int n) override { Log().Add("screen", FirstWord(p, n), n); }
  void Stop() override { Log().Add("screen-stop", 0); }
};
inline IScreenPlay* FakeCreateScreen() {
  ++Log().liveScreens;
  return new FakeScreenPlay;
}
inline void FakeDestroyScreen(IScreenPlay* p) {
  --Log().liveScreens;
  delete static_cast<FakeScreenPlay*>(p);
}
inline const ReelPlayerFactory kFakePlayers = {&FakeCreateControl, &FakeDestroyControl, &FakeCreateMedia,
                                               &FakeDestroyMedia,  &FakePlayMedia,      &FakeAdjust,
                                               &FakeCreateScreen,  &FakeDestroyScreen};
