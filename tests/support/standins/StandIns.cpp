#include "StandIns.h"

#include "StandInLog.h"

#include "DlgMain.h"
#include "MnFrm.h"
#include "avengine.h"

#include "SkinHost.h"
#include "restable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::string Name64(const char* field) { return std::string(field, strnlen(field, 64)); }

std::string ParentName(CWnd* parent) {
  if (!parent) return "none";
  if (parent->m_hWnd == ::GetDesktopWindow()) return "desktop";
  if (auto* panel = dynamic_cast<CStandInPanel*>(parent)) return panel->Name();
  if (dynamic_cast<GDlgMain*>(parent)) return "main dialog";
  char text[64] = {};
  ::GetWindowText(parent->m_hWnd, text, sizeof text);
  char cls[64] = {};
  ::GetClassName(parent->m_hWnd, cls, sizeof cls);
  return std::string(text[0] ? text : cls);
}

const DLGDEF kChild = {WS_CHILD | DS_SETFONT, 0, 0, 0, 100, 60, "", "宋体", 10, nullptr, 0, nullptr};
const DLGDEF kPopup = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 220, 120, "", "宋体", 10, nullptr, 0, nullptr};

}  // namespace

void RegisterStandInTemplates() {
  static ResourceTable table;
  static const bool registered = [] {
    table.Dialog(IDD_STANDIN_CHILD, kChild).Dialog(IDD_STANDIN_POPUP, kPopup);
    return true;
  }();
  (void)registered;
}

// ---- the plain panel ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CStandInPanel, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CStandInPanel::CStandInPanel(const char* szName, int nTemplateId, COLORREF crBack, COLORREF crText)
    : m_strName(szName), m_nTemplateId(nTemplateId), m_crBack(crBack), m_crText(crText) {}

BOOL CStandInPanel::CreatePanel(CWnd* pParent, BOOL bPopup) {
  RegisterStandInTemplates();
  StandInCall("create %s (template %d) parent %s", m_strName.c_str(), m_nTemplateId, ParentName(pParent).c_str());
  if (!Create(bPopup ? IDD_STANDIN_POPUP : IDD_STANDIN_CHILD, pParent)) return FALSE;
  SetWindowText(m_strName.c_str());
  return TRUE;
}

void CStandInPanel::Call(const char* format, ...) {
  char text[900];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  StandInCall("%s.%s", m_strName.c_str(), text);
  if (m_hWnd) Invalidate();
}

BOOL CStandInPanel::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, m_crBack);
  if (m_bFramed) {
    // A line round the panel keeps neighbours of one colour apart.
    CBrush edge(RGB(96, 112, 140));
    pDC->FrameRect(&rc, &edge);
  }
  return TRUE;
}

void CStandInPanel::OnPaint() {
  CPaintDC dc(this);
  CFont* font = SkinUiFont();
  HGDIOBJ old = font ? ::SelectObject(dc.m_hDC, font->m_hObject) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  std::vector<std::string> lines;
  Describe(lines);
  CRect rc;
  GetClientRect(&rc);
  TEXTMETRIC tm = {};
  ::GetTextMetrics(dc.m_hDC, &tm);
  int step = tm.tmHeight + 2, y = 4;
  if (rc.Height() < 2 * step + 6) {
    // A low panel: its name and lines on one row.
    std::string row = m_strName;
    for (const std::string& line : lines) row += "   " + line;
    dc.TextOut(6, (rc.Height() - tm.tmHeight) / 2, row.c_str(), (int)row.size());
    if (old) ::SelectObject(dc.m_hDC, old);
    return;
  }
  dc.TextOut(6, y, m_strName.c_str(), (int)m_strName.size());
  y += step + 2;
  for (const std::string& line : lines) {
    if (y > rc.bottom) break;
    dc.TextOut(10, y, line.c_str(), (int)line.size());
    y += step;
  }
  if (old) ::SelectObject(dc.m_hDC, old);
}

void CStandInPanel::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (nStatus == 0) StandInCall("%s.%s", m_strName.c_str(), bShow ? "Show" : "Hide");
}

// ---- video window ---------------------------------------------------------------

CStandInVideoWindow::CStandInVideoWindow() : CStandInPanel("XDlgBase", 109, RGB(36, 44, 58), RGB(200, 210, 225)) {
  m_bFramed = TRUE;
}

void CStandInVideoWindow::SetIndex(int nIndex) {
  m_nIndex = nIndex;
  char name[32];
  snprintf(name, sizeof name, "XDlgBase#%d", nIndex);
  m_strName = name;
  Call("SetIndex(%d)", nIndex);
}

WORD CStandInVideoWindow::GetMediaID() {
  CSingleLock lock(&m_cs, TRUE);
  return m_wMediaID;
}

void CStandInVideoWindow::SetMediaID(WORD wMediaID) {
  {
    CSingleLock lock(&m_cs, TRUE);
    m_wMediaID = wMediaID;
    if (!wMediaID) {
      m_dwRecvParam = 0;
      m_strUserName.clear();
    }
  }
  Call("SetMediaID(%u)", wMediaID);
}

void CStandInVideoWindow::SetRecvParam(DWORD dwParam) {
  m_dwRecvParam = dwParam;
  // The receive parameter is the stream's access value: never logged.
  Call("SetRecvParam(%s)", dwParam ? "***" : "0");
}

void CStandInVideoWindow::SetVideoView(IVideoRemote* pView) { Call("SetVideoView(%s)", pView ? "view" : "NULL"); }

void CStandInVideoWindow::OnRecVideoDataMsg(const char* szUserName) {
  m_strUserName = szUserName ? szUserName : "";
  Call("OnRecVideoDataMsg(%s)", m_strUserName.c_str());
}

void CStandInVideoWindow::ReopenVideo(avengine::IMediaControl* pControl) {
  Call("ReopenVideo(%s)", pControl ? "control" : "NULL");
}
void CStandInVideoWindow::StopLocalRecord() { Call("StopLocalRecord()"); }
void CStandInVideoWindow::ResetFullScreen() { Call("ResetFullScreen()"); }

void CStandInVideoWindow::PostFullScreen(BOOL bOn) {
  Call("PostFullScreen(%d)", bOn);
  if (CWnd* parent = GetParent()) parent->PostMessage(0x9409, GetMediaID(), bOn ? 1 : 0);
}

