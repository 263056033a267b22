// room_peer: one participant's room views in a process of its own, for the
// room-views process test. It logs in to a conference server with the
// conference wrapper, hosts the participant panel, the chat panel and the
// status bar in a plain window, routes joins, leaves, speak states and chat
// records (type 257) to them as the main window does, and answers commands
// on its standard input, one per line:
//   users              -> "users ID ID ..." (the participants the tree lists)
//   count              -> "count TEXT" (the status bar's online field)
//   say ID TEXT        -> sends TEXT to ID (0: everyone) through the chat panel
//   chat               -> "chat TEXT" (the chat pane, lines joined by " | ")
//   award ID           -> selects ID in the tree and runs its "speak" entry
//                         (32771); "awarded"
//   speak ID           -> "speak ID STATUS" (the speak state the tree shows)
//   mic                -> reports a microphone to the conference; "mic"
//   audio ID           -> "audio ID HASAUDIO" (as the tree has it)
//   press ID           -> clicks the control panel's button ID; "pressed"
//   floor              -> "floor CHECKED|TIP|REQUEST" (the control panel's
//                         1006: checked look, tip, and the Request popup's
//                         speak entry as it would open now)
//   picture ID         -> "picture ID speak|waiting|none": which speak
//                         picture the tree paints at x 130 of the row (the
//                         row scrolled into view first)
//   offer FILE USER... -> sends FILE to the named participants through the
//                         file-transfer window's Send (receiver selection and
//                         file choice answered as a user would); "offered N"
//                         (the send rows)
//   accept | refuse    -> answers the oldest receive row still offered;
//                         "accepted" / "refused" (or "none")
//   stop               -> stops the oldest running receive row, else the
//                         oldest running send row; "stopped" (or "none")
//   sendrows | recvrows -> "sendrows PEER:STATE:TEXT;..." (the window's rows)
//   share FILE         -> plays FILE to the room from the media-sharing
//                         window (file choice answered) and tells the room
//                         (record 266); "sharing 1" (0: not opened)
//   stopshare          -> stops it and tells the room; "stopshare"
//   shown              -> "shown N": the number of the test clip's picture
//                         the media-sharing window shows (-1: none readable)
//   heard              -> "heard CLICKS GAP GAP ...": the loud clicks the
//                         virtual speaker has played and the milliseconds
//                         between their starts
//   editdev ID         -> selects ID in the tree and runs its "device
//                         settings" entry (32828); "editdev 1" when the
//                         device page asked ID for its settings (0: not)
//   askdev ID          -> asks ID for its settings from the device page
//                         without the tree's own right check (as a client
//                         that skips it would); "askdev"
//   devlist            -> "devlist CAMERAS;MICROPHONES;FPS": the device
//                         page's camera and microphone lists (names joined
//                         by '|') and its frame rate
//   setfps N | apply   -> sets the page's frame rate / presses its Apply;
//                         "setfps N" / "applied"
//   devstate           -> "devstate FPS STARTS0 STARTS1": the running frame
//                         rate of camera 0 and the capture starts each of the
//                         two cameras has had
//   pad ID CMD         -> holds the camera pad's button CMD (left, right,
//                         up, down, zoomin, zoomout) on media id ID, or lets
//                         it go (release); "pad CMD"
//   dropped            -> "dropped N": device and camera records refused
//                         for their sender's rights
//   rights N...        -> "rights N:0|1 ...": the own rights N as the room's
//                         configuration gives them (the session's check)
//   quit               -> logs out and ends
// Usage: room_peer USER PASSWORD ROOM (VELMORA_HOME: a program folder whose
// Velmora.ini names the server's port and version; received files go to
// its "Received" folder; its [SerialPorts] and device sections are the
// device page's). Two virtual cameras named "USER Camera 1" and "... 2" on
// the fake media engine; capture starts at login. Prints "ready ID" once in.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <set>
#include <sstream>
#include <string>

#include "AppGlobals.h"
#include "CameraPad.h"
#include "DlgDevice.h"
#include "FakeMediaEngine.h"
#include "UserMenus.h"
#include "ControlPanel.h"
#include "DialogScript.h"
#include "DlgFileTransfer.h"
#include "DlgMediaShare.h"
#include "MediaFixture.h"
#include "DlgSelectUser.h"
#include "SharingHost.h"
#include "commdlg.h"
#include "DlgChat.h"
#include "DlgStatusBar.h"
#include "DlgUserList.h"
#include "FakeRoomHost.h"
#include "NullConfSession.h"
#include "platform_test.h"

