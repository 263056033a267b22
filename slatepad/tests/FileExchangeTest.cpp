// The whiteboard's file exchange: the server-address chooser, the file
// exchange manager's slots and answers, the send and receive boxes over a
// scripted transfer library, and real transfers between two clients through
// the data-server and file-server doubles.
#include "DataServerDouble.h"
#include "FileServerDouble.h"
#include "FileTrsMgr.h"
#include "FtpApi.h"
#include "PageStore.h"
#include "ServerAddrChooser.h"
#include "gdiimage.h"
#include "SlateTestSupport.h"
#include "platform_internal.h"
#include "platform_test.h"

#include <deque>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include <unistd.h>

using namespace slatetest;

namespace {

// ---- server-address chooser ------------------------------------------------------

struct ChooseCase {
    const char* what;
    const char* list;
    const char* dataHost;
    bool local;  // the data server lies in a local subnet
    bool found;
    const char* host;
    WORD port;
};

TEST(ServerAddrChooser, ChoiceTable)
{
    const char* lan[] = {"192.168.5.7", "255.255.255.0", "127.0.0.1", "255.0.0.0"};
    const std::string longHost = std::string(64, 'h') + ":80:0;10.0.0.3:82:0;";
    const ChooseCase cases[] = {
        {"the data server's own host wins whatever the flags", "10.0.0.1:80;10.0.0.2:81:1;", "10.0.0.2", false, true,
         "10.0.0.2", 81},
        {"local data server: the flag-1 entry", "10.0.0.1:80:0;10.0.0.2:81:1;", "192.168.5.9", true, true, "10.0.0.2",
         81},
        {"remote data server: the flag-0 entry", "10.0.0.1:80:0;10.0.0.2:81:1;", "172.16.0.1", false, true,
         "10.0.0.1", 80},
        {"a last entry without ';' is ignored", "10.0.0.1:80:1;10.0.0.2:81", "172.16.0.1", false, false, "", 0},
        {"an entry without a colon ends the list", "10.0.0.1;10.0.0.2:81:0;", "172.16.0.1", false, false, "", 0},
        {"no data-server host: the empty address decides", "10.0.0.1:80:1;10.0.0.2:81:0;", "", false, true,
         "10.0.0.2", 81},
        {"loopback never makes an address local", "10.0.0.1:80:1;10.0.0.2:81:0;", "127.0.0.5", false, true,
         "10.0.0.2", 81},
        {"a host of 64 bytes is skipped", longHost.c_str(), "1.2.3.4", false, true, "10.0.0.3", 82},
    };
    PlatformTest_SetInterfaces(lan, 2);
    CServerAddrChooser chooser;
    for (const ChooseCase& c : cases) {
        chooser.SetDataServerHost(c.dataHost);
        EXPECT_EQ(bool(CServerAddrChooser::IsLocalSubnet(c.dataHost)), c.local) << c.what;
        char host[64] = {};
        WORD port = 0;
        EXPECT_EQ(bool(chooser.Choose(c.list, host, sizeof host, &port)), c.found) << c.what;
        if (c.found) {
            EXPECT_STREQ(host, c.host) << c.what;
            EXPECT_EQ(port, c.port) << c.what;
        }
    }
    PlatformTest_SetInterfaces(nullptr, 0);
}

TEST(ServerAddrChooser, EntriesStayInsideTheirSeparators)
{
    const char* list = "a:1:0;hostb:80:1;c:3;";
    char host[WB_HOST_MAX];
    WORD port = 0;
    BYTE flag = 9;
    int at = CServerAddrChooser::ParseEntry(list, 0, host, sizeof host, &port, &flag);
    ASSERT_EQ(at, 6);
    at = CServerAddrChooser::ParseEntry(list, at, host, sizeof host, &port, &flag);
    EXPECT_EQ(at, 17);
    EXPECT_STREQ(host, "hostb");
    EXPECT_EQ(port, 80);
    EXPECT_EQ(flag, 1);
    at = CServerAddrChooser::ParseEntry(list, at, host, sizeof host, &port, &flag);
    EXPECT_STREQ(host, "c");
    EXPECT_EQ(flag, 0);  // a missing flag is 0
    EXPECT_EQ(CServerAddrChooser::ParseEntry(list, at, host, sizeof host, &port, &flag), -1);
}

// ---- a scripted transfer library --------------------------------------------------

struct FakeFtp {
    int nextId = 1;
    DWORD status = WB_FTP_RUNNING;
    int index = 0, percent = 0, done = 0;
    int cmpFlag = -1;
    std::string host;
    uint16_t port = 0;
    std::vector<std::string> calls;
    bool refuse = false;
};
FakeFtp g_fake;

int FakeStart(uint32_t, const char*, uint32_t, const char* const*, const char* host, uint16_t port, int n, int cmp,
              int)
{
    g_fake.cmpFlag = cmp;
    g_fake.host = host;
    g_fake.port = port;
    g_fake.calls.push_back("start " + std::to_string(n));
    return g_fake.refuse ? 0 : g_fake.nextId++;
}
int FakeStatus(int, int* index, int* percent, int* done)
{
    *index = g_fake.index;
    *percent = g_fake.percent;
    *done = g_fake.done;
    return int(g_fake.status);
}
int FakeStop(int id)
{
    g_fake.calls.push_back("stop " + std::to_string(id));
    return 1;
}
int FakeIndex(int, int i)
{
    g_fake.calls.push_back("index " + std::to_string(i));
    return 1;
}
char* FakeLower(char* s)
{
    for (char* p = s; *p; p++)
        *p = char(tolower(static_cast<unsigned char>(*p)));
    return s;
}

FTP_API FakeApi()
{
    FTP_API a;
    a.SendFileEx = a.SendFileRaw = a.RecFileEx = &FakeStart;
    a.GetSendStatus = a.GetRecvStatus = &FakeStatus;
    a.StopSend = a.StopRec = &FakeStop;
    a.SetSendFileIndex = a.SetRecvFileIndex = &FakeIndex;
    a.Strlwr = &FakeLower;
    return a;
}

// A frame that records what the file manager asks of it.
class DocFrame : public TestFrame {
public:
    void AnnounceDocBoard(DWORD viewId, const BYTE* docId, DWORD password, BYTE boardFiles, BYTE,
                          const char* serverPath) override
    {
        announced.push_back(std::to_string(viewId) + " " + std::to_string(docId[0]) + " " + std::to_string(password) +
                            " " + std::to_string(boardFiles) + " " + serverPath);
        lastDocId.assign(docId, docId + 16);
    }
    void DropAnnouncement(DWORD viewId) override { announced.push_back("dropped " + std::to_string(viewId)); }
    int RepaintReceivedPage(DWORD viewId, int page) override
    {
        repaints.push_back(int(viewId) * 1000 + page);
        return 1;
    }
    std::vector<std::string> announced;
    std::vector<uint8_t> lastDocId;
    std::vector<int> repaints;
};

struct RecordingDocSink : IFileTrsSink {
    std::mutex mu;
    std::vector<std::string> calls;
    void OnItemInfo(const BYTE* id, DWORD pw, BYTE type, const BYTE* parent, BYTE attr, WORD pages, int w, int h,
                    const char* name, const char* loc, BYTE kind) override
    {
        std::lock_guard<std::mutex> l(mu);
        calls.push_back("item " + std::string(id ? "id" : "null") + " " + std::to_string(pw) + " " +
                        std::to_string(type) + " " + (parent ? "parent" : "null") + " " + std::to_string(attr) + " " +
                        std::to_string(pages) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                        (name ? name : "null") + " " + (loc ? loc : "null") + " " + std::to_string(kind));
    }
    void OnDeleteResult(const BYTE*, BYTE) override {}
    void OnRenameResult(const BYTE*, const char*, BYTE) override {}
    void OnMoveResult(const BYTE*, const BYTE*, const BYTE*, BYTE) override {}
    void OnListResult(const BYTE*, int) override {}
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> l(mu);
        return calls;
    }
};

