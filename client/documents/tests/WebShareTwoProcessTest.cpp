// Two processes with the web double, both browsing with the web engine:
// alice (presenting, this process) opens the web document of a
// conference's web list; bob (webshare_peer, another process) is handed
// what her frame transmits, as the conference would relay it. His tab opens
// titled from the page, her click on the link drawn in her window navigates
// his page, her tab close closes his.
// With the data and file doubles as well: both whiteboards log in to the
// data double, the picture she shares from the share dialog reaches his
// board, and she opens the web document from her tree, filled with the
// lists the data double keeps.
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ConfSession.h"
#include "DataServerDouble.h"
#include "DialogScript.h"
#include "DlgDocPanel.h"
#include "DlgDocShare.h"
#include "DlgWhiteBoard.h"
#include "DocShareTree.h"
#include "ExitStatus.h"
#include "FileServerDouble.h"
#include "SharingTestSupport.h"
#include "WebServerDouble.h"
#include "QuietConfControl.h"
#include "WebShare.h"
#include "PixelDump.h"
#include "velweb.h"
#include "../../slatepad/IDataCtr.h"

extern char** environ;

namespace {

struct Wire : QuietConfControl {
  std::vector<std::vector<BYTE>> sent;
  BOOL TransmitData(WORD, WORD, const void* p, WORD n) override {
    sent.emplace_back(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    return TRUE;
  }
};

struct Presenter : IWebShareHost {
  BOOL IsPresenter() override { return TRUE; }
  void ShowSystemLine(const char*) override {}
};

// bob's process: transmissions in, one line out per transmission.
struct Peer {
  pid_t pid = 0;
  FILE* in = nullptr;
  FILE* out = nullptr;
  bool Start(std::vector<std::string> args = {}) {
    int toChild[2], fromChild[2];
    // Not inherited by anything else this process starts (the web engine's
    // processes): bob must see his input end when it is closed.
    if (::pipe2(toChild, O_CLOEXEC) || ::pipe2(fromChild, O_CLOEXEC)) return false;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&a, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&a, toChild[1]);
    posix_spawn_file_actions_addclose(&a, fromChild[0]);
    const std::string bin = std::string(VELMORA_TEST_BIN_DIR) + "/webshare_peer";
    std::vector<char*> argv = {const_cast<char*>(bin.c_str())};
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid, bin.c_str(), &a, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&a);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in = fdopen(toChild[1], "w");
    out = fdopen(fromChild[0], "r");
    return rc == 0;
  }
  std::string Send(const std::vector<BYTE>& data) {
    const uint32_t n = uint32_t(data.size());
    fwrite(&n, 4, 1, in);
    fwrite(data.data(), 1, n, in);
    fflush(in);
    return ReadLine();
  }
  // bob's board area into a file.
  std::string Board(const std::string& path) {
    const uint32_t mark = 0xFFFFFFFFu, n = uint32_t(path.size());
    fwrite(&mark, 4, 1, in);
    fwrite(&n, 4, 1, in);
    fwrite(path.data(), 1, n, in);
    fflush(in);
    return ReadLine();
  }
  std::string ReadLine() {
    char line[1024] = {};
    if (!fgets(line, sizeof line, out)) return "(bob's process ended)";
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  ~Peer() {
    if (in) fclose(in);  // bob reads the end and leaves
    if (pid) {
      EXPECT_EQ(veltest::ReapTrouble(pid), "") << "bob's process";
    }
    if (out) fclose(out);
  }
};

// Long enough for a page through the web engine (a sandboxed web process
// started and loaded) on a machine at a load of 40.
template <class F>
bool PumpUntil(F cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  MSG m;
  while (!cond() && std::chrono::steady_clock::now() < end) {
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
    if (!cond()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return cond();
}

// Mean difference per channel (-1: not comparable). Pictures may travel
// recompressed, so boards showing the same picture are alike, not equal.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.empty() || a.size() != b.size()) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 24; s += 8) sum += std::abs(int((a[i] >> s) & 255) - int((b[i] >> s) & 255));
  return sum / double(a.size() * 3);
}

// A 24-bit BMP of coloured bands and a dark square.
void WritePicture(const std::string& path, int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  std::vector<BYTE> b(54 + size_t(row) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = &b[54 + size_t(y) * row + size_t(x) * 3];
      const bool square = x > w / 3 && x < w / 2 && y > h / 3 && y < h / 2;
      const int band = x * 4 / w;
      p[0] = square ? 20 : BYTE(band == 0 ? 220 : band == 1 ? 40 : band == 2 ? 30 : 200);
      p[1] = square ? 20 : BYTE(band == 0 ? 60 : band == 1 ? 200 : band == 2 ? 90 : 200);
      p[2] = square ? 20 : BYTE(band == 0 ? 40 : band == 1 ? 60 : band == 2 ? 230 : 40);
    }
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

HWND BoardArea(CDlgWhiteBoard& board) {
  return board.GetFrame() ? ::GetDlgItem(board.GetFrame()->GetHwnd(), 0xE900) : nullptr;
}

// Both participants' programs run from the program folder, in English, with
// pages fetched from the web double.
class WebShareTwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    m_lang = sharingtest::LangFile("English.ini");
    g_strLangFile = m_lang.c_str();
    velweb::Browser::UseEngine(true);
  }
  void TearDown() override {
    velweb::Browser::UseEngine(false);
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
  }

 private:
  char m_oldDir[MAX_PATH] = {};
  std::string m_lang;
};

TEST_F(WebShareTwoProcesses, BobFollowsAlicesWebDocument) {
  webdouble::WebServerDouble web;
  ASSERT_TRUE(web.Start());
  // The conference's web list: one web document on the web double.
  std::vector<BYTE> list(DOC_LIST_ENTRY_HEAD, 0);
  const std::string name = "Quarterly review", location = "127.0.0.1:" + std::to_string(web.Port());
  list[0] = 0;
  memset(&list[1], 0x3C, 16);
  list[17] = 2;
  list[47] = BYTE(name.size());
  list[48] = BYTE(location.size());
  list.insert(list.end(), name.begin(), name.end());
  list.insert(list.end(), location.begin(), location.end());
  std::vector<ST_DOC_LIST_ITEM> items = ParseDocList(list.data(), int(list.size()));
  ASSERT_EQ(items.size(), 1u);
  const std::string address = DocWebAddress(items[0].record);
  ASSERT_EQ(address.find("http://" + location + "/"), 0u) << address;

  Peer bob;
  ASSERT_TRUE(bob.Start());
  Wire wire;
  Presenter role;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "alice", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
  auto alice = std::make_unique<CDlgWebShare>(&wire, &role, &main);
  ASSERT_TRUE(alice->CreatePanel(&main));
  alice->MoveWindow(0, 0, 640, 480);
  CWebFrame& f = alice->Frame();
  auto relay = [&] {
    std::string last;
    for (const auto& p : wire.sent) last = bob.Send(p);
    wire.sent.clear();
    return last;
  };

  // She opens the web document: his tab opens, titled from the page.
  alice->OpenUrl(address.c_str());
  EXPECT_EQ(relay(), "tabs 1 page Quarterly review url " + address);
  CWebView* page = f.Views().GetActivePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !page->GetBusy(); }));

  // Her click on the link, found by its colour in her page's picture,
  // navigates his page.
  POINT link{-1, -1};
  CRect rc;
  page->GetClientRect(&rc);
  const int w = rc.Width(), h = rc.Height();
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  const bool drawn = PumpUntil([&] {
    page->Browser().Draw(dc);
    const auto* px = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < w * h; ++i) {
      const uint32_t c = px[i] & 0xffffff;
      if ((c >> 16) < 0x30 && ((c >> 8) & 0xff) < 0x30 && (c & 0xff) > 0xd0) {
        link = {i % w, i / w};
        return true;
      }
    }
    return false;
  });
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ASSERT_TRUE(drawn) << "no link drawn in her page";
  page->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(link.x, link.y));
  page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(link.x, link.y));
  page->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(link.x, link.y));
  ASSERT_TRUE(PumpUntil([&] { return page->Url() == web.Url("/page2.htm") && !page->GetBusy(); })) << page->Url();
  EXPECT_EQ(page->Url(), web.Url("/page2.htm"));
  EXPECT_EQ(relay(), "tabs 1 page Second page url " + web.Url("/page2.htm"));

  // Her tab close closes his.
  f.Tabs().SendMessage(WM_COMMAND, IDC_ORVTAB_CLOSE, 0);
  EXPECT_EQ(relay(), "tabs 0 page - url -");

  alice.reset();
  main.DestroyWindow();
  web.Stop();
}

