#include "ControlPanel.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "RoomResources.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);

// The upper row in its initialisation order: id, place, normal and hover
// faces, caption key.
struct UpperButton {
  UINT id;
  int x, cx;
  const char* key;
};
const UpperButton kUpper[8] = {
    {IDC_CP_SYSTEM, 15, 49, "CTRLS_SYSTEM"},     {IDC_CP_REQUEST, 75, 49, "CTRLS_REQUST"},
    {IDC_CP_OPERATION, 135, 49, "CTRLS_OPT"},    {IDC_CP_MANAGE, 195, 49, "CTRLS_Manage"},
    {IDC_CP_LAYOUT, 255, 79, "CTRLS_LAYOUT"},    {IDC_CP_CONFSET, 345, 79, "CTRLS_CONFSET"},
    {IDC_CP_TERMINAL, -495, 79, "CTRLS_TERMINAL"}, {IDC_CP_HELP, 435, 79, "CTRLS_SYSHELP"},
};

// The lower row's files: normal, pressed, hover, disabled, checked normal,
// checked pressed, checked hover (NULL: the button's fallback).
struct LowerFaces {
  UINT id;
  const char* files[7];
};
const LowerFaces kLower[9] = {
    {IDC_CP_SPEAK, {"ZelCBS3", "ZelNFS2", "ZelCBS2", "ZelCBS1", "ZelNFS2", "ZelCBSN", "ZelCBSN"}},
    {IDC_CP_LEAD, {"ZelCZ3", "ZelCBS", "ZelCZ2", "ZelCZ1", "ZelCBS", "ZelCZN", "ZelCZN"}},
    {IDC_CP_SHAREDOC, {"ZelBD2", "ZelBD3", "ZelBD1", "ZelBD", "ZelBD3", "ZelBD1", "ZelBD3"}},
    {IDC_CP_SHARESCREEN, {"ZelZel3", "ZelZel4", "ZelZel2", "ZelZel1", "ZelZel4", "ZelC1", "ZelZel5"}},
    {IDC_CP_SHAREMEDIA, {"ZelYD2", "ZelYD3", "ZelYD1", "ZelYD", "ZelYD3", "ZelYDH", "ZelYDH"}},
    {IDC_CP_COBROWSE, {"ZelND2", "ZelND3", "ZelND1", "ZelND", nullptr, nullptr, nullptr}},
    {IDC_CP_CONFMODE, {"ZelMED2", "ZelMEDN3", "ZelMED1", "ZelMED", "ZelMEDN", "ZelMEDN1", "ZelMEDN2"}},
    {IDC_CP_FULLSCREEN, {"ZelJME2", "ZelJME3", "ZelJME1", "ZelJME", nullptr, nullptr, nullptr}},
    {IDC_CP_CHAT, {"ZelPND2", "ZelPND3", "ZelPND1", "ZelPND", nullptr, nullptr, nullptr}},
};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgControlPanel, CDialog)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CDlgControlPanel::CDlgControlPanel(CWnd* pParent) : CDialog(IDD_DLG_CONTROLPANEL, pParent) {}

CDlgControlPanel::~CDlgControlPanel() = default;

BOOL CDlgControlPanel::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return CDialog::Create(IDD_DLG_CONTROLPANEL, pParent);
}

CString CDlgControlPanel::CurrentLanguageName() {
  char name[128] = "";
  if (!g_strLangFile.IsEmpty())
    ::GetPrivateProfileString("ClientInfo", "Language", "", name, sizeof name, g_strLangFile);
  return name;
}

CString CDlgControlPanel::SkinFolderFor(const CString& language) {
  if (language == "English") return "skins\\ZelControl_En\\";
  if (language == "Traditional Chinese") return "skins\\ZelTraditional\\";
  return "skins\\ZelMEN\\";
}