// One client: a command manager logged in to the data double, a frame and
// the file exchange manager.
struct Client {
    explicit Client(uint16_t port, DWORD user)
    {
        frame.Create(nullptr);
        cmd.SetWBFrame(frame.GetHwnd());
        cmd.SetFileTrsMgr(&files);
        frame.SetCmdMgr(&cmd);
        files.SetCmdMgr(&cmd);
        files.SetFrame(&frame);
        files.SetMeetingId(42);
        files.SetSink(&sink);
        cmd.SetEventSink(&events);
        cmd.Connect("127.0.0.1", port);
        cmd.SetLoginInfo(42, user, 0);
    }
    ~Client()
    {
        files.Close();
        frame.SetCmdMgr(nullptr);
        cmd.Close();
    }
    bool LoggedIn() { return PumpUntil([&] { return events.Count() >= 1; }, 20000, &frame); }
    bool Pump(const std::function<bool()>& pred, int ms = 30000) { return PumpUntil(pred, ms, &frame); }
    DocFrame frame;
    CCmdMgr cmd;
    CFileTrsMgr files;
    RecordingDocSink sink;
    RecordingSink events;
};

struct ExchangeFixture : ::testing::Test {
    void SetUp() override
    {
        SlateModuleInit();
        SlateSetDataServerHost("127.0.0.1");
        port = data.Start();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        SlateFtpTest_SetApi(nullptr);
        data.Stop();
    }
    datadouble::DataServerDouble data;
    uint16_t port = 0;
};

