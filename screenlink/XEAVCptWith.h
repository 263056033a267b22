// CXEAVCptWith: plays one received stream. Takes the stream header and the
// pieces (reassembled by CXEFrmMaker), and keeps the play window and the
// sound device the caller chose.
//
// Built so far: the header (a refused header leaves the current stream
// playing; the same header again changes nothing; a header of another
// stream closes the current one first), the open and closed states, the
// window notice 27782, and frames refused while closed. Decoding, the
// queues and the output devices come with the player's output classes.
#pragma once

#include <vector>

#include "FrmMaker.h"
#include "MemAllocator.h"
#include "XEFormat.h"
#include "windows.h"

// Posted to the play window when a stream opens: wParam 0x6000 for a stream
// without video, 0x6001 for one without audio.
constexpr UINT XE_WM_STREAM_KIND = 27782;
constexpr WPARAM XE_STREAM_NO_VIDEO = 0x6000;
constexpr WPARAM XE_STREAM_NO_AUDIO = 0x6001;

class CXEAVCptWith : public CXEFrmMaker {
 public:
  static constexpr BYTE kNoMedia = 255;

  explicit CXEAVCptWith(CLog* pLog);
  ~CXEAVCptWith() override;

  HRESULT Open(const BYTE* pHeader, int nLen) override;
  HRESULT Close() override;
  HRESULT OnFrame(INSSBuffer* pFrame, BYTE bFrameNo) override;

  BOOL SetPlayWindow(HWND hWnd, int nAudioDevice);
  BOOL AdjustPlayArea();

  BOOL IsOpen();
  BYTE MediaId();
  BOOL HasAudio();
  BOOL HasVideo();
  HWND PlayWindow() const { return m_hWnd; }
  int AudioDevice() const { return m_nAudioDevice; }

 private:
  CSampleAllocator m_alloc;
  CRITICAL_SECTION m_cs;  // the header and the open state
  std::vector<BYTE> m_header;
  BYTE m_bMediaId = kNoMedia;
  BOOL m_bHasAudio = FALSE;
  BOOL m_bHasVideo = FALSE;
  BOOL m_bClosed = TRUE;
  HWND m_hWnd = nullptr;
  int m_nAudioDevice = -1;
};
