// The media engine for tests of its callers: a media control, its video
// views, the local camera and the audio stream, recording every call as
// "Name(args)", holding the parameters given, refusing chosen capture sizes
// and listing scripted devices. A view asked to preview with a message posts
// that message (e.g. 0x9D00, the first frame) from a thread of its own, as the
// engine's stream thread does. Header only; needs avengine.h on the path.
//
//   FakeMediaControl media;
//   media.firstFrameOnRecv = true;
//   media.StartRecvVideo({9, 0, 9, hWnd, 0x9D00});   // 0x9D00 arrives on hWnd
//   media.View(9)->calls                              // what the window asked of it
#pragma once

#include "avengine.h"
#include "windows.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakemedia {

// Calls recorded under a lock: the engine's callers use it from several threads.
class CallLog {
 public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lk(m_lock);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lk(m_lock);
    return std::exchange(calls, {});
  }
  std::vector<std::string> calls;

 private:
  std::mutex m_lock;
};

inline std::string Args(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

}  // namespace fakemedia

class FakeVideoRemote : public IVideoRemote {
 public:
  ~FakeVideoRemote() override { Join(); }
  std::vector<std::string> calls;  // the user-interface thread's calls, in order
  RECT pos{};
  std::string text;
  bool textShown = false, previewing = false, rendering = true;
  tagBITMAPINFOHEADER* format = nullptr;  // what GetVideoFormat copies; NULL: none
  IVideoFrameSink* sink = nullptr;

  BOOL StartPreview(WPARAM wParam, HWND hWnd, UINT msg) override {
    calls.push_back("StartPreview(" + fakemedia::Args({(long long)wParam, (long long)msg}) + ")");
    previewing = true;
    if (msg && hWnd) PostFromThread(hWnd, msg, wParam);
    return TRUE;
  }
  void StopPreview() override {
    calls.push_back("StopPreview");
    previewing = false;
  }
  void SetPreviewPos(RECT* r) override {
    pos = *r;
    calls.push_back("SetPreviewPos");
  }
  void Refresh() override { calls.push_back("Refresh"); }
  BOOL Snapshot(char*) override { return FALSE; }
  void SetDrawTextAt(char* t, int x, int y, BOOL show) override {
    calls.push_back("SetDrawTextAt(" + std::string(t) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(show) + ")");
    text = t;
    textShown = show;
  }
  int SetFrameSink(int, IVideoFrameSink* s) override {
    calls.push_back(s ? "SetFrameSink(sink)" : "SetFrameSink(0)");
    sink = s;
    return 0;
  }
  int GetVideoFormat(tagBITMAPINFOHEADER* out);
  void EnableRender(BOOL b) override {
    calls.push_back("EnableRender(" + std::to_string(b) + ")");
    rendering = b;
  }
  void SetDrawText(char* t, BOOL show) override {
    text = t;
    textShown = show;
  }
  int AddPicture(char*, int, int, BOOL) override { return 0; }
  int SetLogo(char*, int, BOOL) override { return 0; }

  // Posts msg (wParam) to the window from a thread of the view's own.
  void PostFromThread(HWND hWnd, UINT msg, WPARAM wParam) {
    Join();
    m_thread = std::thread([=] { ::PostMessage(hWnd, msg, wParam, 0); });
  }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
};

inline int FakeVideoRemote::GetVideoFormat(tagBITMAPINFOHEADER* out) {
  if (!format || !out) return 0;
  std::copy_n(reinterpret_cast<const BYTE*>(format), 40, reinterpret_cast<BYTE*>(out));
  return 1;
}

class FakeVideoLocal : public IVideoLocal {
 public:
  fakemedia::CallLog log;
  std::vector<std::string> inputs = {"Virtual Camera 1"};
  std::vector<std::pair<int, int>> sizes = {{176, 144}, {352, 288}, {640, 480}};
  std::set<std::pair<int, int>> refused;  // StartCapture fails for these
  bool capturing = false;
  int input = 0, bitRate = 0, frameRate = 0;

  BOOL StartCapture(int device, int encoder, int, int fps, int, int kbps1, int, int, int, int width,
                    int height) override {
    log.Add("StartCapture(" + fakemedia::Args({device, encoder, fps, kbps1, width, height}) + ")");
    if (refused.count({width, height})) return FALSE;
    capturing = true;
    return TRUE;
  }
  void SetVideoWidth(BYTE b) override { log.Add("SetVideoWidth(" + std::to_string(b) + ")"); }
  int ShowProperty(HWND) override { return 0; }
  int GetInputCount() override { return (int)inputs.size(); }
  int GetInputName(int index, char* buf, int len) override {
    if (index < 0 || index >= (int)inputs.size() || !buf || len <= 0) return 0;
    int n = std::min<int>((int)inputs[index].size(), len - 1);
    std::copy_n(inputs[index].data(), n, buf);
    buf[n] = 0;
    return n;
  }
  int SetVideoInput(int i) override {
    log.Add("SetVideoInput(" + std::to_string(i) + ")");
    if (i < 0 || i >= (int)inputs.size()) return 0;
    input = i;
    return 1;
  }
  int GetSizeCount() override { return (int)sizes.size(); }
  // As the engine answers: the index itself (0 for the first size), -1
  // for an index outside 0..6, nothing written past the usable sizes.
  int GetSize(int index, int size[2]) override {
    if (index < 0 || index > 6) return -1;
    if (index < (int)sizes.size()) {
      size[0] = sizes[index].first;
      size[1] = sizes[index].second;
    }
    return index;
  }
  void SetFec(BOOL b, int k, int m) override { log.Add("SetFec(" + fakemedia::Args({b, k, m}) + ")"); }
  void SetBitRate(int kbps) override {
    log.Add("SetBitRate(" + std::to_string(kbps) + ")");
    bitRate = kbps;
  }
  int SetFrameRate(int fps) override {
    log.Add("SetFrameRate(" + std::to_string(fps) + ")");
    frameRate = fps;
    return 1;
  }
  void StopCapture() override {
    log.Add("StopCapture");
    capturing = false;
  }
};