void CStandInVideoWindow::Describe(std::vector<std::string>& lines) {
  char line[96];
  snprintf(line, sizeof line, "window %d", m_nIndex);
  lines.push_back(line);
  WORD id = GetMediaID();
  if (id) {
    snprintf(line, sizeof line, "media id %u %s", id, m_strUserName.c_str());
    lines.push_back(line);
  } else {
    lines.push_back("no video");
  }
}

// ---- participant panel ------------------------------------------------------------

CStandInUserList::CStandInUserList() : CStandInPanel("CDlgUserList", 157, RGB(246, 249, 253), RGB(30, 40, 60)) {}

void CStandInUserList::SetLocalUser(WORD wUserID, IConfControl* pConfControl) {
  m_wLocalUser = wUserID;
  Call("SetLocalUser(%u, %s)", wUserID, pConfControl ? "conf" : "NULL");
}

void CStandInUserList::AddUser(const ST_USER_INFO* pUser) {
  if (!pUser) return;
  RemoveUser(pUser->wUserID);
  ST_USER_ITEM e = {};
  e.wUserID = pUser->wUserID;
  memcpy(&e.wNodeID, pUser->bReserved1, 4);  // node id and order follow the user id
  memcpy(e.szName, pUser->szUserName, sizeof e.szName);
  e.szName[63] = '\0';
  e.bUserType = pUser->bUserType;
  e.bAttribute = pUser->bApplyChair;
  e.bSpeakStatus = pUser->bSpeakStatus;
  e.bLeadingStatus = pUser->bLeadingStatus;
  e.bVideoBroadcast = pUser->bVideoStatus;
  const BYTE* dev = reinterpret_cast<const BYTE*>(&pUser->device);
  e.bHasAudio = dev[0];
  e.bHasVideo = dev[1];
  e.bVideoDevicesCount = dev[2];
  e.bVideoDeviceIndex = dev[3];
  memcpy(e.UserPrivateData, pUser->bPrivateData, sizeof e.UserPrivateData);
  m_users.push_back(e);
  Call("AddUser(%u, %s)", e.wUserID, Name64(e.szName).c_str());
}

void CStandInUserList::RemoveUser(WORD wUserID) {
  auto it = std::find_if(m_users.begin(), m_users.end(), [&](const ST_USER_ITEM& u) { return u.wUserID == wUserID; });
  if (it == m_users.end()) return;
  m_users.erase(it);
  Call("RemoveUser(%u)", wUserID);
}

void CStandInUserList::UpdateUser(const ST_USER_INFO* pUser) {
  if (pUser) Call("UpdateUser(%u)", pUser->wUserID);
}

void CStandInUserList::SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                                       BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) {
  Call("SetLocalDevices(%u, %u, %u, %u, %u, %u)", bHasVideo, bHasAudio, bVideoDevicesCount, bVideoDeviceIndex,
       bAudioDevicesCount, bAudioDeviceIndex);
}

int CStandInUserList::SetUserSpeakStatus(WORD wUserID, BYTE bStatus) {
  Call("SetUserSpeakStatus(%u, %u)", wUserID, bStatus);
  ST_USER_ITEM* u = FindUser(wUserID);
  if (u) u->bSpeakStatus = bStatus;
  return u ? 1 : 0;
}

int CStandInUserList::SetUserLeadStatus(WORD wUserID, BYTE bStatus) {
  Call("SetUserLeadStatus(%u, %u)", wUserID, bStatus);
  ST_USER_ITEM* u = FindUser(wUserID);
  if (u) u->bLeadingStatus = bStatus;
  return u ? 1 : 0;
}

void CStandInUserList::SetUserType(WORD wUserID, BYTE bType) {
  Call("SetUserType(%u, %u)", wUserID, bType);
  if (ST_USER_ITEM* u = FindUser(wUserID)) u->bUserType = bType;
}

int CStandInUserList::SetUserBroadcastVideo(WORD wMediaID, BYTE bOn) {
  Call("SetUserBroadcastVideo(%u, %u)", wMediaID, bOn);
  ST_USER_ITEM* u = FindUser(WORD(wMediaID & ~3));
  if (!u) return 0;
  BYTE bit = BYTE(1 << (wMediaID & 3));
  u->bVideoBroadcast = bOn ? BYTE(u->bVideoBroadcast | bit) : BYTE(u->bVideoBroadcast & ~bit);
  return 1;
}

int CStandInUserList::SetUserRecvVideo(WORD wMediaID, BYTE bOn) {
  Call("SetUserRecvVideo(%u, %u)", wMediaID, bOn);
  ST_USER_ITEM* u = FindUser(WORD(wMediaID & ~3));
  if (!u) return 0;
  BYTE bit = BYTE(1 << (wMediaID & 3));
  u->bVideoRecv = bOn ? BYTE(u->bVideoRecv | bit) : BYTE(u->bVideoRecv & ~bit);
  return 1;
}

BOOL CStandInUserList::IsUserBroadcastVideo(WORD wMediaID) {
  ST_USER_ITEM* u = FindUser(WORD(wMediaID & ~3));
  BOOL on = u && (u->bVideoBroadcast & (1 << (wMediaID & 3)));
  StandInCall("%s.IsUserBroadcastVideo(%u) = %d", m_strName.c_str(), wMediaID, on);
  return on;
}

WORD CStandInUserList::GetSelectedUser(ST_USER_ITEM* pItem) {
  ST_USER_ITEM* u = m_wSelected ? FindUser(m_wSelected) : nullptr;
  StandInCall("%s.GetSelectedUser() = %u", m_strName.c_str(), u ? u->wUserID : 0);
  if (!u) return 0;
  if (pItem) *pItem = *u;
  return u->wUserID;
}

ST_USER_ITEM* CStandInUserList::FindUser(WORD wUserID) {
  for (ST_USER_ITEM& u : m_users)
    if (u.wUserID == wUserID) return &u;
  return nullptr;
}

void CStandInUserList::ClearScreenControlGrants() { Call("ClearScreenControlGrants()"); }