namespace {

// The records of another participant's devices and camera head.
enum : WORD { kGetDeviceParam = 259, kDeviceParam = 260, kSetDeviceParam = 261, kCameraCommand = 263 };

class PeerSession : public NullConfSession {
 public:
  CDlgDevice* page = nullptr;
  int dropped = 0;
  CDlgFileTransfer* files = nullptr;
  CDlgMediaShare* media = nullptr;
  CDlgUserList* users = nullptr;
  CDlgChat* chat = nullptr;
  CDlgStatusBar* status = nullptr;
  CDlgControlPanel* panel = nullptr;
  FakeRoomHost* host = nullptr;
  std::set<WORD> online;

  void Joined(ST_USER_INFO* u) {
    if (!u) return;
    online.insert(WORD(u->wUserID));  // a packed field: inserted as a copy
    if (users) users->AddUser(u);
    if (chat && u->wUserID != GetMyUserID()) chat->AddUser(u);
    if (status) status->SetOnlineCount((int)online.size());
  }
  void OnAddUser(ST_USER_INFO* u) override { Joined(u); }
  void OnRemoveUser(WORD id, BYTE) override {
    online.erase(id);
    if (page) page->OnUserLeave(id);
    if (files) files->OnUserLeave(id);
    if (users) users->RemoveUser(id);
    if (chat) chat->RemoveUser(id);
    if (status) status->SetOnlineCount((int)online.size());
  }
  void OnUpdateDevice(ST_USER_INFO* u) override {
    if (users && u) users->UpdateUser(u);
  }
  void OnSpeakStatus(WORD id, BYTE bStatus, BYTE, DWORD) override {
    if (users) users->SetUserSpeakStatus(id, bStatus);
    // The local user's own state goes to the control panel, as the main
    // window passes it.
    if (id == GetMyUserID()) {
      if (host) host->mySpeak = bStatus;
      if (panel) panel->SetSpeakState(bStatus);
    }
  }
  void OnTransmitData(WORD src, WORD dest, WORD type, const BYTE* data, WORD len) override {
    // Chat from participants in the list only.
    if (type == RECORD_CHAT && chat && online.count(src)) chat->OnRecvChatMsg(dest, src, data, len);
    if ((type == 270 || type == 271) && files && online.count(WORD(src & ~3))) FileRecord(src, type, data, len);
    if (type == 266 && media && online.count(src)) ShareRecord(src, data, len);
    if (page) DeviceRecord(src, type, data, len);
  }

  // As the main window's dispatcher: the sender must hold the right the
  // record needs in the room configuration.
  void DeviceRecord(WORD src, WORD type, const BYTE* p, WORD n) {
    if (type == kGetDeviceParam || type == kSetDeviceParam) {
      if (!UserHasRight(src, RIGHT_REMOTE_DEVICE))
        dropped++;
      else if (type == kGetDeviceParam)
        page->OnHandleGetParam(src);
      else
        page->OnHandleSetParam(src, p, n);
    } else if (type == kDeviceParam) {
      page->OnHandleRespParam(src, p, n);
    } else if (type == kCameraCommand && n >= 2) {
      if (!UserHasRight(src, RIGHT_CAMERA_CONTROL))
        dropped++;
      else
        page->ControlRemoteCamera(src, WORD(static_cast<signed char>(p[0])), static_cast<signed char>(p[1]));
    }
  }

  // A media share starting (1), restarting (2) or ending (0), with the
  // sharer and its key, from the sharer itself.
  void ShareRecord(WORD src, const BYTE* p, WORD n) {
    if (n < 8) return;
    WORD sharer = 0;
    DWORD key = 0;
    std::memcpy(&sharer, p + 2, 2);
    std::memcpy(&key, p + 4, 4);
    if (p[0] != 0 && sharer != src) return;
    if (p[0] == 1)
      media->StartRecv(sharer, key);
    else if (p[0] == 2)
      media->RestartRecv(sharer, key);
    else if (p[0] == 0)
      media->StopRecv();
  }
  void SendShare(BYTE kind) {
    BYTE r[8] = {kind, 0};
    const WORD me = GetMyUserID();
    const DWORD key = kind && m_pConfInfo ? m_pConfInfo->GwMdaPwd : 0;
    if (kind) std::memcpy(r + 2, &me, 2);
    std::memcpy(r + 4, &key, 4);
    TransmitData(0, 266, r, sizeof r);
  }

