// The whiteboard page of the main window (dialog 131): an empty child that
// holds the whiteboard library's frame, relays the main window's requests to
// the library's data conference, frame and file manager, and keeps the frame
// filling its client area. The library (libslatepad.so) is loaded on first
// use and reached through its two exports by name. User-interface thread.
#pragma once

#include "afxwin.h"
#include "SharingPanels.h"

class IDataCtr;
class IWBFrame;

#define IDD_WHITEBOARD 131
// The whiteboard's text entry: Enter reaches it; elsewhere Enter and Esc do nothing.
#define IDC_WB_TEXT_ENTRY 10001

class CDlgWhiteBoard : public CDialog, public IWhiteBoardHost {
 public:
  explicit CDlgWhiteBoard(CWnd* pParent = nullptr);
  ~CDlgWhiteBoard() override;
  BOOL CreatePanel(CWnd* pParent);

  // IWhiteBoardHost
  CWnd* GetWnd() override { return this; }
  void SetEventSink(IWBEventSink* pSink) override;
  int Login(const char* szHost, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD dwKey) override;
  void Logout() override;
  void SetOperateRight(BOOL bRight) override;
  void OnKeyDown(UINT nKey) override;
  void NewWhiteBoard() override;
  void SetDocPanel(IDocPanel* pDocPanel) override { m_pDocPanel = pDocPanel; }
  IFileTrsMgr* GetFileManager() override { return m_pFileTrsMgr; }
  void SetPointerMode(BOOL bOn) override;
  void SetLanguageFile(const char* szPath) override;
  void ShareFile(const char* szPath, BOOL bSaveToServer) override;
  void ConvertFile(const char* szPath, BOOL bSaveToServer) override;

  IDataCtr* GetDataCtr() const { return m_pDataCtr; }
  IWBFrame* GetFrame() const { return m_pFrame; }

  // The library's two exports; tests may put their own in place (NULL
  // restores the library's).
  using InitFn = IDataCtr* (*)(HWND);
  using DestroyFn = int (*)(IDataCtr*);
  static void SetLibraryForTest(InitFn init, DestroyFn destroy);
  // The sink goes (the main window's end): the library, whose connection
  // thread may outlive its page, no longer reports to it.
  static void ForgetSink(IWBEventSink* pSink);

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  // The folder the panel's tree has selected, else the list's root.
  void TargetFolder(BYTE id[16]);

  IDataCtr* m_pDataCtr = nullptr;
  IWBFrame* m_pFrame = nullptr;
  IFileTrsMgr* m_pFileTrsMgr = nullptr;
  IDocPanel* m_pDocPanel = nullptr;
  IWBEventSink* m_pRelay = nullptr;  // forwards the library's events to the main window's sink
};