void CStandInUserList::AddNode(const ST_NODE_ITEM* pNode) {
  if (!pNode) return;
  m_nodes.push_back(*pNode);
  Call("AddNode(%u, parent %u, level %u, %s)", pNode->LocalID, pNode->ParentID, pNode->Level,
       Name64(pNode->szName).c_str());
}

BOOL CStandInUserList::HasNode(WORD wNodeID) {
  BOOL has = std::any_of(m_nodes.begin(), m_nodes.end(), [&](const ST_NODE_ITEM& n) { return n.LocalID == wNodeID; });
  StandInCall("%s.HasNode(%u) = %d", m_strName.c_str(), wNodeID, has);
  return has;
}

void CStandInUserList::ClearNodeIds() {
  m_seenNodes.clear();
  Call("ClearNodeIds()");
}

void CStandInUserList::AddNodeId(WORD wNodeID) {
  m_seenNodes.push_back(wNodeID);
  Call("AddNodeId(%u)", wNodeID);
}

void CStandInUserList::RemoveStaleNodes() {
  m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                               [&](const ST_NODE_ITEM& n) {
                                 return std::find(m_seenNodes.begin(), m_seenNodes.end(), n.LocalID) ==
                                        m_seenNodes.end();
                               }),
                m_nodes.end());
  Call("RemoveStaleNodes()");
}

void CStandInUserList::DeleteAllItems() {
  m_users.clear();
  m_nodes.clear();
  Call("DeleteAllItems()");
}

void CStandInUserList::ReloadTexts() { Call("ReloadTexts()"); }

void CStandInUserList::Describe(std::vector<std::string>& lines) {
  static const char* const kType[] = {"chair", "attendee", "listener"};
  for (const ST_USER_ITEM& u : m_users) {
    char line[160];
    snprintf(line, sizeof line, "%s%s (%u, %s)", u.wUserID == m_wLocalUser ? "* " : "", Name64(u.szName).c_str(),
             u.wUserID, kType[u.bUserType < 2 ? u.bUserType : 2]);
    lines.push_back(line);
  }
  for (const ST_NODE_ITEM& n : m_nodes) {
    char line[160];
    snprintf(line, sizeof line, "%*s[%s] node %u", 2 * n.Level, "", Name64(n.szName).c_str(), n.LocalID);
    lines.push_back(line);
  }
}

// ---- chat ------------------------------------------------------------------------

CStandInChat::CStandInChat() : CStandInPanel("CDlgChat", 156, RGB(250, 250, 244), RGB(40, 40, 40)) {}

void CStandInChat::AddSystemMessage(const char* szText) {
  m_systemLines.emplace_back(szText ? szText : "");
  Call("AddSystemMessage(%s)", szText ? szText : "");
}

void CStandInChat::OnRecvChatMsg(WORD wDestUserID, WORD wSrcUserID, const BYTE*, WORD wLength) {
  Call("OnRecvChatMsg(%u, %u, %u bytes)", wDestUserID, wSrcUserID, wLength);
}

void CStandInChat::AddUser(const ST_USER_INFO* pUser) {
  if (pUser) Call("AddUser(%u)", pUser->wUserID);
}
void CStandInChat::RemoveUser(WORD wUserID) { Call("RemoveUser(%u)", wUserID); }
void CStandInChat::EnableRecipient(BOOL bEnable) { Call("EnableRecipient(%d)", bEnable); }
void CStandInChat::RedrawControls() { Call("RedrawControls()"); }
void CStandInChat::ReloadTexts() { Call("ReloadTexts()"); }

void CStandInChat::Describe(std::vector<std::string>& lines) {
  size_t first = m_systemLines.size() > 12 ? m_systemLines.size() - 12 : 0;
  for (size_t i = first; i < m_systemLines.size(); ++i) lines.push_back(m_systemLines[i]);
}

// ---- status bar ----------------------------------------------------------------------

CStandInStatusBar::CStandInStatusBar() : CStandInPanel("CDlgStatusBar", 103, RGB(214, 226, 240), RGB(30, 40, 60)) {}

void CStandInStatusBar::SetLocalUserName(const char* szName) {
  m_strUser = szName ? szName : "";
  Call("SetLocalUserName(%s)", m_strUser.c_str());
}
void CStandInStatusBar::SetConfMode(BYTE bMode) {
  m_nMode = bMode;
  Call("SetConfMode(%u)", bMode);
}
void CStandInStatusBar::SetConfName(const char* szName) {
  m_strConf = szName ? szName : "";
  Call("SetConfName(%s)", m_strConf.c_str());
}
void CStandInStatusBar::SetOnlineCount(int nCount) {
  m_nOnline = nCount;
  Call("SetOnlineCount(%d)", nCount);
}
void CStandInStatusBar::KillTimers() { Call("KillTimers()"); }
void CStandInStatusBar::ReloadTexts() { Call("ReloadTexts()"); }

void CStandInStatusBar::Describe(std::vector<std::string>& lines) {
  char line[300];
  snprintf(line, sizeof line, "user %s | room %s | mode %s | online %d", m_strUser.c_str(), m_strConf.c_str(),
           m_nMode == 0   ? "free"
           : m_nMode == 1 ? "chair"
                          : "-",
           m_nOnline);
  lines.push_back(line);
}

// ---- control panel -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStandInControlPanel, CStandInPanel)
ON_BN_CLICKED(IDC_LAYOUT_BUTTON, OnLayoutButton)
END_MESSAGE_MAP()

CStandInControlPanel::CStandInControlPanel()
    : CStandInPanel("CDlgControlPanel", 229, RGB(52, 78, 120), RGB(235, 240, 248)) {}

BOOL CStandInControlPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnMode.Create("Mode", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(420, 8, 480, 32), this, IDC_MODE_BUTTON);
  m_btnMode.SetShowText(TRUE);
  m_btnLayout.Create("Layout", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(490, 34, 560, 58), this, IDC_LAYOUT_BUTTON);
  static const char* const names[8] = {"System",  "Request",  "Share", "Manage",
                                       "Layouts", "Settings", "Help",  "Terminal"};
  const std::vector<int>& buttons = ControlPanelPopupButtons();
  for (size_t i = 0; i < buttons.size() && i < 8; i++)
    m_btnMenus[i].Create(names[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                         CRect(580 + 62 * int(i), 34, 638 + 62 * int(i), 58), this, UINT(buttons[i]));
  return TRUE;
}

