// The media engine as the main program and the record player see it: the
// exported functions of libavengine.so and the interfaces they hand out.
//
//   IMediaControl* mc = OrvMedia_CreateMediaControl(0);   // full control, Init done
//   mc->SetNotify(&myNotify);
//   mc->LoginMediaServer(myId, "10.0.0.5", 5000, access);
//   mc->GetAudioStream()->StartCapture(0);  ... mc->StartRecvAudio(peerId, 0);
//   mc->LogoutMediaServer();
//   OrvMedia_DestroyMediaControl(mc);                      // Uninit, then delete
//
// Observer calls come on the engine's threads (control thread, stream
// thread); every object handed out is freed by the library.
#pragma once

#include "windef.h"

#define AVENGINE_API extern "C" __attribute__((visibility("default")))

#include "include/VideoFrameSink.h"
struct tagBITMAPINFOHEADER;

// Receives the local audio packets and every sent or received video packet,
// each starting with its stream packet head.
struct IMediaRecordSink {
  virtual void OnAudioData(DWORD dwValue, BYTE* pPacket, int nLen) = 0;     // dwValue is 1
  virtual void OnVideoData(BOOL bStartOfFrame, BYTE* pPacket, int nLen) = 0;
 protected:
  ~IMediaRecordSink() = default;
};

struct IAudioStream {
  virtual int StartCapture(int nDevice) = 0;
  virtual void StopCapture() = 0;
  virtual int StartPlay(int nDevice) = 0;
  virtual void StopPlay() = 0;
  virtual int GetParam(int id, int* pValue) = 0;
  virtual int SetParam(int id, int* pValue) = 0;
  virtual int GetRemoteVolume(WORD wMediaID) = 0;
  virtual BOOL SetRemoteVolume(WORD wMediaID, int volume) = 0;
  virtual int GetRemoteLevel(WORD wMediaID) = 0;
  virtual void SetPlayDataCallback(void* user, int (*cb)(void* user, const BYTE* data, int len)) = 0;
  virtual ~IAudioStream() = default;
};

// A shown video: a received stream, a replayed one, or the local preview.
struct IVideoRemote {
  virtual BOOL StartPreview(WPARAM wParam, HWND hWnd, UINT msg) = 0;
  virtual void StopPreview() = 0;
  virtual void SetPreviewPos(RECT* r) = 0;
  virtual void Refresh() = 0;
  virtual BOOL Snapshot(char* path) = 0;
  virtual void SetDrawTextAt(char* text, int x, int y, BOOL bShow) = 0;
  virtual int SetFrameSink(int cookie, IVideoFrameSink* sink) = 0;
  virtual int GetVideoFormat(tagBITMAPINFOHEADER* out) = 0;
  virtual void EnableRender(BOOL bEnable) = 0;
  virtual void SetDrawText(char* text, BOOL bShow) = 0;
  virtual int AddPicture(char* path, int x, int y, BOOL bShow) = 0;
  virtual int SetLogo(char* path, int pos, BOOL bShow) = 0;
 protected:
  virtual ~IVideoRemote() = default;
};

// The local camera.
struct IVideoLocal {
  virtual BOOL StartCapture(int device, int encoder, int reserved, int frameRate, int quality1, int kbps1,
                            int quality2, int kbps2, int maxKbps, int width, int height) = 0;
  virtual void SetVideoWidth(BYTE bVideoSizeType) = 0;
  virtual int ShowProperty(HWND parent) = 0;
  virtual int GetInputCount() = 0;
  virtual int GetInputName(int index, char* buf, int len) = 0;
  virtual int SetVideoInput(int input) = 0;
  virtual int GetSizeCount() = 0;
  virtual int GetSize(int index, int size[2]) = 0;
  virtual void SetFec(BOOL bEnable, int k, int m) = 0;
  virtual void SetBitRate(int kbps) = 0;
  virtual int SetFrameRate(int fps) = 0;
  virtual void StopCapture() = 0;
  virtual ~IVideoLocal() = default;
};

// Reports of a media control (IMediaControlNotify): one declaration, shared
// with the main program's headers.
#include "include/IMediaControlNotify.h"