  // The file records with the main window's length checks: the fixed head
  // (kind, 36-character id), and for an offer its size, name length and name.
  void FileRecord(WORD src, WORD type, const BYTE* p, WORD n) {
    if (n < 38) return;
    char id[37] = {};
    std::memcpy(id, p + 1, 36);
    if (type == 270) {
      if (p[0] == 0 && n >= 43 && size_t(43) + p[42] <= n)
        files->OnFileOffer(p, n, src);
      else if (p[0] == 1)
        files->OnOfferCancelled(id, src);
      else if (p[0] == 2)
        files->OnUploadStarted(id, src);
    } else if (p[0] == 0) {
      files->OnOfferRefused(id, src);
    } else if (p[0] == 1) {
      files->OnOfferAccepted(id, src);
    } else if (p[0] == 2) {
      files->OnRecvStopped(id, src);
    }
  }
};

// What the file-transfer window uses of the main window, over the session:
// the records go out as the main window builds them.
class PeerSharingHost : public ISharingHost {
 public:
  explicit PeerSharingHost(PeerSession& s) : m_s(s) {}
  IConfUserList* GetUserList() override { return m_s.m_pUserList; }
  CONFERENCE_INFO* GetConfInfo() override { return m_s.m_pConfInfo; }
  WORD GetMyUserID() override { return m_s.GetMyUserID(); }
  BOOL CheckRight(ConfRight) override { return TRUE; }
  void SendFileOffer(WORD dest, const char* id, const char* name, DWORD size, BYTE kind) override {
    // A file offer (kind 0) carries its size and name after the id.
    const size_t len = kind == 0 && name ? strnlen(name, 255) : 0;
    std::vector<BYTE> r(kind == 0 ? 44 + len : 38, 0);
    r[0] = kind;
    std::memcpy(&r[1], id, strnlen(id, 36));
    if (kind == 0) {
      std::memcpy(&r[38], &size, 4);
      r[42] = BYTE(len);
      if (len) std::memcpy(&r[43], name, len);
    }
    m_s.TransmitData(dest, 270, r.data(), WORD(r.size()));
  }
  void SendFileReply(WORD dest, const char* id, BYTE answer) override {
    std::vector<BYTE> r(38, 0);
    r[0] = answer;
    std::memcpy(&r[1], id, strnlen(id, 36));
    m_s.TransmitData(dest, 271, r.data(), WORD(r.size()));
  }

 private:
  PeerSession& m_s;
};

// The main window's parts the device page and the camera pad use: the own
// rights from the room configuration, camera commands on the wire.
class PeerRoomHost : public FakeRoomHost {
 public:
  explicit PeerRoomHost(PeerSession& s) : m_s(s) {}
  BOOL CheckRight(ConfRight right) override {
    if (right == RIGHT_REMOTE_DEVICE || right == RIGHT_CAMERA_CONTROL) return m_s.CheckRight(right);
    return FakeRoomHost::CheckRight(right);
  }
  void SendCameraCommand(WORD wMediaID, int nCommand) override {
    const BYTE channel = BYTE(wMediaID & 3);
    const WORD user = WORD(wMediaID - channel);
    if (user == m_s.GetMyUserID()) {
      if (m_s.page) m_s.page->ControlCamera(channel, nCommand);
      return;
    }
    const BYTE r[2] = {channel, BYTE(nCommand)};
    m_s.TransmitData(user, kCameraCommand, r, sizeof r);
  }