BOOL CStandInControlPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && !ControlPanelPopup(id).empty()) {
    OpenMenuOf(id);
    return TRUE;
  }
  return CStandInPanel::OnCommand(wParam, lParam);
}

void CStandInControlPanel::OpenMenuOf(int nButton) {
  auto* dlg = dynamic_cast<GDlgMain*>(GetParent());
  if (!dlg) return;
  m_hOpenMenu = BuildControlPanelPopup(dlg, nButton);
  if (!m_hOpenMenu) return;
  CRect rc;
  if (CWnd* b = GetDlgItem(nButton)) b->GetWindowRect(&rc);
  StandInCall("%s.Menu popup %d", m_strName.c_str(), nButton);
  ::TrackPopupMenu(m_hOpenMenu, TPM_LEFTALIGN | TPM_TOPALIGN, rc.left, rc.bottom, 0, dlg->m_hWnd, nullptr);
  ::DestroyMenu(m_hOpenMenu);
  m_hOpenMenu = nullptr;
}

void CStandInControlPanel::OnLayoutButton() {
  auto* dlg = dynamic_cast<GDlgMain*>(GetParent());
  if (!dlg) return;
  const ST_LAYOUT_STATE& st = dlg->m_LayoutState;
  // The entries of the layout popup, in its order (0: a separator).
  static const struct {
    UINT id;
    const char* text;
  } items[] = {
      {32907, "Training"},
      {32900, "1 video"},
      {32901, "4 videos"},
      {32902, "1+4 videos"},
      {32903, "1+5 videos"},
      {32904, "1+7 videos"},
      {32908, "9 videos"},
      {32905, "2+8 videos"},
      {32906, "13 videos"},
      {32909, "16 videos"},
      {0, nullptr},
      {32924, "Main area full screen"},
      {32910, "Full screen"},
      {0, nullptr},
      {32843, "Document in main"},
      {32842, "Video in main"},
      {32844, "Screen in main"},
      {32845, "Media in main"},
      {32911, "Hide chat"},
      {0, nullptr},
      {32914, "Do not follow the presenter"},
  };
  static const UINT modeIds[11] = {32900, 32901, 32902, 32903, 32904, 32905, 32906, 32907, 32908, 32909, 0};
  m_hLayoutMenu = ::CreatePopupMenu();
  for (const auto& it : items) {
    if (!it.id) {
      ::AppendMenu(m_hLayoutMenu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    bool checked = (st.bLayoutMode <= 10 && modeIds[st.bLayoutMode] == it.id) ||
                   (it.id == 32842 && st.bMainArea == AREA_VIDEO) ||
                   (it.id == 32843 && st.bMainArea == AREA_DOCUMENT) ||
                   (it.id == 32844 && st.bMainArea == AREA_SCREEN) || (it.id == 32845 && st.bMainArea == AREA_MEDIA) ||
                   (it.id == 32911 && st.bChatShown != 0) || (it.id == 32910 && PanelsHiddenFlag());
    ::AppendMenu(m_hLayoutMenu, MF_STRING | (checked ? MF_CHECKED : 0), it.id, it.text);
  }
  CRect rc;
  m_btnLayout.GetWindowRect(&rc);
  StandInCall("%s.Layout popup", m_strName.c_str());
  ::TrackPopupMenu(m_hLayoutMenu, TPM_LEFTALIGN | TPM_TOPALIGN, rc.left, rc.bottom, 0, dlg->m_hWnd, nullptr);
  ::DestroyMenu(m_hLayoutMenu);
  m_hLayoutMenu = nullptr;
}

int CStandInControlPanel::GetPanelHeight() {
  StandInCall("%s.GetPanelHeight() = %d", m_strName.c_str(), int(kHeight));
  return kHeight;
}

void CStandInControlPanel::UpdateRights() { Call("UpdateRights()"); }
void CStandInControlPanel::UpdateButtonStates() { Call("UpdateButtonStates()"); }
void CStandInControlPanel::UpdateScreenButton() { Call("UpdateScreenButton()"); }
void CStandInControlPanel::UpdateMediaButton() { Call("UpdateMediaButton()"); }
void CStandInControlPanel::SetSpeakState(BYTE bState) {
  m_nSpeak = bState;
  Call("SetSpeakState(%u)", bState);
}
void CStandInControlPanel::SetLeadState(BYTE bState, BOOL bLocalUser) {
  if (bLocalUser) m_nLead = bState;
  Call("SetLeadState(%u, %d)", bState, bLocalUser);
}
void CStandInControlPanel::SetUserType(BYTE bType) {
  m_nType = bType;
  Call("SetUserType(%u)", bType);
}
void CStandInControlPanel::EnableSpeakButton(BOOL bAudioPresent) { Call("EnableSpeakButton(%d)", bAudioPresent); }
void CStandInControlPanel::EnableRecordButton(BOOL bEnable) { Call("EnableRecordButton(%d)", bEnable); }
void CStandInControlPanel::SetRecordState(BOOL bRecording) {
  m_bRecording = bRecording;
  Call("SetRecordState(%d)", bRecording);
}
void CStandInControlPanel::SetChatHidden(BYTE bHidden) { Call("SetChatHidden(%u)", bHidden); }
void CStandInControlPanel::BuildMenus() { Call("BuildMenus()"); }
void CStandInControlPanel::ReloadTexts() { Call("ReloadTexts()"); }

void CStandInControlPanel::Describe(std::vector<std::string>& lines) {
  char line[160];
  snprintf(line, sizeof line, "type %s   presenter %d   speak %d   recording %d", m_nType == 0 ? "chair" : "attendee",
           m_nLead, m_nSpeak, m_bRecording);
  lines.push_back(line);
}

// ---- layout popup, second monitor ---------------------------------------------------

CStandInLayoutPanel::CStandInLayoutPanel()
    : CStandInPanel("CDlgLayoutPanel", 170, RGB(238, 242, 247), RGB(30, 40, 60)) {}
void CStandInLayoutPanel::SetPanelType(int nPage, BOOL bShow) { Call("SetPanelType(%d, %d)", nPage, bShow); }
void CStandInLayoutPanel::ShowPanel(int nPage, int nSeconds) {
  Call("ShowPanel(%d, %d)", nPage, nSeconds);
  ShowWindow(SW_SHOWNOACTIVATE);
}
void CStandInLayoutPanel::ChangeSpeakerVolume(int nDelta) { Call("ChangeSpeakerVolume(%d)", nDelta); }
void CStandInLayoutPanel::ChangeMicVolume(int nDelta) { Call("ChangeMicVolume(%d)", nDelta); }
void CStandInLayoutPanel::ReloadTexts() { Call("ReloadTexts()"); }

CStandInDualScreen::CStandInDualScreen() : CStandInPanel("CDlgDualScreen", 389, RGB(20, 20, 24), RGB(220, 220, 220)) {}
int CStandInDualScreen::GetMonitorCount() {
  int n = ::GetSystemMetrics(SM_CMONITORS);
  return n > 0 ? n : 1;
}
void CStandInDualScreen::ShowVideoLayout(IVideoWindow**, int nMode) {
  Call("ShowVideoLayout(%d)", nMode);
  m_nMode = nMode;
}
void CStandInDualScreen::ShowSingleVideo(IVideoWindow* pWindow, int nMode) {
  Call("ShowSingleVideo(%d, %d)", pWindow ? pWindow->GetIndex() : -1, nMode);
  m_nMode = nMode;
}
void CStandInDualScreen::RestoreVideoWindows(BOOL bHide) {
  Call("RestoreVideoWindows(%d)", bHide);
  m_nMode = 0;
}
void CStandInDualScreen::LayoutVideos() { Call("LayoutVideos()"); }

// ---- devices and settings ------------------------------------------------------------

CStandInAudioPanel::CStandInAudioPanel() : CStandInPanel("CDlgAudio", 165, RGB(226, 234, 245), RGB(30, 40, 60)) {}
void CStandInAudioPanel::SetMediaControl(IAudioStream* pAudio) {
  Call("SetMediaControl(%s)", pAudio ? "audio" : "NULL");
}
void CStandInAudioPanel::Stop() { Call("Stop()"); }

CStandInAVSetting::CStandInAVSetting() : CStandInPanel("CDlgAVSetting", 409, RGB(238, 242, 247), RGB(30, 40, 60)) {}

BOOL CStandInAVSetting::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect rc;
  GetClientRect(&rc);
  m_tab.Create(WS_CHILD | WS_VISIBLE, CRect(4, 24, rc.right - 4, rc.bottom - 4), this, 1001);
  return TRUE;
}

void CStandInAVSetting::AddPage(CWnd* pPage, LPCTSTR lpszText) {
  Call("AddPage(%s)", lpszText ? lpszText : "");
  if (m_tab.m_hWnd) m_tab.AddPage(pPage, lpszText ? lpszText : "");
}
void CStandInAVSetting::ReloadTexts() { Call("ReloadTexts()"); }

CStandInSysSetting::CStandInSysSetting() : CStandInPanel("CDlgSysSetting", 405, RGB(238, 242, 247), RGB(30, 40, 60)) {}
void CStandInSysSetting::ReloadTexts() { Call("ReloadTexts()"); }

CStandInDevicePage::CStandInDevicePage() : CStandInPanel("CDlgDevice", 151, RGB(246, 249, 253), RGB(30, 40, 60)) {}
void CStandInDevicePage::SetConfManager(IConfControl* p) { Call("SetConfManager(%s)", p ? "conf" : "NULL"); }
void CStandInDevicePage::SetMainWnd(void* p) { Call("SetMainWnd(%s)", p ? "main" : "NULL"); }
void CStandInDevicePage::SetMyUserID(WORD wUserID) {
  m_wUserID = wUserID;
  Call("SetMyUserID(%u)", wUserID);
}
void CStandInDevicePage::SetMediaControls(avengine::IMediaControl** pp) {
  for (int i = 0; i < 4; i++) m_pControls[i] = pp ? pp[i] : nullptr;
  Call("SetMediaControls(%d)", pp ? int(std::count_if(pp, pp + 4, [](auto* c) { return c != nullptr; })) : 0);
}
void CStandInDevicePage::GStartAVCapture(BOOL* pAudioOk, BOOL* pVideoOk) {
  // The engine's first entry: camera 0, encoder 2, 15 frames a second,
  // quality 85 at 256 and 512 kbit/s, at most 1024, 640 x 480 (the size
  // every camera and the virtual one give).
  avengine::IMediaControl* control = m_pControls[0];
  IAudioStream* audio = control ? control->GetAudioStream() : nullptr;
  IVideoLocal* video = control ? control->GetVideoLocal() : nullptr;
  const int cameras = VideoDeviceCount();
  BOOL audioOk = FALSE, videoOk = FALSE;
  if (audio) {
    // The sent frames' codec, the device page's default (24 kbit/s):
    // without one the engine captures but sends nothing.
    constexpr int kCodecParam = 107;  // the engine's audio parameter for it
    int codec = 6;
    audio->SetParam(kCodecParam, &codec);
    audioOk = audio->StartCapture(0) > 0;
    if (audioOk) audio->StartPlay(0);
    m_bAudioStarted = audioOk;
  }
  if (video && cameras > 0) {
    videoOk = video->StartCapture(0, 2, 0, 15, 85, 256, 85, 512, 1024, 640, 480);
    m_bVideoStarted = videoOk;
    // FEC as the device page's default network condition has it (off):
    // the engine's switch starts on without an encoder, which drops
    // every coded frame.
    if (videoOk) video->SetFec(FALSE, 0, 0);
  }
  if (pAudioOk) *pAudioOk = audioOk;
  if (pVideoOk) *pVideoOk = videoOk;
  Call("GStartAVCapture() audio %d video %d", audioOk, videoOk);
  if (IRoomHost* host = GetRoomHost())
    host->SetDeviceState(BYTE(videoOk), BYTE(audioOk), BYTE(std::clamp(cameras, 0, 255)), 0, BYTE(audioOk), 0);
}
void CStandInDevicePage::StopAVCapture() {
  avengine::IMediaControl* control = m_pControls[0];
  if (control && m_bAudioStarted)
    if (IAudioStream* audio = control->GetAudioStream()) {
      audio->StopCapture();
      audio->StopPlay();
    }
  if (control && m_bVideoStarted)
    if (IVideoLocal* video = control->GetVideoLocal()) video->StopCapture();
  m_bAudioStarted = m_bVideoStarted = FALSE;
  Call("StopAVCapture()");
}
namespace {
constexpr UINT WM_APPLY_CAPTURE = WM_APP + 151;
}

BEGIN_MESSAGE_MAP(CStandInDevicePage, CStandInPanel)
ON_MESSAGE(WM_APPLY_CAPTURE, OnApplyCaptureCommands)
ON_MESSAGE(0x6A, OnTabChanged)
END_MESSAGE_MAP()

BOOL CStandInDevicePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case 1015: Call("Apply()"); return TRUE;
    case 1092: Call("RestoreDefaults()"); return TRUE;
    default: return CStandInPanel::OnCommand(wParam, lParam);
  }
}