// A path as the transfer calls take it: a copy that lives to the program's
// end, since a literal's string would die with the call's expression.
char* P(const std::string& s)
{
    static std::deque<std::string> kept;
    kept.push_back(s);
    return kept.back().data();
}

// A picture made here: bands and a diagonal, different per seed.
std::string MakePicture(const std::string& name, int w, int h, int seed, bool jpeg)
{
    const char* tmp = getenv("TEST_TMPDIR");
    // Named by process: copies of this program running side by side keep apart.
    std::string path = std::string(tmp ? tmp : "/tmp/") + std::to_string(getpid()) + "_" + name;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int b = 0; b < 8; b++) {
        RECT r = {0, b * h / 8, w, (b + 1) * h / 8};
        HBRUSH br = CreateSolidBrush(RGB((b * 40 + seed * 70) & 255, (b * 90 + seed * 30) & 255, (seed * 110) & 255));
        FillRect(dc, &r, br);
        DeleteObject(br);
    }
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w, h);
    SelectObject(dc, old);
    DeleteDC(dc);
    bool ok = jpeg ? velmora::SaveBitmapJpeg(bmp, path.c_str(), 85) : velmora::SaveBitmapBmp(bmp, path.c_str());
    DeleteObject(bmp);
    return ok ? path : std::string();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---- manager edge cases ------------------------------------------------------------