void CDlgControlPanel::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CP_SHOWVIDEO, m_btnShowVideo);
  DDX_Control(pDX, IDC_CP_SHAREDOC, m_btnShareDoc);
  DDX_Control(pDX, IDC_CP_SHARESCREEN, m_btnShareScreen);
  DDX_Control(pDX, IDC_CP_SHAREMEDIA, m_btnShareMedia);
  DDX_Control(pDX, IDC_CP_TERMINAL, m_btnTerminal);
  DDX_Control(pDX, IDC_CP_CONFSET, m_btnConfSet);
  DDX_Control(pDX, IDC_CP_HELP, m_btnHelp);
  DDX_Control(pDX, IDC_CP_OPERATION, m_btnOperation);
  DDX_Control(pDX, IDC_CP_LAYOUT, m_btnLayout);
  DDX_Control(pDX, IDC_CP_MANAGE, m_btnManage);
  DDX_Control(pDX, IDC_CP_REQUEST, m_btnRequest);
  DDX_Control(pDX, IDC_CP_SYSTEM, m_btnSystem);
}

BOOL CDlgControlPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DLG_CONTROLPANEL);
  // Hidden in the template: only the document-share tree sends it.
  if (CWnd* only = GetDlgItem(IDC_CP_COBROWSEONLY)) only->ShowWindow(SW_HIDE);
  m_paintTop.LoadFromFile("skins\\ZelMEN\\ZelCBK.bmp", 15, 70, TRUE);
  m_paintBody.LoadFromFile("skins\\ZelMEN\\ZelBK1.bmp", 245, 860, TRUE);
  CImageButton* upper[8] = {&m_btnSystem, &m_btnRequest, &m_btnOperation, &m_btnManage,
                            &m_btnLayout, &m_btnConfSet, &m_btnTerminal,  &m_btnHelp};
  for (CImageButton* b : upper)
    if (g_fontUI.GetSafeHandle()) b->SetFont(&g_fontUI, TRUE);
  m_nPanelHeight = m_paintTop.GetHeight() + m_paintBody.GetHeight();
  for (int i = 0; i < 8; ++i) {
    bool wide = kUpper[i].cx == 79;
    HBITMAP normal = LoadSkinBitmap(wide ? "skins\\ZelMEN\\ZelMULD1.bmp" : "skins\\ZelMEN\\ZelMUD1.bmp");
    HBITMAP hover = LoadSkinBitmap(wide ? "skins\\ZelMEN\\ZelMULD.bmp" : "skins\\ZelMEN\\ZelMUD.bmp");
    upper[i]->SetBitmaps(hover, kRed, normal, kRed);
    upper[i]->MoveWindow(kUpper[i].x, 0, kUpper[i].cx, 22);
    upper[i]->SetColor(1, kWhite, FALSE);
    upper[i]->SetColor(3, kWhite, TRUE);
    upper[i]->SetWindowText(LoadLangText(kUpper[i].key));
  }
  LoadSkin();
  return TRUE;
}

CHoverBitmapButton* CDlgControlPanel::GetStateButton(UINT nID) {
  switch (nID) {
    case IDC_CP_SPEAK: return &m_btnSpeak;
    case IDC_CP_LEAD: return &m_btnLead;
    case IDC_CP_SHAREDOC: return &m_btnShareDoc;
    case IDC_CP_SHARESCREEN: return &m_btnShareScreen;
    case IDC_CP_SHAREMEDIA: return &m_btnShareMedia;
    case IDC_CP_COBROWSE: return &m_btnCoBrowse;
    case IDC_CP_CONFMODE: return &m_btnConfMode;
    case IDC_CP_FULLSCREEN: return &m_btnFullScreen;
    case IDC_CP_CHAT: return &m_btnChat;
    case IDC_CP_SHOWVIDEO: return &m_btnShowVideo;
    default: return nullptr;
  }
}

CString CDlgControlPanel::GetTip(UINT nID) const {
  auto it = m_tips.find(nID);
  return it == m_tips.end() ? CString() : it->second;
}

void CDlgControlPanel::SetTip(CHoverBitmapButton& btn, UINT nID, const char* key) {
  CString text = LoadLangText(key);
  btn.SetTipText(text, text);
  m_tips[nID] = text;
}