LRESULT CStandInDevicePage::OnTabChanged(WPARAM, LPARAM) {
  Call("TabChanged()");
  return 0;
}

void CStandInDevicePage::PostCaptureCommand(WORD wChannel, WORD wValue) {
  // The media engine's thread: the value is kept in its channel's slot and
  // applied on the page's own thread.
  StandInCall("%s.PostCaptureCommand(%u, %u)", m_strName.c_str(), wChannel, wValue);
  m_nPendingSize[wChannel & 3].store(wValue);
  if (m_hWnd) ::PostMessage(m_hWnd, WM_APPLY_CAPTURE, 0, 0);
}

LRESULT CStandInDevicePage::OnApplyCaptureCommands(WPARAM, LPARAM) {
  for (int i = 0; i < 4; i++) {
    int size = m_nPendingSize[i].exchange(-1);
    if (size < 0) continue;
    IVideoLocal* video = m_pControls[i] ? m_pControls[i]->GetVideoLocal() : nullptr;
    if (video) video->SetVideoWidth(BYTE(size));
    Call("SetVideoWidth(%d, %d)%s", i, size, video ? "" : " without a camera");
  }
  return 0;
}
void CStandInDevicePage::ControlCamera(WORD wChannel, int nCommand) {
  Call("ControlCamera(%u, %d)", wChannel, nCommand);
}
void CStandInDevicePage::ShowDeviceParam(WORD wMediaID) { Call("ShowDeviceParam(%u)", wMediaID); }
void CStandInDevicePage::OnHandleGetParam(WORD wSrcUserID) { Call("OnHandleGetParam(%u)", wSrcUserID); }
void CStandInDevicePage::OnHandleRespParam(WORD, const BYTE*, WORD wLength) {
  Call("OnHandleRespParam(%u bytes)", wLength);
}
void CStandInDevicePage::OnHandleSetParam(WORD, const BYTE*, WORD wLength) {
  Call("OnHandleSetParam(%u bytes)", wLength);
}
void CStandInDevicePage::ReloadTexts() { Call("ReloadTexts()"); }

