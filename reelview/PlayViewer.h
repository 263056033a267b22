// The player's view (dialog 129): seventeen video windows, the screen
// picture and the shared media stream laid out the way the presenter's
// screen showed them. Records come in through WriteStream on the record
// reader's play thread and go straight to their player; the small command
// records (the presenter's 60-byte layout state, once a second) are copied
// into a pool and applied on the user-interface thread by timer 120.
#pragma once
#include <atomic>

#include "BufferPool.h"
#include "DlgPlayVideo.h"
#include "ViewerPanes.h"
#include "afxwin.h"
#include "avengine.h"
#include "deskshare.h"

class CXEPlayBack;

// The players the view makes: the real libraries by default, fakes in tests.
struct ReelPlayerFactory {
  IMediaPlayControl* (*CreatePlayControl)();
  void (*DestroyPlayControl)(IMediaPlayControl*);
  CXEPlayBack* (*CreateMediaPlay)(HWND hWnd, int nAudioDevice);
  int (*DestroyMediaPlay)(CXEPlayBack** ph);
  int (*PlayMediaData)(CXEPlayBack* h, int nKind, const BYTE* pData, int nLen);
  int (*AdjustPlayArea)(CXEPlayBack* h);
  // The screen player; a NULL maker leaves it out (its records are dropped).
  IScreenPlay* (*CreateScreenPlay)();
  void (*DestroyScreenPlay)(IScreenPlay*);
};
// NULL puts the real libraries back.
void SetReelPlayerFactory(const ReelPlayerFactory* pFactory);
// Unattended with VELMORA_PLAYED_FRAMES: prints what the played pictures' frame numbers were.
void PrintPlayedFrames();

// The layout state as the recording client stored it.
struct PLAY_LAYOUT_STATE {
  BYTE bytes[60];
};
static_assert(sizeof(PLAY_LAYOUT_STATE) == 60, "layout state");

class CPlayViewer : public CDialog {
 public:
  enum { kWindows = 17, kRects = 21, kCommandBuffers = 1000, kTimer = 120 };
  // Offsets in the layout state.
  enum {
    kMode = 0,
    kByte1 = 1,
    kContent = 2,
    kValue4 = 4,
    kAlone = 8,
    kByte9 = 9,
    kSplitBase = 10,
    kSplitPos = 12,
    kIds = 14,
    kSingle = 48,
    kRefWidth = 50,
    kRefHeight = 52,
    kHidden = 56
  };

  explicit CPlayViewer(CWnd* pParent = nullptr);
  ~CPlayViewer() override;

  int CreatePlayers(int nDevice);
  void DestroyPlayers();
  void RepositionScreen();
  // The record reader's play thread.
  int WriteStream(WORD wStreamId, DWORD dwFlags, const BYTE* pData, WORD wLen);
  void VideoRecv(WORD wVideoId, BOOL bShow);
  void SetMute(BOOL bMute) { m_bMute = bMute; }
  BOOL IsMuted() const { return m_bMute; }
  void SetLayout(BYTE nMode);
  // One command record (the timer's work; tests call it directly).
  void HandleSyncWinLayout(const BYTE* pData, int nLen);
  // Takes every queued command record (timer 120).
  void DrainCommands();
  // A stop of the player while the play thread waits for a free command
  // buffer: the wait ends and the record is dropped; Reset opens it again.
  void StopCommandPool() { m_cmdPool.Stop(); }
  void ResetCommandPool() { m_cmdPool.Reset(); }
  // Command records queued so far.
  LONG CommandCount() const { return m_nCommands.load(); }

  // What tests and the main dialog read.
  const CRect& Rect(int i) const { return m_rc[i]; }
  CDlgPlayVideo* VideoWnd(int i) const { return m_pVideoWnd[i]; }
  CDlgMediaWnd* MediaWnd() { return &m_mediaWnd; }
  CDlgScreenWnd* ScreenWnd() { return &m_screenWnd; }
  const PLAY_LAYOUT_STATE& Layout() const { return m_layout; }
  IMediaPlayControl* PlayControl() const { return m_pPlayControl; }
  CXEPlayBack* MediaPlay() const { return m_hMediaPlay; }
  IScreenPlay* ScreenPlay() const { return m_pScreenPlay; }
  int MarginX() const { return m_nMarginX; }
  int MarginY() const { return m_nMarginY; }
  // The window's rectangle in the view's client coordinates.
  CRect PlaceOf(CWnd* pWnd) const;

  BOOL DestroyWindow() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg LRESULT OnHelp(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  static BYTE Byte(const PLAY_LAYOUT_STATE& s, int off) { return s.bytes[off]; }
  static WORD Word(const PLAY_LAYOUT_STATE& s, int off);
  static DWORD Dword(const PLAY_LAYOUT_STATE& s, int off);
  static WORD Id(const PLAY_LAYOUT_STATE& s, int i) { return Word(s, kIds + 2 * i); }
  static void SetWord(PLAY_LAYOUT_STATE& s, int off, WORD v);
  static void SetId(PLAY_LAYOUT_STATE& s, int i, WORD v) { SetWord(s, kIds + 2 * i, v); }

  void ComputeMargins(int W, int H);
  void MoveAllWindows(int num, int den);
  void PlaceMedia(const CRect& rc);
  void AssignWindows();
  void SwapWindows(int i, int j);
  int FindWindowShowing(WORD wId) const;
  void Split();
  void HideStep();
  void ShowSingleVideo(WORD wId);
  CRect PresentationArea() const;

  const ReelPlayerFactory& Players() const;

  IMediaPlayControl* m_pPlayControl = nullptr;
  IScreenPlay* m_pScreenPlay = nullptr;
  CXEPlayBack* m_hMediaPlay = nullptr;
  CDlgPlayVideo* m_pVideoWnd[kWindows] = {};
  CDlgScreenWnd m_screenWnd;
  CDlgMediaWnd m_mediaWnd;
  CBufferPool m_cmdPool;
  PLAY_LAYOUT_STATE m_layout = {};
  PLAY_LAYOUT_STATE m_pending = {};
  int m_nMarginX = 0;
  int m_nMarginY = 0;
  CRect m_rc[kRects];
  // Set on the UI thread, read by the record reader's thread in WriteStream.
  std::atomic<BOOL> m_bMute{FALSE};
  BOOL m_bInit = FALSE;
  BOOL m_bRepaint = FALSE;
  std::atomic<LONG> m_nCommands{0};  // counted on the play thread, read by any
};