TEST_F(ExchangeFixture, ManagerSlotsBeforeSetUpAndAfterCloseSendNothing)
{
    static FTP_API api = FakeApi();
    SlateFtpTest_SetApi(&api);
    Client a(port, 7);
    ASSERT_TRUE(a.LoggedIn());
    CFileTrsMgr bare;
    BYTE id[16] = {1}, id2[16] = {2};
    ST_DOC_OPEN_INFO info = {{1}, 5, 0, 100, 100, 1, "doc", "127.0.0.1:1:0;"};
    auto callAll = [&](CFileTrsMgr& m) {
        std::vector<int> r;
        r.push_back(m.ShareDocument(id, "x.bmp", 0));
        r.push_back(m.SendFileInfo(0, id, 0, "n", nullptr, nullptr));
        r.push_back(m.RenameItem(id, "n", 1));
        r.push_back(m.DeleteItem(id, 1));
        r.push_back(m.MoveItem(id, id2, id2, 1));
        r.push_back(m.NewWBFolder(id, "f"));
        r.push_back(m.NewWebFolder(id, "f"));
        r.push_back(m.OpenDocument(&info));
        r.push_back(m.RefreshList());
        SIZE s{10, 10};
        char* paths[] = {P("a.bmp")};
        r.push_back(m.StartSendFiles(nullptr, 1, id, 0, 1, "b", &s, paths, 1, 42, FALSE));
        return r;
    };
    int before = int(data.Log().size());
    EXPECT_EQ(callAll(bare), std::vector<int>(10, 0));
    EXPECT_EQ(bare.SetSink(nullptr), 1);
    a.files.Close();
    EXPECT_EQ(callAll(a.files), std::vector<int>(10, 0));
    EXPECT_EQ(a.files.SetSink(&a.sink), 1);
    EXPECT_EQ(int(data.Log().size()), before);
    EXPECT_EQ(a.files.SendTaskCount(), 0u);
}

TEST_F(ExchangeFixture, RequestKeysWrapAndStopSendEndsTheFirstTaskOnly)
{
    static FTP_API api = FakeApi();
    SlateFtpTest_SetApi(&api);
    Client a(port, 7);
    ASSERT_TRUE(a.LoggedIn());
    data.SetRefuseConnections(false);
    a.files.SetRequestCounter(65535);
    BYTE folder[16] = {};
    SIZE s{10, 10};
    std::string p = MakePicture("page.bmp", 40, 30, 1, false);
    char* paths[] = {P(p)};
    // Held back: the answers stay queued until the test pumps.
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 5, folder, 0, 1, "one", &s, paths, 1, 42, FALSE));
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 5, folder, 0, 1, "two", &s, paths, 1, 42, FALSE));
    EXPECT_EQ(a.files.GetRequestCounter(), 1);
    ASSERT_NE(a.files.FindSendTask(0), nullptr);
    ASSERT_NE(a.files.FindSendTask(1), nullptr);
    a.files.StopSend(5);
    EXPECT_EQ(a.files.SendTaskCount(), 1u);
    EXPECT_EQ(a.files.FindSendTask(0), nullptr);
    EXPECT_NE(a.files.FindSendTask(1), nullptr);
    // The answer to the ended task finds nothing; the other one starts.
    ASSERT_TRUE(a.Pump([&] { return g_fake.calls.size() >= 1; }));
    EXPECT_EQ(g_fake.calls[0], "start 1");
    a.files.Close();
    g_fake = FakeFtp();
}

TEST_F(ExchangeFixture, RefusedUploadsReportOnlySingleFiles)
{
    static FTP_API api = FakeApi();
    SlateFtpTest_SetApi(&api);
    Client a(port, 7);
    ASSERT_TRUE(a.LoggedIn());
    BYTE folder[16] = {};
    SIZE s{10, 10};
    std::string p = MakePicture("page.bmp", 40, 30, 1, false);
    char* paths[] = {P(p)};
    data.RefuseNext(0x8103, 3);
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 5, folder, 0, 1, "board", &s, paths, 1, 42, FALSE));
    ASSERT_TRUE(a.Pump([&] { return a.files.SendTaskCount() == 0; }));
    EXPECT_TRUE(a.sink.Get().empty());
    data.RefuseNext(0x8103, 3);
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 0, folder, 0, 0, "single", &s, paths, 1, 42, FALSE));
    ASSERT_TRUE(a.Pump([&] { return a.files.SendTaskCount() == 0; }));
    EXPECT_EQ(a.sink.Get(), std::vector<std::string>{"item null 0 2 null 0 0 0x0 single null 1"});
    EXPECT_TRUE(g_fake.calls.empty());
    // A board's pages, to be announced when uploaded: the frame is told
    // the board never will be.
    EXPECT_TRUE(a.frame.announced.empty());
    data.RefuseNext(0x8103, 3);
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 9, folder, 0, 0, "pages", &s, paths, 1, 42, TRUE));
    ASSERT_TRUE(a.Pump([&] { return a.files.SendTaskCount() == 0; }));
    EXPECT_EQ(a.frame.announced, std::vector<std::string>{"dropped 9"});
    g_fake = FakeFtp();
}

