// The document panel (dialog 130): the side panel of the main window that
// holds the shared-document tree in skinned scroll bars and relays the main
// window's requests to it. User-interface thread.
#pragma once

#include "afxwin.h"
#include "SharingPanels.h"

class CDocShareTree;
class IDocTreeHost;

#define IDD_DOC_PANEL 130

class CDlgDocPanel : public CDialog, public IDocPanel {
 public:
  CDlgDocPanel(IDocTreeHost* pHost, CWnd* pParent = nullptr);
  ~CDlgDocPanel() override;
  BOOL CreatePanel(CWnd* pParent);

  // IDocPanel
  CWnd* GetWnd() override { return this; }
  void SetNotifySink(IDocTreeNotify* pSink) override;
  void SetFileTrsMgr(IFileTrsMgr* pManager) override;
  void SetOperateRight(BOOL bRight, BOOL bRefresh) override;
  void RefreshLists() override;
  void ShareFile(const char* szPath) override;
  void SetLangTexts() override;
  const BYTE* GetSelectedDocId() override;

  CDocShareTree* GetTree() const { return m_pTree; }
  int LayoutCount() const { return m_nLayouts; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnDestroy();
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  IDocTreeHost* m_pHost;
  CDocShareTree* m_pTree = nullptr;
  IFileTrsMgr* m_pMgr = nullptr;
  HBITMAP m_hScrollSkin = nullptr;
  BOOL m_bLaidOut = FALSE;
  CSize m_lastLayout;
  CSize m_lastSeen;
  int m_nLayouts = 0;
};
