// The video window (template 109): one camera channel of one participant,
// drawn by the media engine into the window; the window paints its
// background, waiting text and border lines, owns the right-button menu,
// asks the main window for full screen, hosts the camera pad and records
// its own video through its recorder. Messages and entry points on the UI
// thread (they check it; the rotation's swaps are posted to it); only the
// media id, its view and IsViewVisible are read from other threads.
#pragma once

#include "afxwin.h"
#include "BCMenu.h"
#include "RoomHost.h"
#include "RoomPanels.h"
#include "VideoRecorder.h"
#include "critsec.h"
#include "threadcheck.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CDlgCameraControl;
class CSkinPicture;

#define IDD_DLG_VIDEO 109
#define WM_VIDEO_FIRSTFRAME 0x9D00
#define WM_VIDEO_FULLSCREEN 0x9409
#define WM_CAMERAPAD_CLOSE (WM_USER + 200)
#define VIDEO_RECORD_TIMER 100

#define ID_VIDEO_CLOSE 32841
#define ID_VIDEO_REMOTESET 32805
#define ID_VIDEO_SHOWNAME 32807
#define ID_VIDEO_CAMERACTRL 32832
#define ID_VIDEO_CYCLE 32874
#define ID_VIDEO_LOCALREC 32846
#define ID_VIDEO_FULLVIDEO 32809

// What the menu of one window depends on.
struct VideoMenuState {
  bool hasVideo = false, self = false;
  bool right3 = false, right4 = false, right9 = false, right17 = false, right18 = false;
  int ext = 0, area = 2, mode = 0;
  WORD mainVideoID = 0;
  bool fullScreen = false, drawName = true, padOpen = false, inCycle = false, recording = false;
  bool layoutFullScreen = false, chatVisible = false, screenBroadcast = false, mediaSharing = false;
};

struct VideoMenuItem {
  UINT id;          // 0: separator
  const char* key;  // language key of the caption
  bool enabled, checked;
};

class XDlgBase : public CDialog, public IVideoWindow {
 public:
  explicit XDlgBase(CWnd* pParent = nullptr);
  ~XDlgBase() override;
  BOOL CreatePanel(CWnd* pParent);

  // IVideoWindow
  CWnd* GetWnd() override { return this; }
  void SetIndex(int nIndex) override {
    m_uiThread.Check("XDlgBase::SetIndex");
    m_nIndex = nIndex;
  }
  int GetIndex() override {
    m_uiThread.Check("XDlgBase::GetIndex");
    return m_nIndex;
  }
  WORD GetMediaID() override;
  void SetMediaID(WORD wMediaID) override;
  void SetRecvParam(DWORD dwParam) override {
    CCritScope lock(m_lock);
    m_dwRecvParam = dwParam;
  }
  void SetVideoView(IVideoRemote* pView) override;
  void OnRecVideoDataMsg(const char* szUserName) override;
  void ReopenVideo(avengine::IMediaControl* pControl) override;
  void StopLocalRecord() override;
  void ResetFullScreen() override {
    m_uiThread.Check("XDlgBase::ResetFullScreen");
    m_bFullScreen = FALSE;
  }
  void PostFullScreen(BOOL bOn) override;