void CDlgControlPanel::LoadSkin() {
  m_strSkinFolder = SkinFolderFor(CurrentLanguageName());
  for (const LowerFaces& f : kLower) {
    CString paths[7];
    LPCTSTR p[7] = {};
    for (int i = 0; i < 7; ++i)
      if (f.files[i]) {
        paths[i] = m_strSkinFolder + f.files[i] + ".bmp";
        p[i] = paths[i];
      }
    GetStateButton(f.id)->LoadBitmapFiles(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  }
  struct Place {
    CHoverBitmapButton* btn;
    UINT id;
    const char* tip;
    int slot;
  } places[] = {
      {&m_btnSpeak, IDC_CP_SPEAK, "CTRLS_TOOLTIP_SPEAKER", 0},
      {&m_btnLead, IDC_CP_LEAD, "CTRLS_TOOLTIP_PRE", 1},
      {nullptr, IDC_CP_UPLOAD, nullptr, -1},
      {&m_btnShareDoc, IDC_CP_SHAREDOC, "CTRLS_SHAREWB", 2},
      {&m_btnShareScreen, IDC_CP_SHARESCREEN, "CTRLS_SHAREPRO", 3},
      {&m_btnShareMedia, IDC_CP_SHAREMEDIA, "CTRLS_SHAREME", 4},
      {&m_btnCoBrowse, IDC_CP_COBROWSE, "CTRLS_TOOLTIP_1VIDEO", 5},
      {&m_btnConfMode, IDC_CP_CONFMODE, "CTRLS_TOOLTIP_CONFMODE", 6},
      {&m_btnFullScreen, IDC_CP_FULLSCREEN, "CTRLS_TOOLTIP_FULL", 7},
      {&m_btnChat, IDC_CP_CHAT, "CTRLS_TOOLTIP_UNCHAT", 8},
  };
  for (const Place& p : places) {
    if (!p.btn) {
      if (CWnd* upload = GetDlgItem(p.id)) upload->ShowWindow(SW_HIDE);
      continue;
    }
    if (!p.btn->m_hWnd) p.btn->SubclassDlgItem(p.id, this);
    SetTip(*p.btn, p.id, p.tip);
    if (p.id != IDC_CP_FULLSCREEN) p.btn->SetCheckState(FALSE);
  }
  PlaceLowerRow();
}

void CDlgControlPanel::PlaceLowerRow() {
  CRect client;
  GetClientRect(&client);
  CHoverBitmapButton* row[9] = {&m_btnSpeak,    &m_btnLead,     &m_btnShareDoc,    &m_btnShareScreen, &m_btnShareMedia,
                                &m_btnCoBrowse, &m_btnConfMode, &m_btnFullScreen, &m_btnChat};
  for (int slot = 0; slot < 9; ++slot)
    if (row[slot]->m_hWnd) {
      CRect rc = LowerSlot(slot, client.Width());
      row[slot]->MoveWindow(&rc);
    }
}

void CDlgControlPanel::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (cx > 0) PlaceLowerRow();
}

BOOL CDlgControlPanel::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  int hTop = m_paintTop.GetHeight();
  m_paintTop.Draw(pDC, CPoint(0, 0), CSize(rc.Width(), rc.Height() - 39));
  m_paintBody.Draw(pDC, CPoint(0, hTop), CSize(rc.Width(), rc.Height() - hTop));
  return TRUE;
}

// ---- states -----------------------------------------------------------------------------------

void CDlgControlPanel::SetSpeakState(BYTE bState) {
  m_uiThread.Check("CDlgControlPanel::SetSpeakState");
  if (bState == 0) {
    SetTip(m_btnSpeak, IDC_CP_SPEAK, "CTRLS_TOOLTIP_SPEAKER");
    m_btnSpeak.SetCheckState(FALSE);
  } else if (bState == 1) {
    SetTip(m_btnSpeak, IDC_CP_SPEAK, "CTRLS_TOOLTIP_UNAPPLY");
  } else if (bState == 2) {
    SetTip(m_btnSpeak, IDC_CP_SPEAK, "CTRLS_TOOLTIP_UNSPEAKER");
    m_btnSpeak.SetCheckState(TRUE);
  }
  m_bySpeakState = bState;
}

