#include "DlgStatusBar.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "RoomResources.h"

namespace {

CSize BitmapSize(HBITMAP b) {
  BITMAP bm = {};
  if (b) ::GetObject(b, sizeof bm, &bm);
  return CSize(bm.bmWidth, bm.bmHeight);
}

void Blit(CDC* pDC, HBITMAP b, int x, int y) {
  CSize sz = BitmapSize(b);
  HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ old = ::SelectObject(mem, b);
  ::BitBlt(pDC->m_hDC, x, y, sz.cx, sz.cy, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgStatusBar, CDialog)
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgStatusBar::CDlgStatusBar(CWnd* pParent) : CDialog(IDD_DLG_STATUSBAR, pParent) {}

CDlgStatusBar::~CDlgStatusBar() {
  for (HBITMAP b : {m_hStrip, m_hFrame, m_hRight, m_hLeft})
    if (b) ::DeleteObject(b);
  for (HBITMAP b : m_hIcons)
    if (b) ::DeleteObject(b);
}

BOOL CDlgStatusBar::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return Create(IDD_DLG_STATUSBAR, pParent);
}

CString CDlgStatusBar::FormatStatus(const CString& format, const char* conv, const char* s, int d) {
  if (!FormatTakes(format, conv)) return format;
  CString out;
  if (conv[0] == 's')
    out.Format(format, s ? s : "");
  else
    out.Format(format, d);
  return out;
}

CString CDlgStatusBar::ElapsedText(DWORD ms) {
  CString t;
  t.Format("%02d:%02d", (int)(ms / 3600000), (int)(ms / 60000 % 60));
  return t;
}

BOOL CDlgStatusBar::OnInitDialog() {
  m_uiThread.Check("CDlgStatusBar::OnInitDialog");
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DLG_STATUSBAR);
  CTransparentStatic* texts[5] = {&m_stcConfName, &m_stcMode, &m_stcUser, &m_stcCount, &m_stcTime};
  const int ids[5] = {IDC_STATUS_CONFNAME, IDC_STATUS_MODE, IDC_STATUS_USER, IDC_STATUS_COUNT, IDC_STATUS_TIME};
  for (int i = 0; i < 5; ++i) {
    texts[i]->SubclassDlgItem(ids[i], this);
    texts[i]->SetAlignLeft();
    texts[i]->SetTextColor(RGB(0, 0, 0));
  }
  m_btnConfName.SubclassDlgItem(1108, this);
  m_btnMode.SubclassDlgItem(1109, this);
  m_btnUser.SubclassDlgItem(1110, this);
  m_btnCount.SubclassDlgItem(1111, this);
  m_btnTime.SubclassDlgItem(1112, this);
  m_dwStartTime = ::GetTickCount();
  SetTimer(STATUS_TIMER, 10000, NULL);
  m_hStrip = LoadSkinBitmap("skins\\useStatuBar.bmp");
  m_hFrame = LoadSkinBitmap("skins\\horseframe.bmp");
  m_hRight = LoadSkinBitmap("skins\\rightbottom.bmp");
  m_hLeft = LoadSkinBitmap("skins\\leftbottom.bmp");
  m_nLastMinutes = 0;
  m_marquee.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_STATUS_MARQUEE);
  LoadIcons();
  ArrangeItems();
  return TRUE;
}

void CDlgStatusBar::LoadIcons() {
  m_uiThread.Check("CDlgStatusBar::LoadIcons");
  static const char* const kFiles[5] = {"skins\\ZelBG\\status_confname.bmp", "skins\\ZelBG\\status_confmode.bmp",
                                        "skins\\ZelBG\\status_confuser.bmp", "skins\\ZelBG\\status_confcount.bmp",
                                        "skins\\ZelBG\\status_conftime.bmp"};
  CImageButton* buttons[5] = {&m_btnConfName, &m_btnMode, &m_btnUser, &m_btnCount, &m_btnTime};
  for (int i = 0; i < 5; ++i) {
    m_hIcons[i] = LoadSkinBitmap(kFiles[i]);
    if (m_hIcons[i] && buttons[i]->m_hWnd) buttons[i]->SetBitmaps(m_hIcons[i], RGB(255, 0, 0), m_hIcons[i], RGB(255, 0, 0));
  }
}

void CDlgStatusBar::ArrangeItems() {
  m_uiThread.Check("CDlgStatusBar::ArrangeItems");
  CRect rc;
  GetClientRect(&rc);
  const int L = rc.left, s = 140;
  struct {
    CWnd* icon;
    CWnd* text;
    int x, width;
  } items[5] = {{&m_btnConfName, &m_stcConfName, 30, 210},
                {&m_btnMode, &m_stcMode, 30 + 3 * s / 2, s},
                {&m_btnUser, &m_stcUser, 30 + 3 * s, s},
                {&m_btnCount, &m_stcCount, 30 + 9 * s / 2, s},
                {&m_btnTime, &m_stcTime, 30 + 9 * s / 2 + s, s}};
  for (auto& it : items) {
    if (it.icon->m_hWnd) it.icon->MoveWindow(L + it.x, 10, 9, 9);
    if (it.text->m_hWnd) it.text->MoveWindow(L + it.x + 12, 7, it.width, 22);
  }
}

