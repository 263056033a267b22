// The file-transfer window and the receiver selection between several
// participants in one process: the records relayed as the main window's
// dispatcher hands them on, the files through the real file-transfer
// library and the file-server double.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "DlgSelectUser.h"
#include "FileServerDouble.h"
#include "FileTransNames.h"
#include "SharingTestSupport.h"
#include "commdlg.h"
#include "parcelnet.h"
#include "platform_internal.h"

using namespace sharingtest;

namespace {

class FileTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ASSERT_TRUE(fs::exists(std::string(VELMORA_BIN_DIR) + "/skins/ZelBG/Zel_FILE.bmp"))
        << "skins/ZelBG/Zel_FILE.bmp missing: build the skins target";
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    g_strMainIni = (m_tmp.path / "Velmora.ini").c_str();
    port = server.Start();
    ASSERT_NE(port, 0);
    const char* names[] = {"alice", "bob", "carol", "dave"};
    for (int i = 0; i < 4; ++i) {
      WORD id = WORD(4 * (i + 1));
      net.users.users.push_back(User(id, names[i]));
      hosts.push_back(std::make_unique<PeerHost>(&net, id));
      PeerHost& h = *hosts.back();
      strcpy(h.ci.OrvFTPSrvIP, "127.0.0.1");
      h.ci.GFTPSrvPort = port;
      net.peers.push_back(&h);
      dialogs.push_back(std::make_unique<CDlgFileTransfer>(&h));
      ASSERT_TRUE(dialogs.back()->CreatePanel(nullptr));
      h.dlg = dialogs.back().get();
      fs::create_directories(Folder(i));
    }
    g_strReceivePath = Folder(1).c_str();
  }
  void TearDown() override {
    for (auto& d : dialogs)
      if (d->m_hWnd) d->DestroyWindow();
    dialogs.clear();
    PlatformTest_RunUntilIdle();
    server.Stop();
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
    g_strMainIni = "";
    g_strReceivePath = "";
  }

  fs::path Folder(int peer) { return m_tmp.path / ("recv" + std::to_string(peer)); }
  CDlgFileTransfer& D(int peer) { return *dialogs[size_t(peer)]; }
  PeerHost& H(int peer) { return *hosts[size_t(peer)]; }

  void Step() {
    Pump();
    net.Deliver();
  }
  template <class Pred>
  bool Wait(Pred pred) {
    return veltest::WaitUntil(pred, veltest::kWaitMs, [&] { Step(); });
  }

  static void Click(CDialog& d, int id) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(d.m_hWnd, id));
  }
  static void Select(CListCtrl& l, int row) {
    l.SetItemState(-1, 0, LVIS_SELECTED);
    l.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Accepts row `row` of a peer's receive list into that peer's folder.
  void Accept(int peer, int row) {
    g_strReceivePath = Folder(peer).c_str();
    Select(D(peer).m_listRecv, row);
    Click(D(peer), IDC_FT_ACCEPT);
  }
  // Sends `file` from peer 0 through the receiver selection: the ticked
  // rows (in the dialog's order), or every row with the select-all box.
  void SendThroughSelection(const fs::path& file, std::vector<int> tick, bool all = false) {
    DialogScript script({[&](HWND dlg) {
                           if (all) PostClick(dlg, IDC_SU_SELECTALL);
                           auto* sel = dynamic_cast<CDlgSelectUser*>(CWnd::FromHandlePermanent(dlg));
                           for (int r : tick)
                             if (sel) sel->CheckRow(r, TRUE);
                           PostClick(dlg, IDOK);
                         },
                         [&](HWND dlg) {
                           ::SetDlgItemText(dlg, edt1, file.c_str());
                           PostClick(dlg, IDOK);
                         }});
    Click(D(0), IDC_FT_SEND);
    EXPECT_EQ(DialogScript::Left(), 0u);
  }
  CString Text(const char* key) { return LoadLangText(key); }
  // The row's download has ended with the file (a download that gave up
  // before the upload was whole is restarted by the sender's notice).
  bool Received(int peer, int row) {
    ST_FILE_TRANS_ITEM* it = D(peer).RecvItem(row);
    return it && it->bState == 0 && !it->bFailed;
  }
  static CString Status(CListCtrl& l, int row) { return l.GetItemText(row, 3); }

  TempFolder m_tmp;
  filedouble::FileServerDouble server;
  uint16_t port = 0;
  Net net;
  std::vector<std::unique_ptr<PeerHost>> hosts;
  std::vector<std::unique_ptr<CDlgFileTransfer>> dialogs;
  char m_oldDir[1024] = {};
};