 private:
  PeerSession& m_s;
};

// The device page with the process's two virtual cameras, named after the
// user so another participant's lists show whose they are.
class PeerDevicePage : public CDlgDevice {
 public:
  PeerDevicePage(CWnd* parent, std::string user) : CDlgDevice(parent), m_user(std::move(user)) {}
  void ShowNoCameraPrompt() override { std::printf("prompt no camera\n"); }
  int GetVideoDevicesCount() override { return 2; }
  int GetVideoDeviceName(int i, char* buffer, int size) override {
    if (i < 0 || i >= 2) return 0;
    return std::snprintf(buffer, size_t(size), "%s Camera %d", m_user.c_str(), i + 1);
  }

 private:
  std::string m_user;
};

std::string ComboItems(CWnd& page, int id) {
  std::string out;
  auto* combo = static_cast<CComboBox*>(page.GetDlgItem(id));
  for (int i = 0; combo && i < combo->GetCount(); ++i) {
    CString text;
    combo->GetLBText(i, text);
    out += std::string(i ? "|" : "") + (const char*)text;
  }
  return out;
}

// "PEER:STATE:TEXT;..." for the rows of a list.
std::string Rows(CDlgFileTransfer& f, bool send) {
  CListCtrl& list = send ? f.m_listSend : f.m_listRecv;
  std::string out;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    ST_FILE_TRANS_ITEM* it = send ? f.SendItem(r) : f.RecvItem(r);
    if (!it) continue;
    out += std::string(out.empty() ? "" : ";") + it->szPeer + ":" + std::to_string(it->bState) + ":" +
           (const char*)list.GetItemText(r, 3);
  }
  return out;
}

// The oldest row of the list in one of the states; -1 when none.
int RowIn(CDlgFileTransfer& f, bool send, std::initializer_list<int> states) {
  for (int r = 0;; ++r) {
    ST_FILE_TRANS_ITEM* it = send ? f.SendItem(r) : f.RecvItem(r);
    if (!it) return -1;
    for (int s : states)
      if (it->bState == s) return r;
  }
}

void ClickRow(CDlgFileTransfer& f, bool send, int row, int button) {
  CListCtrl& list = send ? f.m_listSend : f.m_listRecv;
  list.SetItemState(-1, 0, LVIS_SELECTED);
  list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  f.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)::GetDlgItem(f.m_hWnd, button));
}

std::string PaneText(CRichEditCtrl& pane) {
  CString text;
  pane.GetWindowText(text);
  std::string s = (const char*)text, out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    out += s[i] == '\n' ? std::string(" | ") : std::string(1, s[i]);
  }
  return out;
}

void Pump();

// True when the picture file's pixels are those at (x, y) of the tree.
bool PaintedAt(CTreeCtrl& tree, const char* file, int x, int y) {
  HBITMAP bmp = (HBITMAP)::LoadImage(NULL, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!bmp) return false;
  BITMAP bm = {};
  ::GetObject(bmp, sizeof bm, &bm);
  HDC mem = ::CreateCompatibleDC(NULL);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  bool same = bm.bmWidth > 0 && bm.bmHeight > 0;
  for (int j = 0; same && j < bm.bmHeight; ++j)
    for (int i = 0; same && i < bm.bmWidth; ++i)
      same = ::GetPixel(mem, i, j) == PlatformTest_ClientPixel(tree.m_hWnd, x + i, y + j);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::DeleteObject(bmp);
  return same;
}

// The speak picture the participant's row shows.
std::string SpeakPicture(CDlgUserList& users, WORD id) {
  CMyTreeCtr& tree = users.m_tree;
  HTREEITEM item = tree.FindUserItem(id);
  ST_USER_ITEM* u = users.FindUser(id);
  if (!item || !u) return "none";
  tree.EnsureVisible(item);
  tree.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  CRect row;
  if (!tree.GetItemRect(item, &row, FALSE)) return "none";
  const char* suffix = u->bVideoRecv ? "1.bmp" : ".bmp";
  if (PaintedAt(tree, (std::string("skins\\ZelULSD\\ZelSK") + suffix).c_str(), 130, row.top + 1)) return "speak";
  if (PaintedAt(tree, (std::string("skins\\ZelULSD\\ZelSKWT") + suffix).c_str(), 130, row.top + 1)) return "waiting";
  return "none";
}

