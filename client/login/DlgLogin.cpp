#include "DlgLogin.h"

#include "DebugLog.h"
#include "LoginResources.h"
#include "LoginRoad.h"
#include "OrvApp.h"
#include "SkinWindow.h"

namespace {
enum { TIMER_ANIMATE = 1000, TIMER_CMDLINE = 1500 };
// Posted by the connect thread when it is done: wParam is TRUE once connected.
constexpr UINT WM_LOGIN_CONNECTED = WM_APP + 0x4C;

void Place(CWnd* dlg, int id, int x, int y, int w, int h) {
  if (CWnd* item = dlg->GetDlgItem(id)) item->MoveWindow(x, y, w, h, FALSE);
}
}  // namespace

BEGIN_MESSAGE_MAP(CDlgLogin, CSkinDialog)
ON_BN_CLICKED(IDC_LOGIN_NEXT, OnConnect)
ON_CBN_SELCHANGE(IDC_LOGIN_SERVER, OnSelChangeServer)
ON_WM_NCHITTEST()
ON_WM_CTLCOLOR()
ON_WM_PAINT()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_LOGIN_CLOSE, OnCloseButton)
ON_MESSAGE(WM_LOGIN_CONNECTED, OnConnectDone)
END_MESSAGE_MAP()

CDlgLogin::CDlgLogin(CWnd* pParent)
    : CSkinDialog(IDD_LOGIN, pParent),
      m_bFromCmdLine(0),
      m_bSavePass(FALSE),
      m_bAutoLogin(FALSE),
      m_nDots(0),
      m_bRun(0),
      m_key{} {
  RegisterLoginResources();
}

CDlgLogin::~CDlgLogin() {
  if (m_hThread) {
    WaitForWorker(m_hThread);
    ::CloseHandle(m_hThread);
  }
  m_strPassword.Empty();
}

void CDlgLogin::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LOGIN_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_LOGIN_SERVER, m_cbServer);
  DDX_Control(pDX, IDC_LOGIN_SAVEPASS, m_chkSavePass);
  DDX_Control(pDX, IDC_LOGIN_USER, m_edUser);
  DDX_Control(pDX, IDC_LOGIN_PASSWORD, m_edPass);
  DDX_Text(pDX, IDC_LOGIN_USER, m_strUserName);
  DDV_MaxChars(pDX, m_strUserName, 20);
  DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
  DDV_MaxChars(pDX, m_strPassword, 15);
  DDX_Check(pDX, IDC_LOGIN_SAVEPASS, m_bSavePass);
  DDX_CBString(pDX, IDC_LOGIN_SERVER, m_strServer);
  DDV_MaxChars(pDX, m_strServer, 256);
  DDX_Check(pDX, IDC_LOGIN_AUTOLOGIN, m_bAutoLogin);
}