// One file to three receivers: one offer to everyone, one row each, one
// upload for the two that accept, a refusal shown on the sender's row.
TEST_F(FileTransferTest, OneFileToThreeReceiversMakesOneUpload) {
  const auto data = Bytes(300000, 1);
  WriteFile(m_tmp.path / "report.bin", data);
  SendThroughSelection(m_tmp.path / "report.bin", {}, true);
  ASSERT_EQ(H(0).sent.size(), 1u);
  EXPECT_EQ(H(0).sent[0].dest, 0) << "every participant ticked: one offer to everyone";
  ASSERT_EQ(D(0).m_listSend.GetItemCount(), 3);
  // Names descending: dave, carol, bob.
  EXPECT_STREQ(D(0).m_listSend.GetItemText(0, 1), "dave");
  EXPECT_STREQ(D(0).m_listSend.GetItemText(2, 1), "bob");
  EXPECT_STREQ(D(0).m_listSend.GetItemText(0, 0), "report.bin");
  EXPECT_STREQ(D(0).m_listSend.GetItemText(0, 2), "300 k");
  Step();
  for (int p = 1; p <= 3; ++p) {
    ASSERT_EQ(D(p).m_listRecv.GetItemCount(), 1) << p;
    EXPECT_STREQ(D(p).m_listRecv.GetItemText(0, 1), "alice");
    EXPECT_EQ(Status(D(p).m_listRecv, 0), Text("CTRLS_MES65"));
    EXPECT_EQ(D(p).RecvItem(0)->bState, 1);
  }
  Accept(1, 0);
  Accept(2, 0);
  Select(D(3).m_listRecv, 0);
  Click(D(3), IDC_FT_REFUSE);
  ASSERT_TRUE(Wait([&] { return Received(1, 0) && Received(2, 0); }));
  ASSERT_TRUE(Wait([&] { return D(0).SendItem(1)->bState == 0 && D(0).SendItem(2)->bState == 0; }));
  for (int p = 1; p <= 2; ++p) {
    EXPECT_EQ(Status(D(p).m_listRecv, 0), Text("CTRLS_MES75")) << p;
    EXPECT_EQ(ReadFile(Folder(p) / "report.bin"), data) << p;
    EXPECT_EQ(Status(D(0).m_listSend, 3 - p), Text("CTRLS_MES77"));
  }
  EXPECT_EQ(D(0).SendItem(0)->bState, 2);
  EXPECT_EQ(Status(D(0).m_listSend, 0), Text("CTRLS_MES67"));
  EXPECT_FALSE(fs::exists(Folder(3) / "report.bin"));
  std::set<int> uploads;
  for (const auto& r : server.Requests(0x1301)) uploads.insert(r.connection);
  EXPECT_EQ(uploads.size(), 1u) << "one upload serves both receivers";
  EXPECT_EQ(D(0).PollCount(), 0);
  EXPECT_EQ(D(1).PollCount(), 0);
}