// The MCU nodes below the conference's own, parents first, as the main
// window gives them to the panel.
void AddNodes(PeerSession& session, CDlgUserList& users) {
  int count = 0;
  ST_MCU_INFO* mcus = session.m_pConfManager ? session.m_pConfManager->GetMCUList(&count) : nullptr;
  if (!mcus || !session.m_pConfInfo) return;
  std::vector<std::pair<WORD, int>> queue = {{session.m_pConfInfo->wMCUID, -1}};
  std::set<WORD> seen = {session.m_pConfInfo->wMCUID};
  for (size_t q = 0; q < queue.size(); ++q) {
    auto [id, level] = queue[q];
    for (int i = 0; i < count; ++i) {
      const ST_MCU_INFO& m = mcus[i];
      if (m.ParentID != id || !seen.insert(m.LocalID).second) continue;
      ST_NODE_ITEM node = {};
      node.LocalID = m.LocalID;
      node.ParentID = m.ParentID;
      node.Level = WORD(level + 1);
      std::memcpy(node.szName, m.szName, strnlen(m.szName, sizeof m.szName));
      node.wOrder = m.wValue;
      users.AddNode(&node);
      queue.emplace_back(m.LocalID, level + 1);
    }
  }
}

void Pump() {
  MSG msg;
  for (int i = 0; i < 10000 && ::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
    if (CWnd::WalkPreTranslateTree(NULL, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: room_peer USER PASSWORD ROOM\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  PlatformTest_UseHeadlessDisplay();
  g_strLangFile = VELMORA_SOURCE_DIR "/resources/Lng/English.ini";
  ::SetCurrentDirectory(VELMORA_BIN_DIR);  // the skins

  PeerSession session;
  char err[256] = {};
  if (session.Connect("127.0.0.1", err) < 0) {
    std::printf("error connect %s\n", err);
    return 1;
  }
  WORD left = 0;
  int r = session.Login(DWORD(std::atoi(argv[3])), argv[1], argv[2], left, 0);
  if (r != 0) {
    std::printf("error login %d\n", r);
    return 1;
  }

  PeerRoomHost host(session);
  host.confControl = &session;
  host.myUserID = session.GetMyUserID();
  host.myUserType = session.GetMyUserType();
  host.rights[RIGHT_PRIVATE_CHAT] = TRUE;
  host.rights[RIGHT_RECV_VIDEO] = TRUE;
  SetRoomHost(&host);
  CWnd main;
  main.CreateEx(0, AfxRegisterWndClass(0), "room_peer", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, NULL, NULL);
  host.mainDlg = &main;
  CDlgUserList users(&main);
  users.CreatePanel(&main);
  users.MoveWindow(0, 0, 200, 600);
  CDlgChat chat(&session, &main);
  chat.CreatePanel(&main);
  chat.MoveWindow(200, 400, 600, 200);
  CDlgStatusBar status(&main);
  status.CreatePanel(&main);
  status.MoveWindow(0, 640, 900, 30);
  CDlgControlPanel panel(&main);
  panel.CreatePanel(&main);
  panel.MoveWindow(0, 600, 900, panel.GetPanelHeight());
  session.panel = &panel;
  session.host = &host;
  for (CWnd* w : {(CWnd*)&users, (CWnd*)&chat, (CWnd*)&status}) w->ShowWindow(SW_SHOW);
  session.users = &users;
  session.chat = &chat;
  // The file-transfer window; received files go to the home's "Received".
  const char* home = std::getenv("VELMORA_HOME");
  const std::string homeDir = home ? home : ".";
  g_strMainIni = (homeDir + "/Velmora.ini").c_str();
  g_strReceivePath = (homeDir + "/Received").c_str();
  PeerSharingHost sharingHost(session);
  CDlgFileTransfer files(&sharingHost);
  files.CreatePanel(&main);
  session.files = &files;
  // The media-sharing window, logged in to the stream server as the main
  // window does; its picture area shows a shared clip at its own size.
  struct : IXEStreamStatusSink {
    void OnStatus(int, int) override {}
  } streamStatus;
  CDlgMediaShare media(&sharingHost, &main);
  media.CreatePanel(&main);
  media.SetMainWnd(&main);
  media.MoveWindow(200, 0, 352, 330);
  media.ShowWindow(SW_SHOW);
  session.media = &media;
  if (session.m_pConfInfo)
    media.Login(session.m_pConfInfo->OrvMdaSrvIP, session.m_pConfInfo->GwMdaSrvPort, session.GetMyUserID(),
                session.m_pConfInfo->GwMdaPwd, &streamStatus);
  // The device page on the fake media engine, with the virtual sound
  // devices; capture starts from the home's settings as at media start.
  PlatformTest_MediaUseVirtualDevices(1, 1);
  FakeMediaControl controls[2];
  PeerDevicePage page(&main, argv[1]);
  page.CreatePanel(&main);
  page.SetConfManager(&session);
  page.SetMyUserID(session.GetMyUserID());
  IMediaControl* controlList[4] = {&controls[0], &controls[1]};
  page.SetMediaControls(controlList);
  {
    BOOL audioOk = FALSE, videoOk = FALSE;
    page.GStartAVCapture(&audioOk, &videoOk);
  }
  host.devicePage = &page;
  session.page = &page;
  int captureStarts[2] = {};
  auto countStarts = [&] {
    for (int i = 0; i < 2; ++i)
      for (const std::string& call : controls[i].local.log.Take())
        if (call.rfind("StartCapture(", 0) == 0) captureStarts[i]++;
  };
  // The camera pad, steering the media id a command names.
  CDlgCameraControl pad(&main);
  pad.Create(IDD_DLG_CAMERAPAD, &main);
  HWND held = NULL;
  session.status = &status;
  users.SetLocalUser(session.GetMyUserID(), &session);
  // As the main window does once its panels exist: the joins and records.
  session.m_pUserList->SetObserver(&session);
  session.m_pConfManager->SetObserver(&session);
  status.SetLocalUserName(argv[1]);
  AddNodes(session, users);
  ST_USER_INFO* all = nullptr;
  int n = session.GetUsers(&all);
  for (int i = 0; i < n; ++i) session.Joined(&all[i]);
  delete[] all;
  std::printf("ready %u\n", session.GetMyUserID());

  std::string pending;
  bool running = true;
  while (running) {
    while (session.m_pConfManager && session.m_pConfManager->Poll() > 0) {
    }
    Pump();
    pollfd fd = {0, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    char buf[512];
    ssize_t got = ::read(0, buf, sizeof buf);
    if (got <= 0) break;  // the test went away
    pending.append(buf, (size_t)got);
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      std::istringstream in(line);
      std::string cmd;
      in >> cmd;
      if (cmd == "users") {
        std::string out = "users";
        for (WORD id : session.online)
          if (users.FindUser(id)) out += " " + std::to_string(id);
        std::printf("%s\n", out.c_str());
      } else if (cmd == "count") {
        CString text;
        status.GetDlgItem(IDC_STATUS_COUNT)->GetWindowText(text);
        std::printf("count %s\n", (const char*)text);
      } else if (cmd == "say") {
        int dest = -1;
        in >> dest;
        std::string text;
        std::getline(in >> std::ws, text);
        for (int i = 0; i < chat.m_cbRecipient.GetCount(); ++i)
          if ((int)chat.m_cbRecipient.GetItemData(i) == dest) chat.m_cbRecipient.SetCurSel(i);
        chat.m_input.SetWindowText(text.c_str());
        chat.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHAT_SEND, BN_CLICKED), 0);
        std::printf("said\n");
      } else if (cmd == "award") {
        int id = 0;
        in >> id;
        users.m_tree.m_dwSelectedUser = DWORD(id);
        users.m_tree.OnMenuCommand(32771);
        std::printf("awarded\n");
      } else if (cmd == "mic") {
        session.UpdateDevice(0, 1, 0, 0, 1, 0);
        panel.EnableSpeakButton(TRUE);  // the main window's audio-device flag
        std::printf("mic\n");
      } else if (cmd == "press") {
        int id = 0;
        in >> id;
        if (CWnd* b = panel.GetDlgItem(id)) panel.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)b->m_hWnd);
        std::printf("pressed\n");
      } else if (cmd == "floor") {
        panel.BuildMenus();
        panel.PreparePopup(CDlgControlPanel::POPUP_REQUEST);
        BCMenu* request = panel.GetPopup(CDlgControlPanel::POPUP_REQUEST);
        UINT state = request->GetMenuState(32779, MF_BYCOMMAND);
        std::printf("floor %d|%s|%s%s\n", panel.GetStateButton(1006)->GetCheckState(), (const char*)panel.GetTip(1006),
                    (const char*)request->GetMenuText(32779), (state & MF_GRAYED) ? " (grey)" : "");
      } else if (cmd == "speak" || cmd == "audio") {
        int id = 0;
        in >> id;
        ST_USER_ITEM* u = users.FindUser(WORD(id));
        int value = !u ? -1 : cmd == "speak" ? u->bSpeakStatus : u->bHasAudio;
        std::printf("%s %d %d\n", cmd.c_str(), id, value);
      } else if (cmd == "picture") {
        int id = 0;
        in >> id;
        std::printf("picture %d %s\n", id, SpeakPicture(users, WORD(id)).c_str());
      } else if (cmd == "chat") {
        std::printf("chat %s\n", PaneText(chat.m_chatPane).c_str());
      } else if (cmd == "offer") {
        std::string file, name;
        in >> file;
        std::set<std::string> to;
        while (in >> name) to.insert(name);
        sharingtest::DialogScript script({[&](HWND dlg) {
                                            auto* sel = dynamic_cast<CDlgSelectUser*>(CWnd::FromHandlePermanent(dlg));
                                            for (int r = 0; sel && r < sel->GetRowCount(); ++r)
                                              if (to.count((const char*)sel->m_list.GetItemText(r, 0)))
                                                sel->CheckRow(r, TRUE);
                                            sharingtest::PostClick(dlg, IDOK);
                                          },
                                          [&](HWND dlg) {
                                            ::SetDlgItemText(dlg, edt1, file.c_str());
                                            sharingtest::PostClick(dlg, IDOK);
                                          }});
        files.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FT_SEND, BN_CLICKED), (LPARAM)::GetDlgItem(files.m_hWnd, IDC_FT_SEND));
        std::printf("offered %d\n", files.m_listSend.GetItemCount());
      } else if (cmd == "accept" || cmd == "refuse") {
        const int row = RowIn(files, false, {1});
        if (row >= 0) ClickRow(files, false, row, cmd == "accept" ? IDC_FT_ACCEPT : IDC_FT_REFUSE);
        std::printf("%s\n", row < 0 ? "none" : cmd == "accept" ? "accepted" : "refused");
      } else if (cmd == "stop") {
        int row = RowIn(files, false, {4});
        if (row >= 0)
          ClickRow(files, false, row, IDC_FT_STOPRECV);
        else if ((row = RowIn(files, true, {1, 3})) >= 0)
          ClickRow(files, true, row, IDC_FT_STOPSEND);
        std::printf("%s\n", row < 0 ? "none" : "stopped");
      } else if (cmd == "sendrows" || cmd == "recvrows") {
        std::printf("%s %s\n", cmd.c_str(), Rows(files, cmd == "sendrows").c_str());
      } else if (cmd == "share") {
        std::string file;
        in >> file;
        sharingtest::DialogScript script({[&](HWND dlg) {
          ::SetDlgItemText(dlg, edt1, file.c_str());
          sharingtest::PostClick(dlg, IDOK);
        }});
        const BOOL ok = media.StartShare();
        if (ok) session.SendShare(1);
        std::printf("sharing %d\n", ok ? 1 : 0);
      } else if (cmd == "stopshare") {
        media.StopShare();
        session.SendShare(0);
        std::printf("stopshare\n");
      } else if (cmd == "shown") {
        // Read while the renderer draws: only two equal reads in a row count
        // (one straddling a new picture mixes two numbers).
        auto read = [&] {
          return mediafixture::ReadNumber([&](int x, int y) {
            const COLORREF c = PlatformTest_ClientPixel(media.m_hWnd, x, y);
            return int(0.257 * GetRValue(c) + 0.504 * GetGValue(c) + 0.098 * GetBValue(c) + 16.5);
          });
        };
        const int first = read();
        const int n = first == read() ? first : -1;
        std::printf("shown %d\n", n);
      } else if (cmd == "heard") {
        // A click: samples of 20000 or more; a new one after a quarter
        // second without any.
        const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
        const int rate = PlatformTest_MediaPlayedRate(0);
        std::string gaps;
        int clicks = 0;
        long onset = -1, loud = -1;
        for (size_t i = 0; rate > 0 && i < played.size(); ++i) {
          if (std::abs(int(played[i])) < 20000) continue;
          if (loud < 0 || long(i) - loud > rate / 4) {
            if (onset >= 0) gaps += " " + std::to_string((long(i) - onset) * 1000 / rate);
            onset = long(i);
            clicks++;
          }
          loud = long(i);
        }
        std::printf("heard %d%s\n", clicks, gaps.c_str());
      } else if (cmd == "editdev" || cmd == "askdev") {
        int id = 0;
        in >> id;
        if (cmd == "askdev") {
          page.ShowDeviceParam(WORD(id));
          std::printf("askdev\n");
        } else {
          users.m_tree.SetSelectedUserID(DWORD(id));
          users.m_tree.OnMenuCommand(ID_TREE_REMOTESET);
          std::printf("editdev %d\n", page.IsRemoteMode() ? 1 : 0);
        }
      } else if (cmd == "devlist") {
        auto* spin = static_cast<CSpinButtonCtrl*>(page.GetDlgItem(IDC_DEV_FRAMESPIN));
        std::printf("devlist %s;%s;%d\n", ComboItems(page, IDC_DEV_CAMERA).c_str(),
                    ComboItems(page, IDC_DEV_AUDIOCAP).c_str(), spin ? LOWORD(spin->GetPos()) : -1);
      } else if (cmd == "setfps") {
        int fps = 0;
        in >> fps;
        if (auto* spin = static_cast<CSpinButtonCtrl*>(page.GetDlgItem(IDC_DEV_FRAMESPIN))) spin->SetPos(fps);
        std::printf("setfps %d\n", fps);
      } else if (cmd == "apply") {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEV_APPLY, BN_CLICKED), (LPARAM)::GetDlgItem(page.m_hWnd, IDC_DEV_APPLY));
        std::printf("applied\n");
      } else if (cmd == "devstate") {
        countStarts();
        std::printf("devstate %d %d %d\n", page.GetCurrent().Video[0].FrameSpeed, captureStarts[0], captureStarts[1]);
      } else if (cmd == "pad") {
        int id = 0;
        std::string what;
        in >> id >> what;
        static const std::pair<const char*, int> kPadButtons[] = {{"left", IDC_CAM_LEFT}, {"right", IDC_CAM_RIGHT},
                                                                  {"up", IDC_CAM_UP},     {"down", IDC_CAM_DOWN},
                                                                  {"zoomout", IDC_CAM_ZOOMOUT}, {"zoomin", IDC_CAM_ZOOMIN}};
        // The button pressed and let go as the mouse does, through the
        // message loop (the pad reads them before the button does).
        if (what == "release") {
          if (held) ::PostMessage(held, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
          held = NULL;
        } else {
          for (auto& [name, button] : kPadButtons)
            if (what == name) held = ::GetDlgItem(pad.m_hWnd, button);
          pad.SetTarget(WORD(id), nullptr);
          if (held) ::PostMessage(held, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        }
        Pump();
        std::printf("pad %s\n", what.c_str());
      } else if (cmd == "dropped") {
        std::printf("dropped %d\n", session.dropped);
      } else if (cmd == "rights") {
        std::string out = "rights";
        for (int right = 0; in >> right;)
          out += " " + std::to_string(right) + ":" + (session.CheckRight(ConfRight(right)) ? "1" : "0");
        std::printf("%s\n", out.c_str());
      } else if (cmd == "quit") {
        running = false;
      }
    }
  }
  session.LogOutConf();
  pad.Shutdown();
  pad.DestroyWindow();
  session.page = nullptr;
  host.devicePage = nullptr;
  page.StopAVCapture();
  page.DestroyWindow();
  session.panel = nullptr;
  session.files = nullptr;
  files.DestroyWindow();
  session.media = nullptr;
  if (media.IsSharing()) media.StopShare();
  media.StopRecv();
  media.Logout();
  media.DestroyWindow();
  panel.DestroyWindow();
  status.DestroyWindow();
  chat.DestroyWindow();
  users.DestroyWindow();
  main.DestroyWindow();
  SetRoomHost(nullptr);
  std::printf("bye\n");
  return 0;
}