// ---- sharing ----------------------------------------------------------------------------

CStandInAppShare::CStandInAppShare() : CStandInPanel("CDlgAppShare", 172, RGB(20, 20, 24), RGB(220, 220, 220)) {}
void CStandInAppShare::SetMainWnd(CWnd* p) { Call("SetMainWnd(%s)", p ? "main" : "NULL"); }
BOOL CStandInAppShare::Login(const char* szServer, WORD wPort, WORD wUserID, DWORD, IRemoteControlSink* pSink) {
  // The access value stays out of the log.
  Call("Login(%s, %u, %u, key, %s)", szServer ? szServer : "", wPort, wUserID, pSink ? "sink" : "NULL");
  return FALSE;
}
void CStandInAppShare::Logout() { Call("Logout()"); }
BOOL CStandInAppShare::StartSend() {
  // Nothing is captured: the starter's records and private data go out
  // as for a real broadcast.
  Call("StartSend()");
  if (!m_bStartOk && m_dwStartError) SetLastError(m_dwStartError);
  return m_bStartOk;
}
void CStandInAppShare::Stop() { Call("Stop()"); }
BOOL CStandInAppShare::StartView(WORD wSenderID, DWORD) {
  Call("StartView(%u, key)", wSenderID);
  return m_bViewOk;
}
void CStandInAppShare::Reconnect() { Call("Reconnect()"); }
void CStandInAppShare::SetReconnect(BOOL b) { Call("SetReconnect(%d)", b); }
void CStandInAppShare::EnableControl(BOOL b) { Call("EnableControl(%d)", b); }
void CStandInAppShare::AllowInput(WORD wUserID, BOOL b) { Call("AllowInput(%u, %d)", wUserID, b); }
void CStandInAppShare::ShowShare(int nCmdShow) {
  Call("ShowShare(%d)", nCmdShow);
  if (nCmdShow == 0 || nCmdShow == SW_SHOW) ShowWindow(nCmdShow == 0 ? SW_HIDE : SW_SHOW);
}
void CStandInAppShare::EnableTrack(BOOL b) { Call("EnableTrack(%d)", b); }
void CStandInAppShare::SetDispArea(const RECT* p) {
  if (p)
    Call("SetDispArea(%d, %d, %d, %d)", int(p->left), int(p->top), int(p->right), int(p->bottom));
  else
    Call("SetDispArea(NULL)");
}
void CStandInAppShare::HideFrame(BOOL b) { Call("HideFrame(%d)", b); }

CStandInRemoteControl::CStandInRemoteControl()
    : CStandInPanel("CDlgRemoteControl", 286, RGB(238, 242, 247), RGB(30, 40, 60)) {}
void CStandInRemoteControl::SetServer(const char* szServer, WORD wPort, WORD wUserID, DWORD) {
  Call("SetServer(%s, %u, %u, key)", szServer ? szServer : "", wPort, wUserID);
}
void CStandInRemoteControl::OnControlRequest(WORD wSrcUserID, const char* szName, BYTE bFlag) {
  Call("OnControlRequest(%u, %s, %u)", wSrcUserID, szName ? szName : "", bFlag);
}
void CStandInRemoteControl::OnControlReply(BYTE bAnswer, WORD wSrcUserID, DWORD) {
  Call("OnControlReply(%u, %u, key)", bAnswer, wSrcUserID);
}
void CStandInRemoteControl::StopRemoteControl() { Call("StopRemoteControl()"); }
void CStandInRemoteControl::OnUserLeave(WORD wUserID) {
  // Only where it concerns the dialog, so that every other leave logs nothing.
  if (GetPeerID() == wUserID) Call("OnUserLeave(%u)", wUserID);
}
void CStandInRemoteControl::ShowToolBar(int nCmdShow) { Call("ShowToolBar(%d)", nCmdShow); }