struct ST_RECV_VIDEO_PARAM {
  WORD wMediaID;
  DWORD dwValue;   // request value sent to the server
  WPARAM wParam;   // the view's StartPreview values
  HWND hWnd;
  UINT uMsg;
};

struct ST_PLAY_VIDEO_PARAM {
  WORD wMediaID;
  WPARAM wParam;
  HWND hWnd;
  UINT uMsg;
};

// In its own namespace: DirectShow, which the capture code uses in the same
// program, has an IMediaControl of its own.
namespace avengine {
struct IMediaControl {
  virtual ~IMediaControl() = default;
  virtual BOOL Init() = 0;
  virtual void Uninit() = 0;
  virtual void SetNotify(IMediaControlNotify* pNotify) = 0;
  virtual IAudioStream* GetAudioStream() = 0;
  virtual IVideoLocal* GetVideoLocal() = 0;
  virtual IVideoRemote* GetVideoRemote(WORD wMediaID) = 0;
  // FALSE for a host of more than 15 characters.
  virtual BOOL LoginMediaServer(WORD wMediaID, const char* host, WORD wPort, DWORD dwValue) = 0;
  virtual BOOL LogoutMediaServer() = 0;
  virtual void SetForceTcp(BOOL bForce) = 0;
  virtual BOOL StartRecvAudio(WORD wMediaID, DWORD dwValue) = 0;
  virtual BOOL StopRecvAudio(WORD wMediaID) = 0;
  virtual BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM param) = 0;
  virtual BOOL StopRecvVideo(WORD wMediaID) = 0;
  virtual BOOL SetRender(WORD wMediaID, BOOL bRender) = 0;
  virtual void SetRecorder(BOOL bRecord, IMediaRecordSink* pSink) = 0;
  virtual void SetRecordLocalAudio(BOOL bRecord) = 0;
  virtual void CloseSocket() = 0;
  virtual BOOL QueryReady() = 0;
};
}  // namespace avengine
using avengine::IMediaControl;

struct IMediaPlayControl {
  virtual int Init(int nPlayDevice) = 0;
  virtual void Uninit() = 0;
  virtual BOOL StartRecvVideo(ST_PLAY_VIDEO_PARAM param) = 0;
  virtual BOOL StopRecvVideo(WORD wMediaID) = 0;
  virtual IVideoRemote* GetVideoRemote(WORD wMediaID) = 0;
  virtual void PlayAudioStrm(BYTE* pPacket, int nLen) = 0;
  virtual void PlayVideoStrm(BYTE* pPacket, int nLen) = 0;
  virtual ~IMediaPlayControl() = default;
};

AVENGINE_API IMediaControl* OrvMedia_CreateMediaControl(int bVideoOnly);
AVENGINE_API void OrvMedia_DestroyMediaControl(IMediaControl* p);
AVENGINE_API IMediaPlayControl* OrvMedia_CreateMediaPlayControl();
AVENGINE_API void OrvMedia_DestroyMediaPlayControl(IMediaPlayControl* p);
AVENGINE_API int OrvMedia_Audio_GetCapDevicesCount();
AVENGINE_API int OrvMedia_Audio_GetCapDeviceName(unsigned int index, char* buffer, unsigned int size);
AVENGINE_API int OrvMedia_Audio_GetPlayDevicesCount();
AVENGINE_API int OrvMedia_Audio_GetPlayDeviceName(unsigned int index, char* buffer, unsigned int size);
AVENGINE_API unsigned char OrvMedia_Audio_GetCodecCount();
AVENGINE_API unsigned int OrvMedia_Audio_GetCodecName(unsigned char index, unsigned char* codecId, char* buffer,
                                                      unsigned int size);
AVENGINE_API int OrvMedia_Video_GetEncoderCount();
AVENGINE_API int OrvMedia_Video_GetEncoderName(int index, char* buffer, int size);
AVENGINE_API int OrvMedia_Video_GetDevicesCount();
AVENGINE_API int OrvMedia_Video_GetDeviceName(int index, char* buffer, int size);
AVENGINE_API void VIDEORenderEnablePostProc(DWORD id, BOOL enable);