void CDlgStatusBar::UpdateTexts() {
  m_uiThread.Check("CDlgStatusBar::UpdateTexts");
  CString mode = m_bConfMode == 0 ? LoadLangText("CTRLS_FREEMODE")
                 : m_bConfMode == 1 ? LoadLangText("CTRLS_CHAIRMODE")
                                    : CString();
  struct {
    CTransparentStatic* stc;
    const char* key;
    const char* conv;
    CString s;
    int d;
  } rows[5] = {{&m_stcConfName, "CTRLS_CONFNAMEE", "s", m_strConfName, 0},
               {&m_stcMode, "CTRLS_CMODE", "s", mode, 0},
               {&m_stcUser, "CTRLS_PARTI", "s", m_strUserName, 0},
               {&m_stcCount, "CTRLS_ONLINECOUNT", "d", CString(), m_nOnlineCount},
               {&m_stcTime, "CTRLS_TIME", "s", m_strTime, 0}};
  for (auto& r : rows)
    if (r.stc->m_hWnd) {
      CString text = FormatStatus(LoadLangText(r.key), r.conv, r.s, r.d);
      CString shown;
      r.stc->GetWindowText(shown);
      if (text == shown) continue;
      r.stc->SetWindowText(text);
      // The text is transparent: the strip under it is drawn again first, at
      // once, so the new text never lands on the old one.
      CRect rc;
      r.stc->GetWindowRect(&rc);
      ScreenToClient(&rc);
      RedrawWindow(&rc, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

void CDlgStatusBar::SetConfName(const char* szName) {
  m_uiThread.Check("CDlgStatusBar::SetConfName");
  m_strConfName = szName ? szName : "";
  UpdateTexts();
}

void CDlgStatusBar::SetConfMode(BYTE bMode) {
  m_uiThread.Check("CDlgStatusBar::SetConfMode");
  m_bConfMode = bMode;
  UpdateTexts();
}

void CDlgStatusBar::SetLocalUserName(const char* szName) {
  m_uiThread.Check("CDlgStatusBar::SetLocalUserName");
  m_strUserName = szName ? szName : "";
  UpdateTexts();
}

void CDlgStatusBar::SetOnlineCount(int nCount) {
  m_uiThread.Check("CDlgStatusBar::SetOnlineCount");
  m_nOnlineCount = nCount;
  UpdateTexts();
}

void CDlgStatusBar::ReloadTexts() {
  m_uiThread.Check("CDlgStatusBar::ReloadTexts");
  UpdateTexts();
}

void CDlgStatusBar::KillTimers() {
  m_uiThread.Check("CDlgStatusBar::KillTimers");
  if (m_hWnd) KillTimer(STATUS_TIMER);
}

void CDlgStatusBar::OnTimer(UINT_PTR nIDEvent) {
  m_uiThread.Check("CDlgStatusBar::OnTimer");
  if (nIDEvent != STATUS_TIMER) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  DWORD e = ::GetTickCount() - m_dwStartTime;
  int minutes = (int)(e / 60000 % 60);
  if (minutes != m_nLastMinutes) {
    m_strTime = ElapsedText(e);
    m_nLastMinutes = minutes;
    UpdateTexts();
  }
}

void CDlgStatusBar::SetMarqueeText(const char* szText) {
  m_uiThread.Check("CDlgStatusBar::SetMarqueeText");
  if (szText && *szText) {
    m_bMarqueeShown = 1;
    m_strMarquee = szText;
  } else {
    m_bMarqueeShown = 0;
    m_strMarquee.Empty();
    if (m_marquee.m_hWnd) {
      CRect rc;
      m_marquee.GetWindowRect(&rc);
      ScreenToClient(&rc);
      InvalidateRect(&rc, TRUE);
    }
  }
  m_marquee.SetText(m_strMarquee);
}

BOOL CDlgStatusBar::OnEraseBkgnd(CDC* pDC) {
  m_uiThread.Check("CDlgStatusBar::OnEraseBkgnd");
  if (!m_hStrip || !m_hFrame || !m_hRight || !m_hLeft) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  CSize right = BitmapSize(m_hRight), left = BitmapSize(m_hLeft), strip = BitmapSize(m_hStrip);
  Blit(pDC, m_hRight, rc.right - right.cx, 0);
  Blit(pDC, m_hLeft, 0, rc.bottom - left.cy);
  HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ old = ::SelectObject(mem, m_hStrip);
  ::StretchBlt(pDC->m_hDC, rc.left + left.cx, 0, rc.Width() - 2 * left.cx, rc.Height(), mem, 0, 0, strip.cx,
               strip.cy, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  if (m_bMarqueeShown && m_stcConfName.m_hWnd) {
    CRect text;
    m_stcConfName.GetWindowRect(&text);
    CSize frame = BitmapSize(m_hFrame);
    Blit(pDC, m_hFrame, (rc.Width() - left.cx - text.Width() - frame.cx) / 2, 0);
  }
  return TRUE;
}

void CDlgStatusBar::OnSize(UINT nType, int cx, int cy) {
  m_uiThread.Check("CDlgStatusBar::OnSize");
  CDialog::OnSize(nType, cx, cy);
  if (!m_hRight || !m_hFrame || !m_stcConfName.m_hWnd || !m_marquee.m_hWnd) return;
  CRect text;
  m_stcConfName.GetWindowRect(&text);
  CSize right = BitmapSize(m_hRight), frame = BitmapSize(m_hFrame);
  int x = (cx - right.cx - text.Width() - frame.cx) / 2;
  m_marquee.MoveWindow(x, 6, frame.cx, frame.cy - 6);
  if (m_bMarqueeShown) {
    m_marquee.SetText("");
    m_marquee.SetText(m_strMarquee);
  }
}

// Nothing is drawn here: the strip is the background, drawn when erased.
// Beginning the paint erases it where that is pending (after a move or a
// relayout), so the transparent texts never land on old pixels.
void CDlgStatusBar::OnPaint() { CPaintDC dc(this); }

HBRUSH CDlgStatusBar::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  m_uiThread.Check("CDlgStatusBar::OnCtlColor");
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(0, 0, 0));
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlgStatusBar::PreTranslateMessage(MSG* pMsg) {
  m_uiThread.Check("CDlgStatusBar::PreTranslateMessage");
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}