void CDlgControlPanel::SetLeadState(BYTE bState, BOOL bLocalUser) {
  m_uiThread.Check("CDlgControlPanel::SetLeadState");
  if (bLocalUser) {
    if (bState == 0) {
      SetTip(m_btnLead, IDC_CP_LEAD, "CTRLS_TOOLTIP_PRE");
      m_btnLead.SetCheckState(FALSE);
    } else if (bState == 1) {
      SetTip(m_btnLead, IDC_CP_LEAD, "CTRLS_TOOLTIP_UNAPPLY");
    } else if (bState == 2) {
      SetTip(m_btnLead, IDC_CP_LEAD, "CTRLS_TOOLTIP_UNPRE");
      m_btnLead.SetCheckState(TRUE);
    }
    m_byLeadState = bState;
  }
  // Who presents changes rights 9 and 14.
  UpdateButtonStates();
}

void CDlgControlPanel::SetUserType(BYTE bType) {
  m_uiThread.Check("CDlgControlPanel::SetUserType");
  m_byUserType = bType;
  UpdateButtonStates();
}

void CDlgControlPanel::EnableSpeakButton(BOOL bAudioPresent) {
  m_uiThread.Check("CDlgControlPanel::EnableSpeakButton");
  if (m_btnSpeak.m_hWnd) m_btnSpeak.EnableWindow(bAudioPresent);
  m_bSpeakEnabled = bAudioPresent;
}

void CDlgControlPanel::SetChatHidden(BYTE bHidden) {
  m_uiThread.Check("CDlgControlPanel::SetChatHidden");
  m_byChatHidden = bHidden;
  // The text and the tip say what a press does.
  const char* key = bHidden ? "CTRLS_TOOLTIP_CHAT" : "CTRLS_TOOLTIP_UNCHAT";
  if (m_btnChat.m_hWnd) {
    m_btnChat.SetWindowText(LoadLangText(key));
    SetTip(m_btnChat, IDC_CP_CHAT, key);
  }
}

// The Media button's tip says what a press does, as the Screen button's
// does: the texts that report a start or a stop ("Media sharing started")
// would tell the opposite of the button's state.
static const char* MediaTip(BOOL sharing) { return sharing ? "CTRLS_MENU_STOPMEDIA" : "CTRLS_MENU_STARTMEDIA"; }

void CDlgControlPanel::UpdateButtonStates() {
  m_uiThread.Check("CDlgControlPanel::UpdateButtonStates");
  IRoomHost* host = GetRoomHost();
  if (!host || !m_hWnd) return;
  BOOL r9 = host->CheckRight(RIGHT_RECV_VIDEO);
  m_btnChat.EnableWindow(r9);
  m_btnFullScreen.EnableWindow(r9);
  m_btnCoBrowse.EnableWindow(r9);
  int ext = host->GetExtDisplayMode();
  m_btnShareScreen.EnableWindow(host->CheckRight(RIGHT_SCREEN_BROADCAST) && ext != 6);
  SetTip(m_btnShareScreen, IDC_CP_SHARESCREEN,
         host->IsScreenBroadcasting() ? "CTRLS_MENU_STOPSCREEN" : "CTRLS_MENU_STARTSCREEN");
  m_btnShareMedia.EnableWindow(host->CheckRight(RIGHT_MEDIA_SHARE));
  SetTip(m_btnShareMedia, IDC_CP_SHAREMEDIA, MediaTip(host->IsMediaSharing()));
  m_btnShowVideo.EnableWindow(r9 && !host->IsTrainingLayout() && ext != 1 && ext != 3);
  m_btnShareDoc.EnableWindow(host->CheckRight(RIGHT_PRESENT));
}

void CDlgControlPanel::UpdateScreenButton() {
  m_uiThread.Check("CDlgControlPanel::UpdateScreenButton");
  IRoomHost* host = GetRoomHost();
  BOOL on = host && host->IsScreenBroadcasting();
  SetTip(m_btnShareScreen, IDC_CP_SHARESCREEN, on ? "CTRLS_MENU_STOPSCREEN" : "CTRLS_MENU_STARTSCREEN");
  m_btnShareScreen.SetCheckState(on);
}

void CDlgControlPanel::UpdateMediaButton() {
  m_uiThread.Check("CDlgControlPanel::UpdateMediaButton");
  IRoomHost* host = GetRoomHost();
  BOOL on = host && host->IsMediaSharing();
  SetTip(m_btnShareMedia, IDC_CP_SHAREMEDIA, MediaTip(on));
  m_btnShareMedia.SetCheckState(on);
}