CStandInMediaShare::CStandInMediaShare() : CStandInPanel("CDlgMediaShare", 353, RGB(20, 20, 24), RGB(220, 220, 220)) {}
void CStandInMediaShare::SetMainWnd(CWnd* p) { Call("SetMainWnd(%s)", p ? "main" : "NULL"); }
BOOL CStandInMediaShare::Login(const char* szServer, WORD wPort, WORD wUserID, DWORD, IXEStreamStatusSink* pSink) {
  Call("Login(%s, %u, %u, key, %s)", szServer ? szServer : "", wPort, wUserID, pSink ? "sink" : "NULL");
  return FALSE;
}
void CStandInMediaShare::Logout() { Call("Logout()"); }
BOOL CStandInMediaShare::StartShare() {
  // No file is picked or streamed: the starter's records and private
  // data go out as for a real share.
  Call("StartShare()");
  m_bSharing = m_bStartOk;
  return m_bStartOk;
}
void CStandInMediaShare::StopShare() {
  m_bSharing = FALSE;
  Call("StopShare()");
}
void CStandInMediaShare::StartRecv(WORD wSharerID, DWORD) { Call("StartRecv(%u, key)", wSharerID); }
void CStandInMediaShare::RestartRecv(WORD wSharerID, DWORD) { Call("RestartRecv(%u, key)", wSharerID); }
void CStandInMediaShare::StopRecv() { Call("StopRecv()"); }
void CStandInMediaShare::SetDataSink(BOOL bEnable, IXEStreamDataSink* pSink) {
  Call("SetDataSink(%d, %s)", bEnable, pSink ? "sink" : "NULL");
}
void CStandInMediaShare::SetLangTexts() { Call("SetLangTexts()"); }

CStandInWhiteBoard::CStandInWhiteBoard() : CStandInPanel("CDlgWhiteBoard", 131, RGB(255, 255, 255), RGB(60, 60, 60)) {}
void CStandInWhiteBoard::SetEventSink(IWBEventSink* p) { Call("SetEventSink(%s)", p ? "sink" : "NULL"); }
int CStandInWhiteBoard::Login(const char* szHost, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD) {
  Call("Login(%s, %u, %u, %u, key)", szHost ? szHost : "", wPort, (unsigned)dwMeetingID, (unsigned)dwUserID);
  return 0;
}
void CStandInWhiteBoard::Logout() { Call("Logout()"); }
void CStandInWhiteBoard::SetOperateRight(BOOL b) { Call("SetOperateRight(%d)", b); }
void CStandInWhiteBoard::OnKeyDown(UINT nKey) { Call("OnKeyDown(%u)", nKey); }
void CStandInWhiteBoard::NewWhiteBoard() { Call("NewWhiteBoard()"); }
void CStandInWhiteBoard::SetDocPanel(IDocPanel* p) { Call("SetDocPanel(%s)", p ? "doc panel" : "NULL"); }
IFileTrsMgr* CStandInWhiteBoard::GetFileManager() {
  StandInCall("%s.GetFileManager() = NULL", m_strName.c_str());
  return nullptr;
}
void CStandInWhiteBoard::SetPointerMode(BOOL b) { Call("SetPointerMode(%d)", b); }
void CStandInWhiteBoard::SetLanguageFile(const char* p) { Call("SetLanguageFile(%s)", p ? p : ""); }
void CStandInWhiteBoard::ShareFile(const char* p, BOOL b) { Call("ShareFile(%s, %d)", p ? p : "", b); }
void CStandInWhiteBoard::ConvertFile(const char* p, BOOL b) { Call("ConvertFile(%s, %d)", p ? p : "", b); }

CStandInDocPanel::CStandInDocPanel(DWORD dwConfID)
    : CStandInPanel("CDlgDocPanel", 130, RGB(246, 249, 253), RGB(30, 40, 60)), m_dwConfID(dwConfID) {}
void CStandInDocPanel::SetNotifySink(IDocTreeNotify* p) { Call("SetNotifySink(%s)", p ? "sink" : "NULL"); }
void CStandInDocPanel::SetFileTrsMgr(IFileTrsMgr* p) { Call("SetFileTrsMgr(%s)", p ? "manager" : "NULL"); }
void CStandInDocPanel::SetOperateRight(BOOL b, BOOL r) { Call("SetOperateRight(%d, %d)", b, r); }
void CStandInDocPanel::RefreshLists() { Call("RefreshLists()"); }
void CStandInDocPanel::ShareFile(const char* p) { Call("ShareFile(%s)", p ? p : ""); }
void CStandInDocPanel::SetLangTexts() { Call("SetLangTexts()"); }

CStandInWebShare::CStandInWebShare() : CStandInPanel("CDlgWebShare", 398, RGB(255, 255, 255), RGB(60, 60, 60)) {}
void CStandInWebShare::OnShareData(const BYTE*, WORD wLength) { Call("OnShareData(%u bytes)", wLength); }
void CStandInWebShare::OnBecamePresenter() { Call("OnBecamePresenter()"); }
void CStandInWebShare::OnUserJoined(WORD wUserID) { Call("OnUserJoined(%u)", unsigned(wUserID)); }

CStandInFileTransfer::CStandInFileTransfer()
    : CStandInPanel("CDlgFileTransfer", 387, RGB(238, 242, 247), RGB(30, 40, 60)) {}
