#include "DlgDocPanel.h"

#include "DocShareTree.h"
#include "DocumentResources.h"
#include "SkinScrollBarFrame.h"

BEGIN_MESSAGE_MAP(CDlgDocPanel, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgDocPanel::CDlgDocPanel(IDocTreeHost* pHost, CWnd* pParent) : CDialog(IDD_DOC_PANEL, pParent), m_pHost(pHost) {
  RegisterDocumentResources();
}

CDlgDocPanel::~CDlgDocPanel() {
  delete m_pTree;
  if (m_hScrollSkin) ::DeleteObject(m_hScrollSkin);
}

BOOL CDlgDocPanel::CreatePanel(CWnd* pParent) { return Create(IDD_DOC_PANEL, pParent); }

BOOL CDlgDocPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pTree) return TRUE;
  CRect rc;
  GetClientRect(&rc);
  m_pTree = new CDocShareTree(nullptr, m_pHost);
  if (!m_pTree->Create(
          WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
          rc, this, 0)) {
    delete m_pTree;
    m_pTree = nullptr;
    return TRUE;
  }
  m_pTree->ShowWindow(SW_SHOW);
  m_hScrollSkin = HBITMAP(::LoadImage(nullptr, "skins\\ZelBG\\Zel_BAR.bmp", IMAGE_BITMAP, 0, 0,
                                      LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE));
  return TRUE;
}

void CDlgDocPanel::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_lastSeen == CSize(cx, cy)) return;
  m_lastSeen = CSize(cx, cy);
  if (cx <= 0 || cy <= 0 || !m_pTree || !m_pTree->m_hWnd) return;
  ++m_nLayouts;
  const int w = cx - 2 > 0 ? cx - 2 : 0;
  if (!m_bLaidOut) {
    m_pTree->SetWindowPos(nullptr, 1, 0, w, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (m_hScrollSkin && AttachSkinScrollBars(m_pTree, m_hScrollSkin)) {
      MoveSkinScrollFrame(m_pTree, 1, 1, 1, 0);
      MoveSkinScrollFrame(m_pTree, -1, -1, 1, 0);
    }
    m_bLaidOut = TRUE;
  } else if (!MoveSkinScrollFrame(m_pTree, cx - m_lastLayout.cx, cy - m_lastLayout.cy, 1, 0)) {
    m_pTree->SetWindowPos(nullptr, 1, 0, w, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  m_lastLayout = CSize(cx, cy);
}

BOOL CDlgDocPanel::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(204, 234, 244));
  pDC->FillSolidRect(rc.right - 2, 0, 2, rc.Height(), RGB(65, 126, 147));
  return TRUE;
}

void CDlgDocPanel::OnDestroy() {
  // The library stops calling the tree before it goes.
  if (m_pMgr) m_pMgr->SetSink(nullptr);
  m_pMgr = nullptr;
  if (m_pTree && m_pTree->m_hWnd) m_pTree->DestroyWindow();
  delete m_pTree;
  m_pTree = nullptr;
  CDialog::OnDestroy();
}

BOOL CDlgDocPanel::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgDocPanel::SetNotifySink(IDocTreeNotify* pSink) {
  if (m_pTree) m_pTree->SetNotify(pSink);
}

void CDlgDocPanel::SetFileTrsMgr(IFileTrsMgr* pManager) {
  if (m_pMgr && m_pMgr != pManager) m_pMgr->SetSink(nullptr);
  m_pMgr = m_pTree ? pManager : nullptr;
  if (!m_pTree) return;
  m_pTree->SetFileTrsMgr(pManager);
  if (pManager) pManager->SetSink(m_pTree);
}

void CDlgDocPanel::SetOperateRight(BOOL bRight, BOOL bRefresh) {
  if (m_pTree) m_pTree->SetOperateRight(bRight, bRefresh);
}

void CDlgDocPanel::RefreshLists() {
  if (m_pTree) m_pTree->RefreshLists();
}

void CDlgDocPanel::ShareFile(const char* szPath) {
  if (m_pTree && szPath && *szPath) m_pTree->ShareDocument(szPath);
}

void CDlgDocPanel::SetLangTexts() {
  if (m_pTree) m_pTree->SetLangTexts();
}

const BYTE* CDlgDocPanel::GetSelectedDocId() { return m_pTree ? m_pTree->GetSelectedDocId() : nullptr; }