class FakeAudioStream : public IAudioStream {
 public:
  fakemedia::CallLog log;
  std::map<int, int> params;          // GetParam/SetParam by id
  std::map<WORD, int> remoteVolumes;  // by media id
  std::map<WORD, int> remoteLevels;
  int captureDevice = -1, playDevice = -1;
  int refuseDevice = -100;  // StartCapture/StartPlay fail for this device

  int StartCapture(int d) override {
    log.Add("StartCapture(" + std::to_string(d) + ")");
    if (d == refuseDevice) return 0;
    captureDevice = d;
    return 1;
  }
  void StopCapture() override {
    log.Add("StopCapture");
    captureDevice = -1;
  }
  int StartPlay(int d) override {
    log.Add("StartPlay(" + std::to_string(d) + ")");
    if (d == refuseDevice) return 0;
    playDevice = d;
    return 1;
  }
  void StopPlay() override {
    log.Add("StopPlay");
    playDevice = -1;
  }
  int GetParam(int id, int* v) override {
    auto it = params.find(id);
    if (it == params.end() || !v) return 0;
    *v = it->second;
    return 1;
  }
  int SetParam(int id, int* v) override {
    if (!v) return 0;
    log.Add("SetParam(" + fakemedia::Args({id, *v}) + ")");
    params[id] = *v;
    return 1;
  }
  int GetRemoteVolume(WORD id) override { return remoteVolumes.count(id) ? remoteVolumes[id] : 0; }
  BOOL SetRemoteVolume(WORD id, int volume) override {
    log.Add("SetRemoteVolume(" + fakemedia::Args({id, volume}) + ")");
    remoteVolumes[id] = volume;
    return TRUE;
  }
  int GetRemoteLevel(WORD id) override { return remoteLevels.count(id) ? remoteLevels[id] : 0; }
  void SetPlayDataCallback(void*, int (*)(void*, const BYTE*, int)) override {}
};

class FakeMediaControl : public avengine::IMediaControl {
 public:
  fakemedia::CallLog log;
  FakeAudioStream audio;
  FakeVideoLocal local;
  IMediaControlNotify* notify = nullptr;
  std::map<WORD, ST_RECV_VIDEO_PARAM> receiving;  // by media id
  bool loggedIn = false, refuseLogin = false, refuseRecv = false;
  // StartRecvVideo posts the request's message to its window from a thread.
  bool firstFrameOnRecv = false;

  // The view of a media id, made on first use and kept.
  FakeVideoRemote* View(WORD id) {
    auto& v = m_views[id];
    if (!v) v = std::make_unique<FakeVideoRemote>();
    return v.get();
  }

  BOOL Init() override { return TRUE; }
  void Uninit() override {}
  void SetNotify(IMediaControlNotify* p) override { notify = p; }
  IAudioStream* GetAudioStream() override { return &audio; }
  IVideoLocal* GetVideoLocal() override { return &local; }
  IVideoRemote* GetVideoRemote(WORD id) override { return View(id); }
  BOOL LoginMediaServer(WORD id, const char* host, WORD port, DWORD) override {
    log.Add("LoginMediaServer(" + std::to_string(id) + "," + (host ? host : "") + "," + std::to_string(port) + ")");
    if (refuseLogin || !host || std::string(host).size() > 15) return FALSE;
    loggedIn = true;
    return TRUE;
  }
  BOOL LogoutMediaServer() override {
    log.Add("LogoutMediaServer");
    loggedIn = false;
    return TRUE;
  }
  void SetForceTcp(BOOL b) override { log.Add("SetForceTcp(" + std::to_string(b) + ")"); }
  BOOL StartRecvAudio(WORD id, DWORD v) override {
    log.Add("StartRecvAudio(" + fakemedia::Args({id, v}) + ")");
    return TRUE;
  }
  BOOL StopRecvAudio(WORD id) override {
    log.Add("StopRecvAudio(" + std::to_string(id) + ")");
    return TRUE;
  }
  BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM p) override {
    log.Add("StartRecvVideo(" + fakemedia::Args({p.wMediaID, p.dwValue, (long long)p.wParam, p.uMsg}) + ")");
    if (refuseRecv) return FALSE;
    receiving[p.wMediaID] = p;
    if (firstFrameOnRecv && p.hWnd && p.uMsg) View(p.wMediaID)->PostFromThread(p.hWnd, p.uMsg, p.wParam);
    return TRUE;
  }
  BOOL StopRecvVideo(WORD id) override {
    log.Add("StopRecvVideo(" + std::to_string(id) + ")");
    receiving.erase(id);
    return TRUE;
  }
  BOOL SetRender(WORD id, BOOL b) override {
    log.Add("SetRender(" + fakemedia::Args({id, b}) + ")");
    return TRUE;
  }
  void SetRecorder(BOOL b, IMediaRecordSink*) override { log.Add("SetRecorder(" + std::to_string(b) + ")"); }
  void SetRecordLocalAudio(BOOL b) override { log.Add("SetRecordLocalAudio(" + std::to_string(b) + ")"); }
  void CloseSocket() override { log.Add("CloseSocket"); }
  BOOL QueryReady() override { return loggedIn; }

 private:
  std::map<WORD, std::unique_ptr<FakeVideoRemote>> m_views;
};