BOOL CDlgLogin::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_LOGIN);
  if (AppLanguageName() == "English")
    m_rcAnimate.SetRect(235, 12, 350, 40);
  else
    m_rcAnimate.SetRect(225, 10, 350, 40);
  Place(this, IDC_LOGIN_TITLE, 30, 10, 196, 21);
  Place(this, IDC_LOGIN_SERVER_LABEL, 0, 107, 120, 16);
  Place(this, IDC_LOGIN_USER_LABEL, 0, 146, 120, 16);
  Place(this, IDC_LOGIN_PASSWORD_LABEL, 0, 183, 120, 16);
  Place(this, IDC_LOGIN_SERVER, 146, 104, 180, 20);
  Place(this, IDC_LOGIN_USER, 146, 141, 180, 20);
  Place(this, IDC_LOGIN_PASSWORD, 146, 178, 180, 20);
  Place(this, IDC_LOGIN_AUTOLOGIN, 146, 218, 14, 16);
  Place(this, IDC_LOGIN_AUTOLOGIN_LABEL, 163, 218, 120, 16);
  Place(this, IDC_LOGIN_SAVEPASS, 266, 238, 14, 16);
  Place(this, IDC_LOGIN_SAVEPASS_LABEL, 283, 238, 120, 16);
  Place(this, IDC_LOGIN_NEXT, 80, 235, 68, 24);
  Place(this, IDCANCEL, 175, 235, 68, 24);
  Place(this, IDC_LOGIN_CLOSE, 490, 7, 20, 19);

  m_strIni = g_strMainIni;
  LoadPassKey(m_strIni, m_key);
  LoadServerList();
  // Shown again after a failed login, the server text is the entry in its
  // saved form: the field shows the entry's label, with the entry chosen.
  int entry = -1;
  for (const auto& a : m_addresses) {
    CString label;
    m_cbServer.GetLBText(a.first, label);
    if (!m_strServer.IsEmpty() && m_strServer == a.second + ":" + label) {
      m_strServer = label;
      entry = a.first;
      break;
    }
  }

  m_bAutoLogin = g_bAutoLogin != 0;
  GetDlgItem(IDC_LOGIN_AUTOLOGIN_LABEL)->ShowWindow(g_bVerOlympic ? SW_SHOW : SW_HIDE);
  GetDlgItem(IDC_LOGIN_AUTOLOGIN)->ShowWindow(g_bVerOlympic ? SW_SHOW : SW_HIDE);
  UpdateData(FALSE);
  if (entry >= 0) m_cbServer.SetCurSel(entry);

  if (m_strServer.IsEmpty() && m_cbServer.GetCount() > 0) {
    m_cbServer.SetCurSel(0);
    m_cbServer.GetLBText(0, m_strServer);
    OnSelChangeServer();
    UpdateData(FALSE);
  }

  static const int labels[6] = {IDC_LOGIN_SERVER_LABEL,   IDC_LOGIN_USER_LABEL,      IDC_LOGIN_PASSWORD_LABEL,
                                IDC_LOGIN_SAVEPASS_LABEL, IDC_LOGIN_AUTOLOGIN_LABEL, IDC_LOGIN_TITLE};
  for (int i = 0; i < 6; ++i) m_labels[i].SubclassDlgItem(labels[i], this);
  m_labels[3].SetAlignLeft();
  m_labels[4].SetAlignLeft();
  m_labels[5].SetFontBold();
  m_labels[5].SetTextColor(0);
  m_labels[5].SetAlignLeft();

  // The text keeps the server field's padding from the frame.
  for (CEdit* e : {static_cast<CEdit*>(&m_edUser), static_cast<CEdit*>(&m_edPass)})
    e->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 3));
  if (g_fontUI.m_hObject) {
    m_cbServer.SetFont(&g_fontUI);
    m_edUser.SetFont(&g_fontUI);
    m_edPass.SetFont(&g_fontUI);
    LOGFONT lf;
    g_fontUI.GetLogFont(&lf);
    lf.lfHeight = lf.lfHeight > 0 ? lf.lfHeight + 1 : lf.lfHeight - 1;
    lf.lfWeight = FW_SEMIBOLD;
    m_fontConnecting.CreateFontIndirect(&lf);
  }
  m_btnNext.SubclassDlgItem(IDC_LOGIN_NEXT, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  if (g_fontUI.m_hObject) {
    m_btnNext.SetFont(&g_fontUI);
    m_btnCancel.SetFont(&g_fontUI);
  }
  const COLORREF red = RGB(255, 0, 0);
  m_btnClose.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\close.bmp"),
                        red);
  m_btnNext.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_NLN.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\Zel_LN.bmp"),
                       red);
  m_btnCancel.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_LC.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\Zel_NLC.bmp"),
                         red);
  m_btnClose.SetTransparent(FALSE);  // the close box on the title, as the prompt box draws it
  m_btnNext.SetTransparent(FALSE);
  m_btnCancel.SetTransparent(FALSE);
  m_btnNext.SetWindowText(LoadLangText("CTRLS_NEXT"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));

  SetBitmapFile("skins\\ZelBG\\Zel_LB.bmp");
  m_cbServer.SetFocus();
  if (m_bFromCmdLine) ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE);
  // Only a dialog filled from the command line presses Next by itself; one
  // waiting for typing keeps no timer (it would wake the program 5 times a
  // second for nothing).
  if (m_bFromCmdLine == 1) SetTimer(TIMER_CMDLINE, 200, NULL);
  return FALSE;
}