// Stops of a shared upload, by the receiver, by the sender and by leaving:
// the upload runs while another row uses it and is stopped by the last.
TEST_F(FileTransferTest, SharedUploadStopsWithItsLastRow) {
  WriteFile(m_tmp.path / "big.bin", Bytes(400000, 2));
  server.SetHoldUploads(true);  // the upload never completes
  SendThroughSelection(m_tmp.path / "big.bin", {}, true);
  Step();
  for (int p = 1; p <= 3; ++p) Accept(p, 0);
  ASSERT_TRUE(Wait([&] {
    for (int r = 0; r < 3; ++r)
      if (D(0).SendItem(r)->bState != 3) return false;
    return true;
  }));
  const int task = D(0).SendItem(0)->hTask;
  ASSERT_GT(task, 0);
  auto running = [&] {
    int i = 0, pct = 0, done = 0;
    return Ftp_GetSendStatus(task, &i, &pct, &done) != 0;
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    int row;     // the sender's row (dave 0, carol 1, bob 2)
    BYTE state;  // its state after
    const char* key;
    bool uploading;  // the upload still runs after
  } cases[] = {
      {"bob stops receiving",
       [&] {
         Select(D(1).m_listRecv, 0);
         Click(D(1), IDC_FT_STOPRECV);
       },
       2, 4, "CTRLS_MES68", true},
      {"alice stops sending to carol",
       [&] {
         Select(D(0).m_listSend, 1);
         Click(D(0), IDC_FT_STOPSEND);
       },
       1, 5, "CTRLS_MES70", true},
      {"dave leaves", [&] { D(0).OnUserLeave(16); }, 0, 0, "CTRLS_MES79", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    Step();
    EXPECT_EQ(D(0).SendItem(c.row)->bState, c.state);
    EXPECT_EQ(D(0).SendItem(c.row)->hTask, 0);
    EXPECT_EQ(Status(D(0).m_listSend, c.row), Text(c.key));
    EXPECT_EQ(running(), c.uploading);
  }
  // The receivers' side of the sender's stop: withdrawn.
  EXPECT_EQ(D(2).RecvItem(0)->bState, 2);
  EXPECT_EQ(Status(D(2).m_listRecv, 0), Text("CTRLS_MES66"));
  EXPECT_EQ(D(1).RecvItem(0)->bState, 3);
  EXPECT_EQ(Status(D(1).m_listRecv, 0), Text("CTRLS_MES73"));
  EXPECT_EQ(D(0).PollCount(), 0);
}

// Offered names that are not plain names of the receive folder: each lands
// inside the folder under a name of its own, or is refused; nothing else in
// the folder changes.
TEST_F(FileTransferTest, OfferedNamesStayInsideTheReceiveFolder) {
  const fs::path folder = Folder(1);
  WriteFile(folder / "x", {'o', 'l', 'd'});
  WriteFile(m_tmp.path / "outside", {'k', 'e', 'e', 'p'});
  const std::string longName = std::string(251, 'n') + ".txt";
  // A user-defined character (U+E000): AA A1 in GBK.
  const std::string userDefined = GetACP() == 936 ? "\xAA\xA1.txt" : "\xEE\x80\x80.txt";
  struct Case {
    std::string offered;  // in the code page
    std::string lands;    // as the file is named on Linux; empty: refused
  } cases[] = {
      {"../x", "x (2)"},
      {"a/b", "b"},
      {"/etc/passwd", "passwd"},
      {"C:\\temp\\..\\evil.txt", "evil.txt"},
      {"..\\..\\outside", "outside"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"x\r", ""},
      {"bad\x81", ""},  // a GBK lead byte with no trail byte, a stray UTF-8 continuation byte
      {userDefined, "\xEE\x80\x80.txt"},
      {longName, "*"},  // shortened to fit the path, keeping ".txt"
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("offered \"" + c.offered + "\"");
    const std::string id = NewTransferID();
    GUID g;
    StringToGuid(id.c_str(), &g);
    filedouble::FileId fid;
    memcpy(fid.data(), &g, 16);
    const auto data = Bytes(5000 + n, unsigned(n + 10));
    server.PutFile(0, fid, 1, data);
    const size_t before = H(1).sent.size();
    const int rows = D(1).m_listRecv.GetItemCount();
    net.Send(4, 8, 270, OfferRecord(0, id.c_str(), c.offered, DWORD(data.size())));
    Step();
    if (c.lands.empty()) {
      EXPECT_EQ(D(1).m_listRecv.GetItemCount(), rows);
      ASSERT_EQ(H(1).sent.size(), before + 1);
      EXPECT_EQ(H(1).sent.back().type, 271);
      EXPECT_EQ(H(1).sent.back().data[0], 0) << "refused";
      continue;
    }
    ASSERT_EQ(D(1).m_listRecv.GetItemCount(), rows + 1);
    Accept(1, rows);
    ASSERT_TRUE(Wait([&] { return Received(1, rows); }));
    EXPECT_EQ(Status(D(1).m_listRecv, rows), Text("CTRLS_MES75"));
    std::string local = velmora::AcpToUtf8(D(1).RecvItem(rows)->szLocal);
    std::replace(local.begin(), local.end(), '\\', '/');
    const fs::path landed = local;
    EXPECT_EQ(landed.parent_path(), folder);
    if (c.lands == "*") {
      EXPECT_LE(strlen(D(1).RecvItem(rows)->szLocal), size_t(FILE_PATH_MAX));
      EXPECT_EQ(landed.string().substr(landed.string().size() - 4), ".txt");
    } else {
      EXPECT_EQ(landed.filename(), c.lands);
    }
    EXPECT_EQ(ReadFile(landed), data);
    ++n;
  }
  EXPECT_EQ(ReadFile(folder / "x"), (std::vector<BYTE>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(m_tmp.path / "outside"), (std::vector<BYTE>{'k', 'e', 'e', 'p'}));
  // Nothing beside the folder's own files.
  for (const auto& e : fs::directory_iterator(m_tmp.path))
    EXPECT_TRUE(e.path() == m_tmp.path / "outside" || e.path().filename().string().rfind("recv", 0) == 0 ||
                e.path().filename() == "report.bin")
        << e.path();
}

// The sender's "upload under way" restarts only a download the user accepted.
TEST_F(FileTransferTest, UploadNoticeRestartsOnlyAcceptedRows) {
  const std::string id = NewTransferID();
  for (int i = 0; i < 4; ++i) net.Send(4, 8, 270, OfferRecord(0, id.c_str(), "f" + std::to_string(i), 10));
  Step();
  ASSERT_EQ(D(1).m_listRecv.GetItemCount(), 4);
  // Row 0 stays offered (1); row 1 refused (5); row 2 accepted and stopped (3); row 3 accepted (4).
  Select(D(1).m_listRecv, 1);
  Click(D(1), IDC_FT_REFUSE);
  Accept(1, 2);
  Select(D(1).m_listRecv, 2);
  Click(D(1), IDC_FT_STOPRECV);
  Accept(1, 3);
  const BYTE states[4] = {1, 5, 3, 4};
  for (int r = 0; r < 4; ++r) ASSERT_EQ(D(1).RecvItem(r)->bState, states[r]) << r;
  const int before = D(1).RecvItem(3)->hTask;
  ASSERT_NE(before, 0);
  // Same id, same sender: every row matches; only the first match is
  // looked up, so each row is tried with an id of its own below.
  for (int r = 0; r < 4; ++r) {
    ST_FILE_TRANS_ITEM* it = D(1).RecvItem(r);
    snprintf(it->szID, sizeof it->szID, "%s", NewTransferID().c_str());
    net.Send(4, 8, 270, OfferRecord(2, it->szID, "", 0));
  }
  Step();
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(D(1).RecvItem(r)->bState, states[r]) << r;
    EXPECT_EQ(D(1).RecvItem(r)->hTask, 0) << r;
  }
  EXPECT_EQ(D(1).RecvItem(3)->bState, 4);
  EXPECT_NE(D(1).RecvItem(3)->hTask, 0);
  EXPECT_NE(D(1).RecvItem(3)->hTask, before) << "the running download was replaced";
  EXPECT_EQ(D(1).PollCount(), 1) << "one poll thread per running row";
  int i = 0, pct = 0, done = 0;
  EXPECT_EQ(Ftp_GetRecvStatus(before, &i, &pct, &done), 0) << "the old download was stopped";
  // Only the refused row's own file stays unmade.
  EXPECT_FALSE(fs::exists(Folder(1) / "f0"));
  EXPECT_FALSE(fs::exists(Folder(1) / "f1"));
}

// A receive folder that cannot be made: the prompt, and the answer is a refusal.
TEST_F(FileTransferTest, UncreatableFolderAnswersRefusal) {
  WriteFile(m_tmp.path / "plainfile", {1});
  const std::string id = NewTransferID();
  net.Send(4, 8, 270, OfferRecord(0, id.c_str(), "doc.txt", 10));
  Step();
  DialogScript script({[](HWND dlg) { PostClick(dlg, IDOK); }});
  g_strReceivePath = (m_tmp.path / "plainfile" / "recv").c_str();
  Select(D(1).m_listRecv, 0);
  Click(D(1), IDC_FT_ACCEPT);
  EXPECT_EQ(DialogScript::Left(), 0u) << "the prompt showed";
  ASSERT_FALSE(H(1).sent.empty());
  EXPECT_EQ(H(1).sent.back().type, 271);
  EXPECT_EQ(H(1).sent.back().data[0], 0);
  EXPECT_EQ(D(1).RecvItem(0)->bState, 5);
  EXPECT_EQ(D(1).RecvItem(0)->hTask, 0);
  Step();
  EXPECT_EQ(D(0).m_listSend.GetItemCount(), 0);
}

// Sizes, names and ids as the rows show them: 999 bytes read "0 k", an
// 84-character name arrives whole, a longer one is shortened keeping its
// extension, an empty file completes on both sides, a sender id that is not
// a multiple of 4 finds the sender and gets the answer.
TEST_F(FileTransferTest, NamesSizesAndIds) {
  const std::string name84 = std::string(80, 'a') + ".bin";
  const std::string name90 = std::string(86, 'b') + ".dat";
  WriteFile(m_tmp.path / name84, Bytes(999, 3));
  WriteFile(m_tmp.path / name90, Bytes(10, 4));
  WriteFile(m_tmp.path / "empty.txt", {});
  net.srcOffset = 1;
  SendThroughSelection(m_tmp.path / name84, {0});  // dave only
  SendThroughSelection(m_tmp.path / name90, {0});
  SendThroughSelection(m_tmp.path / "empty.txt", {2});  // bob
  ASSERT_EQ(H(0).sent.size(), 3u);
  EXPECT_EQ(H(0).sent[0].dest, 16);
  EXPECT_EQ(H(0).sent[0].data[42], 84);
  EXPECT_EQ(H(0).sent[1].data[42], 84);
  EXPECT_EQ(std::string((const char*)&H(0).sent[1].data[43], 84), std::string(80, 'b') + ".dat");
  Step();
  ASSERT_EQ(D(3).m_listRecv.GetItemCount(), 2);
  EXPECT_EQ(std::string(D(3).m_listRecv.GetItemText(0, 0)), name84);
  EXPECT_STREQ(D(3).m_listRecv.GetItemText(0, 2), "0 k");
  EXPECT_STREQ(D(3).m_listRecv.GetItemText(0, 1), "alice") << "id 5 rounded down to alice's 4";
  EXPECT_EQ(D(3).RecvItem(0)->wPeerID, 5);
  net.srcOffset = 0;
  Accept(3, 0);
  EXPECT_EQ(H(3).sent.back().dest, 5) << "answered to the id as received";
  // The empty file, both ways complete.
  ASSERT_EQ(D(1).m_listRecv.GetItemCount(), 1);
  Accept(1, 0);
  ASSERT_TRUE(Wait([&] { return Received(1, 0); }))
      << Status(D(1).m_listRecv, 0) << " / " << Status(D(0).m_listSend, 2) << " " << int(D(0).SendItem(2)->bState);
  EXPECT_EQ(Status(D(1).m_listRecv, 0), Text("CTRLS_MES75"));
  EXPECT_TRUE(fs::exists(Folder(1) / "empty.txt"));
  EXPECT_EQ(fs::file_size(Folder(1) / "empty.txt"), 0u);
  ASSERT_TRUE(Wait([&] { return D(0).SendItem(2)->bState == 0; }));
  EXPECT_EQ(Status(D(0).m_listSend, 2), Text("CTRLS_MES77"));
}

// The selection dialog: the own user absent, names descending, unticking
// select-all leaves the ticks, no tick brings the prompt and nothing is sent.
TEST_F(FileTransferTest, ReceiverSelection) {
  std::vector<std::string> names;
  std::vector<bool> ticks;
  HWND selection = nullptr;
  DialogScript script({[&](HWND dlg) {
                         selection = dlg;
                         auto* sel = dynamic_cast<CDlgSelectUser*>(CWnd::FromHandlePermanent(dlg));
                         ASSERT_NE(sel, nullptr);
                         for (int r = 0; r < sel->GetRowCount(); ++r)
                           names.push_back((const char*)sel->m_list.GetItemText(r, 0));
                         // Tick all, untick the box: the rows stay ticked; then untick them by hand.
                         sel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SU_SELECTALL, BN_CLICKED), 0);
                         sel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SU_SELECTALL, BN_CLICKED), 0);
                         for (int r = 0; r < sel->GetRowCount(); ++r) {
                           ticks.push_back(sel->IsRowChecked(r));
                           sel->CheckRow(r, FALSE);
                         }
                         PostClick(dlg, IDOK);
                       },
                       [&](HWND dlg) {
                         // The "nobody chosen" prompt; the selection stays open until cancelled.
                         PostClick(dlg, IDOK);
                         PostClick(selection, IDC_SU_CANCEL);
                       }});
  CDlgSelectUser dlg(&H(0), &D(0));
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(DialogScript::Left(), 0u) << "the prompt showed";
  EXPECT_EQ(names, (std::vector<std::string>{"dave", "carol", "bob"}));
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(H(0).sent.empty());
  EXPECT_EQ(D(0).m_listSend.GetItemCount(), 0);
}