  BOOL ReopenVideoEx(avengine::IMediaControl* pControl);
  BOOL StartLocalRecord();
  BOOL IsViewVisible() override { return m_bViewVisible; }
  IVideoRemote* GetVideoView() {
    CCritScope lock(m_lock);
    return m_pVideoViewControl;
  }
  void GetUserName(char* szBuffer, size_t nSize);
  void UpdateCameraPad();
  // The picture's rectangle now, less the camera pad's band when the pad is
  // open: where the view draws.
  CRect ViewRect();
  void OpenCameraControl();
  void CloseCameraControl();
  CDlgCameraControl* GetCameraPad() {
    m_uiThread.Check("XDlgBase::GetCameraPad");
    return m_pCameraPad;
  }
  BOOL IsRecording() const {
    m_uiThread.Check("XDlgBase::IsRecording");
    return m_bRecording;
  }
  BOOL IsFullScreen() const {
    m_uiThread.Check("XDlgBase::IsFullScreen");
    return m_bFullScreen;
  }
  BOOL HasFirstFrame() const {
    m_uiThread.Check("XDlgBase::HasFirstFrame");
    return m_bFirstFrame;
  }
  void SetRecorder(std::unique_ptr<IVideoRecorder> recorder) {
    m_uiThread.Check("XDlgBase::SetRecorder");
    m_recorder = std::move(recorder);
  }
  // Builds the popup from the host's state (the items read back by tests).
  void BuildMenu();
  BCMenu& GetMenu() {
    m_uiThread.Check("XDlgBase::GetMenu");
    return m_menu;
  }
  VideoMenuState MenuState();

  // The menu's items for a state, in order, with their enable/check rules.
  static std::vector<VideoMenuItem> MenuItems(const VideoMenuState& s);
  // Where the picture goes: the client rectangle less the border, letterboxed
  // for the large window of the five-way layout with the chat hidden.
  static CRect PictureRect(const CRect& rcClient, CPoint posInParent, int nMode, BOOL bChatVisible);
  // One path component from a participant's name: separators, ':', control
  // characters and the names "." and ".." replaced, at most 64 bytes; the
  // user id when nothing usable is left.
  static std::string SafeFolderName(const char* szName, WORD wUserID);

  // Shared background pictures of all windows (large, small).
  static void ReleaseSharedPictures();

  // The window region cut by the four shared corner bitmaps (top-left,
  // top-right, bottom-left, bottom-right): pixels of a 32-bit corner whose
  // alpha is 0 are taken out. Nothing in the program loads the corners, so
  // there it only logs its failure.
  void SetRgnVideo();
  // Shares corner bitmaps with every window (not owned; NULL clears).
  static void SetCornerBitmaps(HBITMAP hTopLeft, HBITMAP hTopRight, HBITMAP hBottomLeft, HBITMAP hBottomRight);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnDestroy();
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);
  afx_msg LRESULT OnFirstFrame(WPARAM, LPARAM);
  afx_msg LRESULT OnCameraPadClose(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void OnCloseVideo();
  void OnRemoteSet();
  void OnShowName();
  void OnFullScreen();
  void OnCameraCtrl();
  void OnVideoCycle();
  void OnLocalRecord();
  void DrawWaitText(CDC* pDC, const CRect& rc);
  CPoint PosInParent();
  BOOL MayUseVideo();

 private:
  // The UI thread: what only it touches is bound to it, not locked.
  CThreadChecker m_uiThread;
  CDlgCameraControl* m_pCameraPad GUARDED_BY(m_uiThread) = nullptr;
  CCritSection m_lock;  // the media id and its view: the engine's and the rotation's threads read them
  IVideoRemote* m_pVideoViewControl GUARDED_BY(m_lock) = nullptr;
  WORD m_wMediaID GUARDED_BY(m_lock) = 0;
  BCMenu m_menu GUARDED_BY(m_uiThread);
  std::string m_strUserName GUARDED_BY(m_uiThread) = "Test";
  BOOL m_bDrawName GUARDED_BY(m_uiThread) = TRUE;
  BOOL m_bFullScreen GUARDED_BY(m_uiThread) = FALSE;
  BOOL m_bFirstFrame GUARDED_BY(m_uiThread) = FALSE;
  int m_nIndex GUARDED_BY(m_uiThread) = 0;
  DWORD m_dwRecvParam GUARDED_BY(m_lock) = 0;
  std::atomic<BOOL> m_bViewVisible{TRUE};  // read by the rotation thread
  BOOL m_bRecording GUARDED_BY(m_uiThread) = FALSE;
  std::unique_ptr<IVideoRecorder> m_recorder GUARDED_BY(m_uiThread);
};