void CDlgLogin::LoadServerList() {
  m_addresses.clear();
  int n = int(GetPrivateProfileInt("LoginInfo", "serverNum", 0, m_strIni));
  if (n > SAVED_LOGIN_MAX) n = SAVED_LOGIN_MAX;
  for (int i = 0; i < n; ++i) {
    CString key;
    key.Format("ServerIp%d", i);
    char buf[256] = {};
    GetPrivateProfileString("LoginInfo", key, "", buf, sizeof buf, m_strIni);
    CString text(buf);
    int colon = text.Find(':');
    // "host:port" as typed and saved is a server text, not an address with a label.
    CString after = colon >= 0 ? text.Mid(colon + 1) : CString();
    bool port = !after.IsEmpty() && after.SpanIncluding("0123456789") == after && IsServerTextValid(text);
    if (colon >= 0 && !port) {
      m_cbServer.AddString(text.Mid(colon + 1));
      m_addresses.emplace_back(i, text.Left(colon));
    } else {
      m_cbServer.AddString(text);
    }
  }
  m_bSavePass = GetPrivateProfileInt("LoginInfo", "SavePass", 0, m_strIni) != 0;
}

const CString* CDlgLogin::AddressOf(int index) const {
  for (const auto& a : m_addresses)
    if (a.first == index) return &a.second;
  return nullptr;
}

void CDlgLogin::OnSelChangeServer() {
  int i = m_cbServer.GetCurSel();
  if (i < 0) return;
  CString key;
  key.Format("UserName%d", i);
  char buf[64] = {};
  GetPrivateProfileString("LoginInfo", key, "", buf, sizeof buf, m_strIni);
  if (!buf[0]) return;
  m_strUserName = buf;
  m_edUser.SetWindowText(m_strUserName);
  key.Format("UserPass%d", i);
  char pass[64] = {};
  GetPrivateProfileString("LoginInfo", key, "", pass, sizeof pass, m_strIni);
  if (pass[0]) m_strPassword = DecodeSavedPassword(pass, m_key);
  memset(pass, 0, sizeof pass);
  m_edPass.SetWindowText(m_strPassword);
}

BOOL CDlgLogin::ScramblePassword(char* buffer, int length) { return ScramblePasswordWith(buffer, length, m_key); }

BOOL CDlgLogin::ShowsSelectedEntry() {
  int i = m_cbServer.GetCurSel();
  if (i < 0) return FALSE;
  CString label;
  m_cbServer.GetLBText(i, label);
  return m_strServer == label;
}

void CDlgLogin::TakeServerFromList() {
  // Text typed over the chosen entry is the server meant.
  if (!ShowsSelectedEntry()) return;
  int i = m_cbServer.GetCurSel();
  if (const CString* a = AddressOf(i))
    m_strServer = *a;
  else
    m_cbServer.GetLBText(i, m_strServer);
}

void CDlgLogin::RestoreServerEntry() {
  if (!ShowsSelectedEntry()) return;
  int i = m_cbServer.GetCurSel();
  CString label;
  m_cbServer.GetLBText(i, label);
  if (const CString* a = AddressOf(i))
    m_strServer = *a + ":" + label;
  else
    m_strServer = label;
}

void CDlgLogin::EnableInputs(BOOL enable) {
  m_cbServer.EnableWindow(enable);
  m_edUser.EnableWindow(enable);
  m_edPass.EnableWindow(enable);
  m_chkSavePass.EnableWindow(enable);
  m_btnNext.EnableWindow(enable);
}

void CDlgLogin::OnConnect() {
  // Text over its limit has been told; no connect starts with it.
  if (!UpdateData(TRUE)) return;
  if (m_strServer.IsEmpty()) {
    m_cbServer.SetFocus();
    return;
  }
  if (m_strUserName.IsEmpty()) {
    ShowRoadPrompt(LoadLangText("CTRLS_NOUSERNAME"));
    m_edUser.SetFocus();
    return;
  }
  if (m_strPassword.IsEmpty()) {
    m_edPass.SetFocus();
    return;
  }
  TakeServerFromList();
  // A server text that names no server is told, never tried nor saved.
  if (!IsServerTextValid(m_strServer)) {
    CString format = LoadLangText("CTRLS_BADSERVER");
    CString text;
    if (FormatTakes(format, "s"))
      text.Format(format, (LPCSTR)m_strServer);
    else
      text = format;
    ShowRoadPrompt(text);
    m_cbServer.SetFocus();
    return;
  }
  EnableInputs(FALSE);
  StartConnect();
}

void CDlgLogin::StartConnect() {
  if (m_hThread) {
    WaitForWorker(m_hThread);
    ::CloseHandle(m_hThread);
    m_hThread = NULL;
  }
  m_bRun = 1;
  m_nDots = 0;  // the painting's, on this thread only
  m_hDlg = m_hWnd;
  m_hThread = ::CreateThread(NULL, 0, ConnectThread, this, 0, NULL);
  SetTimer(TIMER_ANIMATE, 1000, NULL);
}