// After a language switch the columns still read sender and receiver.
TEST_F(FileTransferTest, LanguageSwitchKeepsColumnRoles) {
  g_strLangFile = LangFile("SimplifiedChinese.ini").c_str();
  D(0).SetLangTexts();
  char buf[64];
  auto heading = [&](CListCtrl& l, int c) {
    LVCOLUMN col = {};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = sizeof buf;
    l.GetColumn(c, &col);
    return CString(buf);
  };
  EXPECT_EQ(heading(D(0).m_listRecv, 1), LoadLangText("CTRLS_LSTSENDER"));
  EXPECT_EQ(heading(D(0).m_listSend, 1), LoadLangText("CTRLS_LSTRECEIVER"));
  EXPECT_NE(LoadLangText("CTRLS_LSTSENDER"), LoadLangText("CTRLS_LSTRECEIVER"));
}

// Destroying the window while poll threads run joins them all.
TEST_F(FileTransferTest, DestroyWhilePolling) {
  WriteFile(m_tmp.path / "a.bin", Bytes(200000, 5));
  server.SetHoldUploads(true);  // the upload never completes
  SendThroughSelection(m_tmp.path / "a.bin", {}, true);
  Step();
  for (int p = 1; p <= 3; ++p) Accept(p, 0);
  ASSERT_TRUE(Wait([&] { return D(0).PollCount() == 3; }));
  // Bob: two more downloads of files the server does not have yet.
  for (int i = 0; i < 2; ++i)
    net.Send(4, 8, 270, OfferRecord(0, NewTransferID().c_str(), "later" + std::to_string(i), 10));
  Step();
  Accept(1, 1);
  Accept(1, 2);
  EXPECT_EQ(D(0).PollCount() + D(1).PollCount(), 6);
  D(0).DestroyWindow();
  D(1).DestroyWindow();
  EXPECT_EQ(D(0).PollCount(), 0);
  EXPECT_EQ(D(1).PollCount(), 0);
  EXPECT_EQ(D(0).SendItem(0), nullptr) << "the records went with the window";
}