void CDlgControlPanel::SetUpperTexts() {
  CImageButton* upper[8] = {&m_btnSystem, &m_btnRequest, &m_btnOperation, &m_btnManage,
                            &m_btnLayout, &m_btnConfSet, &m_btnTerminal,  &m_btnHelp};
  for (int i = 0; i < 8; ++i)
    if (upper[i]->m_hWnd) upper[i]->SetWindowText(LoadLangText(kUpper[i].key));
}

void CDlgControlPanel::ReloadTexts() {
  m_uiThread.Check("CDlgControlPanel::ReloadTexts");
  if (!m_hWnd) return;
  // The buttons' window texts of the new language; those that follow a
  // state are set again below.
  LoadDlgLangText(this, IDD_DLG_CONTROLPANEL);
  BuildMenus();
  SetTip(m_btnShareDoc, IDC_CP_SHAREDOC, "CTRLS_SHAREWB");
  SetTip(m_btnShareScreen, IDC_CP_SHARESCREEN, "CTRLS_SHAREPRO");
  SetTip(m_btnShareMedia, IDC_CP_SHAREMEDIA, "CTRLS_SHAREME");
  SetTip(m_btnCoBrowse, IDC_CP_COBROWSE, "CTRLS_TOOLTIP_1VIDEO");
  SetTip(m_btnConfMode, IDC_CP_CONFMODE, "CTRLS_TOOLTIP_CONFMODE");
  SetTip(m_btnFullScreen, IDC_CP_FULLSCREEN, "CTRLS_TOOLTIP_FULL");
  SetTip(m_btnChat, IDC_CP_CHAT, "CTRLS_TOOLTIP_UNCHAT");
  m_btnShowVideo.SetWindowText(LoadLangText("CTRLS_DISVIDEO"));
  m_btnFullScreen.SetWindowText(LoadLangText("CTRLS_TOOLTIP_FULL"));
  LoadSkin();
  SetSpeakState(m_bySpeakState);
  SetLeadState(m_byLeadState, TRUE);
  SetChatHidden(m_byChatHidden);
  SetRecordState(m_bRecording);
  m_btnCoBrowse.SetWindowText(LoadLangText("CTRLS_TOOLTIP_1VIDEO"));
  m_btnConfMode.SetWindowText(LoadLangText("CTRLS_TOOLTIP_CONFMODE"));
  SetUpperTexts();
  Invalidate(TRUE);
}

// ---- clicks -----------------------------------------------------------------------------------

void CDlgControlPanel::PostToMain(UINT nCmd) {
  IRoomHost* host = GetRoomHost();
  CWnd* main = host ? host->GetMainDlg() : nullptr;
  if (main && main->m_hWnd) ::PostMessage(main->m_hWnd, WM_COMMAND, MAKEWPARAM(nCmd, 1), 0);
}

void CDlgControlPanel::SendToMain(UINT nCmd) {
  IRoomHost* host = GetRoomHost();
  CWnd* main = host ? host->GetMainDlg() : nullptr;
  if (main && main->m_hWnd) ::SendMessage(main->m_hWnd, WM_COMMAND, MAKEWPARAM(nCmd, 1), 0);
}

void CDlgControlPanel::SetDocMode(BYTE bMode) {
  m_byDocMode = bMode;
  if (IRoomHost* host = GetRoomHost()) host->SetDocAreaMode(bMode);
}

void CDlgControlPanel::OnSpeak() {
  IRoomHost* host = GetRoomHost();
  if (IConfControl* conf = host ? host->GetConfControl() : nullptr) conf->RequestSpeek();
}

void CDlgControlPanel::OnLead() {
  IRoomHost* host = GetRoomHost();
  if (IConfControl* conf = host ? host->GetConfControl() : nullptr) conf->ObtainLeading();
}

void CDlgControlPanel::OnConfMode() {
  IRoomHost* host = GetRoomHost();
  if (!host) return;
  if (host->GetLayoutMode() == 7) {
    host->LeaveTrainingLayout();
  } else {
    host->ShowChatArea(FALSE);
    host->LayoutTraining(TRUE);
  }
}