// ---- the boxes over a scripted transfer library ---------------------------------------

struct BoxFixture : ::testing::Test {
    void SetUp() override
    {
        SlateModuleInit();
        SlateSetLangFile((std::string(VELMORA_BIN_DIR) + "/Lng/English.ini").c_str());
        g_fake = FakeFtp();
        api = FakeApi();
        SlateFtpTest_SetApi(&api);
        PlatformTest_UseManualClock();
        frame.Create(nullptr);
        files.SetFrame(&frame);
        files.SetCmdMgr(&cmd);  // not connected: its sends fail quietly
    }
    void TearDown() override
    {
        files.Close();
        SlateFtpTest_SetApi(nullptr);
        PlatformTest_UseRealClock();
        g_fake = FakeFtp();
    }
    // A send box started as the server's answer would start it.
    CDlgFileSend* NewSend(std::vector<std::string> paths, BOOL html = FALSE, const char* answer = "127.0.0.1:9:0;")
    {
        auto* d = new CDlgFileSend(&files, nullptr);
        EXPECT_TRUE(d->Create(IDD_WB_FILESEND, CWnd::FromHandle(frame.GetHwnd())));
        std::vector<char*> p;
        for (std::string& s : paths)
            p.push_back(P(s));
        d->m_bHtml = html;
        d->m_bBoardFiles = 1;
        EXPECT_TRUE(d->SetFileList(WORD(p.size()), p.data()));
        BYTE id[16] = {9};
        d->Start(id, answer);
        return d;
    }
    void Step(ULONGLONG ms)
    {
        PlatformTest_AdvanceClock(ms);
        frame.Pump();
    }
    FTP_API api;
    DocFrame frame;
    CCmdMgr cmd;
    CFileTrsMgr files;
};

TEST_F(BoxFixture, CompressionFlagFromTheFirstExtension)
{
    const struct {
        const char* path;
        int flag;
    } cases[] = {{"a.JPG", 0}, {"a.jpeg", 0}, {"b.gif", 0}, {"c.png", 1}, {"d.bmp", 1}, {"e.emf", 1}, {"noext", 1}};
    for (const auto& c : cases) {
        CDlgFileSend d(&files, nullptr);
        char* p[] = {P(c.path)};
        ASSERT_TRUE(d.SetFileList(1, p));
        EXPECT_EQ(d.m_bCmpFlag, c.flag) << c.path;
    }
    CDlgFileSend d(&files, nullptr);
    EXPECT_FALSE(d.SetFileList(0, nullptr));
}

TEST_F(BoxFixture, HtmlAnswerKeepsBothServersAndTheLastSeparator)
{
    SlateSetDataServerHost("127.0.0.1");
    CDlgFileSend* d = NewSend({"x.htm"}, TRUE, "10.1.1.1:80:0;127.0.0.1:81:1;/web/7/");
    EXPECT_EQ(d->m_strServer, "10.1.1.1:80:0;127.0.0.1:81:1;");
    EXPECT_EQ(d->m_strRemotePath, "/web/7/");
    EXPECT_STREQ(d->m_szHost, "127.0.0.1");  // the data server's host
    EXPECT_EQ(d->m_wPort, 81);
    d->DestroyAndFree();
}