// A file server that cannot be reached ends both rows with its text (the
// library's connect retries on the manual clock).
TEST_F(FileTransferTest, UnreachableServerEndsBothRows) {
  WriteFile(m_tmp.path / "b.bin", Bytes(1000, 6));
  // A port held by a socket that does not listen: connects are refused,
  // and no other process can take the port meanwhile.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, (sockaddr*)&a, sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(held, (sockaddr*)&a, &len);
  for (auto& h : hosts) h->ci.GFTPSrvPort = ntohs(a.sin_port);
  SendThroughSelection(m_tmp.path / "b.bin", {2});  // bob
  Step();
  PlatformTest_UseManualClock();
  Accept(1, 0);
  auto step = [&] {
    Step();
    PlatformTest_AdvanceClock(500);
  };
  // The library retries its connects for a while of platform time: a
  // loaded machine needs more real time to get through them.
  const bool ended = veltest::WaitUntil([&] { return D(1).RecvItem(0)->bState == 0 && D(0).SendItem(0)->bState == 0; },
                                        6 * veltest::kWaitMs, step);
  PlatformTest_UseRealClock();
  ::close(held);
  ASSERT_TRUE(ended) << "receiver " << int(D(1).RecvItem(0)->bState) << ", sender " << int(D(0).SendItem(0)->bState);
  EXPECT_EQ(Status(D(1).m_listRecv, 0), Text("CTRLS_MES80"));
  EXPECT_EQ(Status(D(0).m_listSend, 0), Text("CTRLS_MES80"));
}

}  // namespace