void CStandInFileTransfer::OnFileOffer(const BYTE*, WORD wLength, WORD wSrc) {
  Call("OnFileOffer(%u bytes, %u)", wLength, wSrc);
}
void CStandInFileTransfer::OnOfferCancelled(const char* id, WORD s) {
  Call("OnOfferCancelled(%s, %u)", id ? id : "", s);
}
void CStandInFileTransfer::OnUploadStarted(const char* id, WORD s) { Call("OnUploadStarted(%s, %u)", id ? id : "", s); }
void CStandInFileTransfer::OnOfferRefused(const char* id, WORD s) { Call("OnOfferRefused(%s, %u)", id ? id : "", s); }
void CStandInFileTransfer::OnOfferAccepted(const char* id, WORD s) { Call("OnOfferAccepted(%s, %u)", id ? id : "", s); }
void CStandInFileTransfer::OnRecvStopped(const char* id, WORD s) { Call("OnRecvStopped(%s, %u)", id ? id : "", s); }
void CStandInFileTransfer::OnUserLeave(WORD w) { Call("OnUserLeave(%u)", w); }
void CStandInFileTransfer::EnableSendButton(BOOL b) { Call("EnableSendButton(%d)", b); }
void CStandInFileTransfer::SetLangTexts() { Call("SetLangTexts()"); }

CStandInRoomConfig::CStandInRoomConfig() : CStandInPanel("CDlgRoomConfig", 390, RGB(238, 242, 247), RGB(30, 40, 60)) {}
CString CStandInRoomConfig::GetPresetName(int nRow) {
  StandInCall("%s.GetPresetName(%d) = \"\"", m_strName.c_str(), nRow);
  return CString();
}
void CStandInRoomConfig::TransferUser(WORD wUserID, int nRow) { Call("TransferUser(%u, %d)", wUserID, nRow); }
void CStandInRoomConfig::LoadTexts() { Call("LoadTexts()"); }

// ---- recorders ---------------------------------------------------------------------------

int CStandInRecorder::Open(const char* szPath) {
  StandInCall("CConfRecorder.Open(%s)", szPath ? szPath : "");
  return 0;
}
void CStandInRecorder::SetFileInfo(const void*, int nLength) {
  StandInCall("CConfRecorder.SetFileInfo(%d bytes)", nLength);
}
void CStandInRecorder::AddStreamType(int nStreamID, const char* szDescription) {
  StandInCall("CConfRecorder.AddStreamType(%d, %s)", nStreamID, szDescription ? szDescription : "");
}
void CStandInRecorder::Close() { StandInCall("CConfRecorder.Close()"); }
void CStandInRecorder::WriteCommand(DWORD dwFlags, const void*, WORD wLength) {
  ++m_nCommands;
  StandInCall("CConfRecorder.WriteCommand(%u, %u bytes)", (unsigned)dwFlags, wLength);
}

void CStandInWmvRecorders::InitRecorderList(IAudioStream* pAudio) {
  StandInCall("CWmvRecorder.InitRecorderList(%s)", pAudio ? "audio" : "NULL");
}
void CStandInWmvRecorders::FreeRecorderList() { StandInCall("CWmvRecorder.FreeRecorderList()"); }

// ---- the factory ----------------------------------------------------------------

namespace {

// Creates a stand-in's window; the stand-in is deleted when that fails.
template <class T>
T* Make(T* panel, CWnd* parent, BOOL popup) {
  if (panel->CreatePanel(parent, popup)) return panel;
  delete panel;
  return nullptr;
}

}  // namespace

CStandInFactory& StandInFactory() {
  static CStandInFactory factory;
  return factory;
}

IVideoWindow* CStandInFactory::CreateVideoWindow(CWnd* pMainDlg) {
  return Make(new CStandInVideoWindow, pMainDlg, FALSE);
}

IDualScreen* CStandInFactory::CreateDualScreen() { return Make(new CStandInDualScreen, nullptr, TRUE); }

IAppShare* CStandInFactory::CreateAppShare(CWnd* pMainDlg) { return Make(new CStandInAppShare, pMainDlg, FALSE); }

IRemoteControlDlg* CStandInFactory::CreateRemoteControl(CWnd* pDesktop) {
  return Make(new CStandInRemoteControl, pDesktop, TRUE);
}

IMediaShare* CStandInFactory::CreateMediaShare(CWnd* pMainDlg) { return Make(new CStandInMediaShare, pMainDlg, FALSE); }

IControlPanel* CStandInFactory::CreateControlPanel(CWnd* pMainDlg) {
  return Make(new CStandInControlPanel, pMainDlg, FALSE);
}

IChatPanel* CStandInFactory::CreateChat(IConfControl*, CWnd* pMainDlg) {
  return Make(new CStandInChat, pMainDlg, FALSE);
}

IWebShare* CStandInFactory::CreateWebShare(IConfControl*, CWnd* pMainDlg) {
  return Make(new CStandInWebShare, pMainDlg, FALSE);
}

IStatusBar* CStandInFactory::CreateStatusBar(CWnd* pMainDlg) { return Make(new CStandInStatusBar, pMainDlg, FALSE); }

IAudioPanel* CStandInFactory::CreateAudioPanel(CWnd* pMainDlg) { return Make(new CStandInAudioPanel, pMainDlg, FALSE); }

IAVSetting* CStandInFactory::CreateAVSetting(CWnd* pParent) {
  // A dialog of its own over the main dialog, hidden until asked for.
  return Make(new CStandInAVSetting, pParent, TRUE);
}

ISysSetting* CStandInFactory::CreateSysSetting(CWnd* pParent) { return Make(new CStandInSysSetting, pParent, TRUE); }

IDevicePage* CStandInFactory::CreateDevicePage(CWnd* pTabCtrl) { return Make(new CStandInDevicePage, pTabCtrl, FALSE); }

IFileTransfer* CStandInFactory::CreateFileTransfer(CWnd* pParent) {
  return Make(new CStandInFileTransfer, pParent, TRUE);
}

IUserListPanel* CStandInFactory::CreateUserList(CWnd* pMainDlg) { return Make(new CStandInUserList, pMainDlg, FALSE); }

ILayoutPanel* CStandInFactory::CreateLayoutPanel() { return Make(new CStandInLayoutPanel, nullptr, TRUE); }

IWhiteBoardHost* CStandInFactory::CreateWhiteBoard(CWnd* pMainDlg) {
  return Make(new CStandInWhiteBoard, pMainDlg, FALSE);
}

IDocPanel* CStandInFactory::CreateDocPanel(DWORD dwConfID, CWnd* pMainDlg) {
  return Make(new CStandInDocPanel(dwConfID), pMainDlg, FALSE);
}