TEST_F(BoxFixture, ProgressPercentAndCountText)
{
    SlateSetDataServerHost("127.0.0.1");
    const struct {
        const char* what;
        int files, index, percent, done;
        int shownPercent;
        const char* text;
    } cases[] = {
        {"one file shows its own percent", 1, 0, 37, 0, 37, "1 files in all, sending file 1"},
        {"four files with two done show 50", 4, 2, 10, 2, 50, "4 files in all, sending file 3"},
        {"an index past the last file shows the count", 3, 3, 100, 2, 66, "3 files in all, sending file 3"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (int i = 0; i < c.files; i++)
            paths.push_back("p" + std::to_string(i) + ".bmp");
        g_fake.status = WB_FTP_RUNNING;
        g_fake.index = c.index;
        g_fake.percent = c.percent;
        g_fake.done = c.done;
        CDlgFileSend* d = NewSend(paths);
        Step(10);  // starts the task
        Step(50);  // one poll
        EXPECT_EQ(d->m_nShownPercent, c.shownPercent) << c.what;
        EXPECT_EQ(d->m_strShownText, c.text) << c.what;
        EXPECT_EQ(d->m_progress.GetPos(), c.shownPercent) << c.what;
        d->StopSendFile();
        d->DestroyAndFree();
    }
}

TEST_F(BoxFixture, EndingStatusesEndTheTask)
{
    const struct {
        const char* what;
        DWORD status;
        int index, done;
        int stops;  // Ftp_StopSend calls
    } cases[] = {
        {"ended with a count", 2, 1, 2, 1},
        {"file server unreachable", WB_FTP_CONNECTFAIL, 1, 0, 1},
        {"bad file list", WB_FTP_BADTASK, 0, 0, 1},
        {"all files done while running", WB_FTP_RUNNING, 1, 2, 1},
    };
    for (const auto& c : cases) {
        g_fake.calls.clear();
        g_fake.status = c.status;
        g_fake.index = c.index;
        g_fake.done = c.done;
        NewSend({"a.bmp", "b.bmp"});
        Step(10);
        Step(50);
        int stops = 0;
        for (const std::string& s : g_fake.calls)
            stops += s.rfind("stop", 0) == 0;
        EXPECT_EQ(stops, c.stops) << c.what;
    }
}

// On request, the receive task reports "no file chosen" until it takes the
// first page asked for, which it does once it has reached the file server:
// on a busy machine, or after failed tries 3 s apart, that is many polls
// after asking. The box waits for it, and ends with what the task says at
// last (here: the server could not be reached).
TEST_F(BoxFixture, ReceiveBoxWaitsForTheFirstPageAskedFor)
{
    ASSERT_TRUE(EnsureWBTempFolder());
    std::string target = WBTempFolder() + "box_rx";
    char* names[] = {P(target)};
    BYTE id[16] = {5};
    g_fake.status = WB_FTP_BADTASK;
    ASSERT_TRUE(files.StartRecvFiles(nullptr, 4, id, 1, 0, names, 1, "127.0.0.1:9:0;", 42, "r", 0));
    Step(10);
    for (int i = 0; i < 40; i++)
        Step(50);
    ASSERT_EQ(files.RecvTaskCount(), 1u);  // nothing asked: it waits
    files.FindRecvTask(4)->PrioritizeFile(0);
    for (int i = 0; i < 600; i++)
        Step(50);
    ASSERT_EQ(files.RecvTaskCount(), 1u);  // asked, not taken yet: it waits
    g_fake.status = WB_FTP_CONNECTFAIL;
    Step(50);
    EXPECT_EQ(files.RecvTaskCount(), 0u);
}

TEST_F(BoxFixture, AnnounceWhenDoneOnceAlsoWhenTheUploadEndsEarly)
{
    g_fake.status = WB_FTP_RUNNING;
    g_fake.done = 0;
    CDlgFileSend* d = NewSend({"a.bmp"});
    d->m_bAnnounceWhenDone = TRUE;
    d->m_dwViewId = 3;
    Step(10);
    for (int i = 0; i < 5; i++)
        Step(50);
    g_fake.done = 1;  // done after about 300 ms
    Step(50);
    ASSERT_EQ(frame.announced.size(), 1u);
    for (int i = 0; i < 30; i++)
        Step(50);
    EXPECT_EQ(frame.announced.size(), 1u);

    // Left running past one second: the announcement comes from timer 2008.
    g_fake.done = 0;
    d = NewSend({"a.bmp", "b.bmp"});
    d->m_bAnnounceWhenDone = TRUE;
    Step(10);
    for (int i = 0; i < 20; i++)
        Step(50);
    EXPECT_EQ(frame.announced.size(), 2u);
    g_fake.done = 2;
    Step(50);
    EXPECT_EQ(frame.announced.size(), 2u);
}

TEST_F(BoxFixture, SendBoxPictures)
{
    for (const char* lang : {"English", "SimplifiedChinese"}) {
        SlateSetLangFile((std::string(VELMORA_BIN_DIR) + "/Lng/" + lang + ".ini").c_str());
        g_fake.status = WB_FTP_RUNNING;
        g_fake.index = 1;
        g_fake.done = 1;
        g_fake.percent = 40;
        CDlgFileSend* d = NewSend({"a.bmp", "b.bmp", "c.bmp"});
        d->SetWindowText("Report");
        d->m_stcTitle.SetWindowText(LoadLangText("CTRL_IDD529_1017").c_str());
        Step(10);
        Step(50);
        CRect rc;
        d->GetWindowRect(&rc);
        EXPECT_EQ(rc.Width(), 330);
        EXPECT_EQ(rc.Height(), 120);
        d->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        frame.Pump();
        std::string out = std::string(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp/") + "filesend_" + lang +
                          ".png";
        EXPECT_TRUE(PlatformTest_SaveWindowPng(d->m_hWnd, out.c_str())) << out;
        d->StopSendFile();
        d->DestroyAndFree();
    }
}

// ---- two clients through the doubles -----------------------------------------------

struct TransferFixture : ExchangeFixture {
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        filePort = fileServer.Start();
        ASSERT_NE(filePort, 0);
        data.SetFileServerPort(filePort);
    }
    void TearDown() override
    {
        fileServer.Stop();
        ExchangeFixture::TearDown();
    }
    filedouble::FileServerDouble fileServer;
    uint16_t filePort = 0;
};

TEST_F(TransferFixture, BoardPagesUploadedByOneAndDownloadedByTheOther)
{
    Client a(port, 7), b(port, 8);
    ASSERT_TRUE(a.LoggedIn());
    ASSERT_TRUE(b.LoggedIn());
    std::vector<std::string> pics = {MakePicture("p0.jpg", 160, 120, 1, true), MakePicture("p1.jpg", 160, 120, 2, true),
                                     MakePicture("p2.jpg", 160, 120, 3, true)};
    std::vector<char*> paths;
    for (std::string& p : pics)
        paths.push_back(P(p));
    BYTE folder[16] = {};
    SIZE size{160, 120};
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 77, folder, 0, 1, "pics", &size, paths.data(), 3, 42,
                                       TRUE));
    ASSERT_TRUE(a.Pump([&] { return a.files.SendTaskCount() == 0 && !a.frame.announced.empty(); }));
    ASSERT_EQ(a.frame.announced.size(), 1u);
    EXPECT_EQ(a.frame.announced[0].substr(a.frame.announced[0].rfind(' ') + 1),
              "127.0.0.1:" + std::to_string(filePort) + ":0;");
    ASSERT_TRUE(data.WaitFor([&] { return data.CountFromClients(0x8104) == 1; }));
    std::vector<uint8_t> done = data.LastFromClient(0x8104);
    ASSERT_GE(done.size(), 28u);
    EXPECT_EQ(done[26] | done[27] << 8, 3);  // files completed
    filedouble::FileId fid{};
    memcpy(fid.data(), a.frame.lastDocId.data(), 16);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(fileServer.GetFile(42, fid, 3, &stored));  // file numbers count from 1
    EXPECT_EQ(stored, ReadAll(pics[2]));  // JPEG pictures go as they are

    // B downloads them into its own temporary folder.
    ASSERT_TRUE(EnsureWBTempFolder());
    // Fresh names: the library resumes into files that exist.
    static int run = 0;
    run++;
    std::vector<std::string> targets;
    for (int i = 0; i < 3; i++)
        targets.push_back(WBTempFolder() + "rx" + std::to_string(run) + "_" + std::to_string(i));
    std::vector<char*> names;
    for (std::string& t : targets)
        names.push_back(P(t));
    std::string location = "127.0.0.1:" + std::to_string(filePort) + ":0;";
    ASSERT_TRUE(b.files.StartRecvFiles(nullptr, 77, fid.data(), 6749, 0, names.data(), 3, location.c_str(), 42, "pics",
                                       0));
    CDlgFileRec* rec = b.files.FindRecvTask(77);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(b.Pump([&] { return rec->m_nTaskId != 0; }));
    // Without a board nothing asks for pages: ask as a board on page 1 would.
    for (int i : {1, -1, 3, 0, 2, 1})
        rec->PrioritizeFile(i);
    ASSERT_TRUE(b.Pump([&] { return b.files.RecvTaskCount() == 0; }));
    std::vector<int> order;
    for (const filedouble::Request& r : fileServer.Requests(0x1303))
        order.push_back(r.fileNo);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order[0], 2);  // the page asked for first (file numbers from 1)
    for (int i = 0; i < 3; i++) {
        std::string lp = velmora::MapPath(targets[i].c_str());
        EXPECT_EQ(ReadAll(lp), ReadAll(pics[i])) << i;
        unlink(lp.c_str());
    }
    EXPECT_FALSE(b.frame.repaints.empty());
    EXPECT_EQ(b.frame.repaints.back(), 77 * 1000 + 2);  // the last page repaints the board

    // A target outside the board's folder is refused.
    char* outside[] = {P("/tmp/elsewhere")};
    EXPECT_FALSE(b.files.StartRecvFiles(nullptr, 78, fid.data(), 6749, 0, outside, 1, location.c_str(), 42, "x", 0));
    EXPECT_EQ(b.files.RecvTaskCount(), 0u);
}

// The transfer library reports an unreachable file server after its own
// retries; here it says so at once, with the second file reached.
TEST_F(ExchangeFixture, UnreachableFileServerReportsTheIndexReached)
{
    static FTP_API api = FakeApi();
    SlateFtpTest_SetApi(&api);
    g_fake = FakeFtp();
    g_fake.status = WB_FTP_CONNECTFAIL;
    g_fake.index = 1;
    Client a(port, 7);
    ASSERT_TRUE(a.LoggedIn());
    char* paths[] = {P("a.bmp"), P("b.bmp"), P("c.bmp")};
    BYTE folder[16] = {};
    SIZE size{40, 30};
    ASSERT_TRUE(a.files.StartSendFiles(nullptr, 9, folder, 0, 1, "u", &size, paths, 3, 42, FALSE));
    ASSERT_TRUE(a.Pump([&] { return a.files.SendTaskCount() == 0; }));
    ASSERT_TRUE(data.WaitFor([&] { return data.CountFromClients(0x8104) == 1; }));
    std::vector<uint8_t> done = data.LastFromClient(0x8104);
    ASSERT_GE(done.size(), 28u);
    EXPECT_EQ(done[26] | done[27] << 8, 1);
    g_fake = FakeFtp();
}

}  // namespace