DWORD WINAPI CDlgLogin::ConnectThread(LPVOID param) {
  auto* self = static_cast<CDlgLogin*>(param);
  BOOL r = FALSE;
  while (self->m_bRun) r = self->DoConnect();
  // The dialog's windows are its own thread's: the outcome goes there, by
  // the handle the dialog had when this thread began, since Cancel may end
  // and destroy the dialog meanwhile (a gone window drops the message).
  ::PostMessage(self->m_hDlg, WM_LOGIN_CONNECTED, WPARAM(r), 0);
  return 0;
}

BOOL CDlgLogin::DoConnect() {
  char err[256] = {};
  int r = g_pConfSession ? g_pConfSession->Connect(m_strServer, err) : -1;
  if (r >= 0 && !m_bCancelled) {
    m_bRun = 0;
    return TRUE;
  }
  if (m_bCancelled) {
    // The user gave the attempt up: nothing more to tell.
  } else if (r == -4) {
    m_bUpdate = TRUE;  // the dialog ends once the outcome reaches it
  } else {
    ShowRoadPrompt(err);
  }
  m_bRun = 0;
  return FALSE;
}

LRESULT CDlgLogin::OnConnectDone(WPARAM connected, LPARAM) {
  KillTimer(TIMER_ANIMATE);
  InvalidateRect(m_rcAnimate, TRUE);
  if (connected) {
    OnClose();
  } else if (m_bUpdate) {
    // An update ends the modal loop as the dialog's cancel does.
    OnCancel();
  } else {
    EnableInputs(TRUE);
  }
  return 0;
}

void CDlgLogin::OnCancel() {
  // Cancel while connecting ends the attempt, not just the dialog: the
  // connection is interrupted and the worker is gone before the dialog ends.
  // A version mismatch ends the dialog with its connection kept.
  if (m_hThread && m_bRun && !m_bUpdate) {
    m_bCancelled = 1;
    if (g_pConfSession) g_pConfSession->InterruptConnect();
    WaitForWorker(m_hThread);
    ::CloseHandle(m_hThread);
    m_hThread = NULL;
    KillTimer(TIMER_ANIMATE);
  }
  CDialog::OnCancel();
}

void CDlgLogin::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_ANIMATE) InvalidateRect(m_rcAnimate, TRUE);
  if (nIDEvent == TIMER_CMDLINE && m_bFromCmdLine == 1) {
    m_bFromCmdLine = 0;
    KillTimer(TIMER_CMDLINE);
    PostMessage(WM_COMMAND, IDC_LOGIN_NEXT, 0);
  }
  Default();
}

void CDlgLogin::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  if (m_bRun) {
    CFont* old = m_fontConnecting.m_hObject ? dc.SelectObject(&m_fontConnecting) : NULL;
    m_nDots++;
    CString line;
    CString format = LoadLangText("CTRLS_CONNECTING");
    if (!FormatTakes(format, "s")) format = "%s";
    line.Format(format, (LPCSTR)CString('.', m_nDots));
    CRect rc = m_rcAnimate;
    dc.DrawText(line, rc, 0);
    m_nDots %= 6;
    if (old) dc.SelectObject(old);
  } else {
    CRect rc = m_rcAnimate;
    dc.DrawText("", rc, 0);
  }
  if (!m_bPainted) {
    // The program is on screen: the line is on file for whoever waits for it.
    m_bPainted = TRUE;
    WriteLog("CDlgLogin::OnPaint 1\n");
    FlushTraceLog();
  }
}

void CDlgLogin::OnClose() {
  OnOK();
  RestoreServerEntry();
}

HBRUSH CDlgLogin::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CSkinDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

LRESULT CDlgLogin::OnNcHitTest(CPoint point) { return DragByBody(this, point, CSkinDialog::OnNcHitTest(point)); }

void CDlgLogin::SaveLoginInfo() {
  SavedLogin e;
  e.server = m_strServer.GetLength() >= 256 ? CString() : m_strServer;
  e.user = m_strUserName.GetLength() >= 68 ? CString() : m_strUserName;
  if (m_bSavePass && m_strPassword.GetLength() < 38) e.pass = EncodeSavedPassword(m_strPassword, m_key);
  StoreSavedLogin(m_strIni.IsEmpty() ? (LPCSTR)g_strMainIni : (LPCSTR)m_strIni, e, m_bSavePass, m_bAutoLogin);
}