// The document toggles: mine is the document mode this button stands for.
void CDlgControlPanel::OnShareDoc() {
  IRoomHost* host = GetRoomHost();
  if (!host) return;
  if (host->GetLayoutMode() == 7)
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CP_CONFMODE, BN_CLICKED), (LPARAM)m_btnConfMode.m_hWnd);
  if (host->GetMainAreaMode() != 4 || m_byDocMode == 2) {
    PostToMain(32843);
    SetDocMode(1);
  } else {
    PostToMain(32842);
    SetDocMode(0);
  }
}

void CDlgControlPanel::OnCoBrowse() {
  IRoomHost* host = GetRoomHost();
  if (!host) return;
  if (host->GetLayoutMode() == 7)
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CP_CONFMODE, BN_CLICKED), (LPARAM)m_btnConfMode.m_hWnd);
  if (host->GetMainAreaMode() != 4 || m_byDocMode == 1) {
    PostToMain(32843);
    SetDocMode(2);
  } else {
    PostToMain(32842);
    SetDocMode(0);
  }
}

void CDlgControlPanel::OnCoBrowseOnly() {
  IRoomHost* host = GetRoomHost();
  if (!host) return;
  if (host->GetLayoutMode() == 7)
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CP_CONFMODE, BN_CLICKED), (LPARAM)m_btnConfMode.m_hWnd);
  SetDocMode(2);
  SendToMain(32843);
}

BOOL CDlgControlPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if (id == IDC_CP_COBROWSEONLY) {
    OnCoBrowseOnly();
    return TRUE;
  }
  if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
    IRoomHost* host = GetRoomHost();
    switch (id) {
      case IDC_CP_SYSTEM: OpenPopup(id, POPUP_SYSTEM); return TRUE;
      case IDC_CP_REQUEST: OpenPopup(id, POPUP_REQUEST); return TRUE;
      case IDC_CP_OPERATION: OpenPopup(id, POPUP_OPERATION); return TRUE;
      case IDC_CP_MANAGE: OpenPopup(id, POPUP_MANAGE); return TRUE;
      case IDC_CP_LAYOUT: OpenPopup(id, POPUP_LAYOUT); return TRUE;
      case IDC_CP_CONFSET: OpenPopup(id, POPUP_CONFSET); return TRUE;
      case IDC_CP_HELP: OpenPopup(id, POPUP_HELP); return TRUE;
      case IDC_CP_TERMINAL: OpenPopup(id, POPUP_TERMINAL); return TRUE;
      case IDC_CP_SPEAK: OnSpeak(); return TRUE;
      case IDC_CP_LEAD: OnLead(); return TRUE;
      case IDC_CP_UPLOAD: PostToMain(32853); return TRUE;
      case IDC_CP_SHAREDOC: OnShareDoc(); return TRUE;
      case IDC_CP_SHARESCREEN:
        PostToMain(32851);
        UpdateScreenButton();
        return TRUE;
      case IDC_CP_SHAREMEDIA:
        PostToMain(32866);
        UpdateMediaButton();
        return TRUE;
      case IDC_CP_COBROWSE: OnCoBrowse(); return TRUE;
      case IDC_CP_CONFMODE: OnConfMode(); return TRUE;
      case IDC_CP_FULLSCREEN: PostToMain(32910); return TRUE;
      case IDC_CP_CHAT:
        if (host) host->ToggleChatArea();
        return TRUE;
      case IDC_CP_SHOWVIDEO: PostToMain(32842); return TRUE;
      case IDC_CP_RECORD: PostToMain(32856); return TRUE;
      case IDC_CP_LAYOUTPOPUP:
      case IDC_CP_DATAPOPUP:
        if (ILayoutPanel* popup = host ? host->GetLayoutPanel() : nullptr)
          popup->ShowPanel(id == IDC_CP_LAYOUTPOPUP ? 1 : 2, 5);
        return TRUE;
      default: break;
    }
  }
  // A popup's command (or any other the panel does not handle) belongs to
  // the main window.
  if (lParam == 0 && id >= 32768) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, 1), 0);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