// What alice's tree needs of her main window: web documents open in her
// shared pages.
struct TreeHost : IDocTreeHost {
  CWnd* main = nullptr;
  CDlgWebShare* web = nullptr;
  std::vector<UINT> commands;
  HWND MainWnd() override { return main->GetSafeHwnd(); }
  BOOL WebAreaShown() override { return FALSE; }
  void ControlPanelCommand(UINT id) override { commands.push_back(id); }
  void OpenWebUrl(const char* url) override { web->OpenUrl(url); }
};

struct BoardLogin : IWBEventSink {
  std::atomic<int> accepted{0};
  void OnWBEvent(int event, int) override {
    if (event == WB_EVENT_LOGIN_OK) ++accepted;
  }
};

// One entry of a document list as the data server keeps it.
std::vector<uint8_t> ListEntry(BYTE kind, BYTE id, BYTE type, const std::string& name, const std::string& location) {
  std::vector<uint8_t> e(DOC_LIST_ENTRY_HEAD, 0);
  e[0] = kind;
  memset(&e[1], id, 16);
  e[17] = type;
  e[47] = uint8_t(name.size());
  e[48] = uint8_t(location.size());
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), location.begin(), location.end());
  return e;
}

TEST_F(WebShareTwoProcesses, BobGetsAlicesPictureAndTheWebDocumentFromHerTree) {
  const char* tmp = getenv("TEST_TMPDIR");
  const std::string dir = std::string(tmp ? tmp : "/tmp") + "/docroom_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  const std::string picture = dir + "bands.bmp";
  WritePicture(picture, 320, 240);

  webdouble::WebServerDouble web;
  ASSERT_TRUE(web.Start());
  filedouble::FileServerDouble files;
  const uint16_t filePort = files.Start();
  ASSERT_NE(filePort, 0);
  datadouble::DataServerDouble data;
  data.SetFileServerPort(filePort);
  // The conference's lists: a whiteboard folder, a web document on the web double.
  data.SetList(1, ListEntry(1, 1, 1, "Decks", ""));
  data.SetList(0, ListEntry(0, 3, 2, "Quarterly review", "127.0.0.1:" + std::to_string(web.Port())));
  const uint16_t port = data.Start();
  ASSERT_NE(port, 0);

  Peer bob;
  ASSERT_TRUE(bob.Start({"--board", std::to_string(port), "7", "2"}));
  ASSERT_EQ(bob.ReadLine(), "board logged in");

  Wire wire;
  Presenter role;
  CWnd boardMain, main;
  ASSERT_TRUE(boardMain.CreateEx(0, AfxRegisterWndClass(0), "alice's board", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                 NULL, NULL));
  // The pages beside the board, not over it.
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "alice", WS_POPUP | WS_VISIBLE, 660, 0, 640, 480, NULL, NULL));
  auto alice = std::make_unique<CDlgWebShare>(&wire, &role, &main);
  ASSERT_TRUE(alice->CreatePanel(&main));
  alice->MoveWindow(0, 0, 640, 480);
  TreeHost host;
  host.main = &main;
  host.web = alice.get();
  auto board = std::make_unique<CDlgWhiteBoard>(&boardMain);
  auto panel = std::make_unique<CDlgDocPanel>(&host, &main);
  ASSERT_TRUE(board->CreatePanel(&boardMain));
  ASSERT_TRUE(panel->CreatePanel(&main));
  ASSERT_NE(board->GetFrame(), nullptr) << "libslatepad.so not loaded";
  board->MoveWindow(0, 0, 640, 480);
  board->ShowWindow(SW_SHOW);
  BoardLogin sink;
  board->SetEventSink(&sink);
  board->SetDocPanel(panel.get());
  panel->SetFileTrsMgr(board->GetFileManager());
  ASSERT_TRUE(board->Login("127.0.0.1", port, 7, 1, 0));
  ASSERT_TRUE(PumpUntil([&] { return sink.accepted.load() > 0; }));
  board->SetOperateRight(TRUE);
  panel->SetOperateRight(TRUE, FALSE);
  auto relay = [&] {
    std::string last;
    for (const auto& p : wire.sent) last = bob.Send(p);
    wire.sent.clear();
    return last;
  };

  // She shares a picture from the share dialog; his board comes to show
  // what hers shows.
  std::vector<uint32_t> blank;
  int bw = 0, bh = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(BoardArea(*board), blank, bw, bh));
  {
    sharingtest::DialogScript script({[&](HWND dlg) {
      ::SetDlgItemText(dlg, IDC_DS_PATH, picture.c_str());
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_DS_OK, BN_CLICKED), 0);
    }});
    CDlgDocShare dlg(1, nullptr);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(std::string(dlg.m_strPath), picture);
    ASSERT_TRUE(dlg.m_bOpenHere);
    board->ShareFile(dlg.m_strPath, dlg.m_bSaveToServer);
  }
  std::vector<uint32_t> mine, his;
  double diff = -1;
  std::string stage;
  const std::string hisPath = dir + "bob_board.px";
  ASSERT_TRUE(PumpUntil([&] {
    int w = 0, h = 0, hw = 0, hh = 0;
    if (!PlatformTest_WindowPixels(BoardArea(*board), mine, w, h) || MeanDifference(mine, blank) < 3) {
      stage = "hers " + std::to_string(MeanDifference(mine, blank));
      return false;  // hers does not show it yet
    }
    stage = "his";
    if (bob.Board(hisPath) != "board ok") return false;
    his = veltest::LoadPixelDump(hisPath, &hw, &hh);
    diff = hw == w && hh == h ? MeanDifference(mine, his) : -1;
    return diff >= 0 && diff < 3;
  })) << stage
      << ": mean difference " << diff;
  EXPECT_GT(MeanDifference(his, blank), 3) << "his board is still empty";

  // Her tree holds the data double's lists; she opens the web document
  // from it and his tab opens titled from the page.
  CDocShareTree* tree = panel->GetTree();
  panel->RefreshLists();
  HTREEITEM doc = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    doc = tree->GetChildItem(tree->WebRoot());
    return doc && tree->GetItemText(doc) == "Quarterly review";
  }));
  HTREEITEM deck = tree->GetChildItem(tree->WBRoot());
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(std::string(tree->GetItemText(deck)), "Decks");
  tree->SelectItem(doc);
  tree->SetFocus();
  MSG enter = {tree->GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0};
  EXPECT_TRUE(tree->PreTranslateMessage(&enter));
  EXPECT_EQ(host.commands, std::vector<UINT>{ID_CP_WEBAREA});
  DocItemRecord record;
  memset(record.id, 3, 16);
  record.itemType = 2;
  record.location = "127.0.0.1:" + std::to_string(web.Port());
  const std::string address = DocWebAddress(record);
  ASSERT_EQ(address.find(web.Url("/")), 0u) << address;
  CWebView* page = alice->Frame().Views().GetActivePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !page->GetBusy(); }));
  EXPECT_EQ(page->Url(), address);
  EXPECT_EQ(relay(), "tabs 1 page Quarterly review url " + address);

  board->Logout();
  ASSERT_TRUE(data.WaitFor([&] { return data.Connected() <= 1; }));
  panel->SetFileTrsMgr(nullptr);
  panel->DestroyWindow();
  board->DestroyWindow();
  alice.reset();
  panel.reset();
  board.reset();
  main.DestroyWindow();
  boardMain.DestroyWindow();
  PlatformTest_RunUntilIdle();
  web.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
