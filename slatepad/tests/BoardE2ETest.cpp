// Two whiteboard clients in two processes (velmora-board) through the
// data-server double: A, with the drawing right, goes through a table of
// steps (line, arrow, cross-hatched filled ellipse, rounded rectangle, pencil
// stroke, text, a move, a handle drag, an erase, a second board, zoom 150 %,
// pointer mode, a board saved and shared again); after each B's board area
// equals A's pixel for pixel (and its tabs A's, or its pointer dot sits on
// A's pointer). Screenshots of both are kept: A in English, B in Chinese.
#include "DataServerDouble.h"
#include "FileServerDouble.h"
#include "PageStore.h"
#include "PixelDump.h"
#include "WBProtocol.h"
#include "gdiimage.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The programs' folder (velmora-board, the library, skins, languages).
std::string BinDir()
{
    return std::string(VELMORA_BIN_DIR) + "/";
}

// One velmora-board process and its script pipes.
class Board {
public:
    bool Start(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string path = BinDir() + "velmora-board";
        std::vector<std::string> all = {path};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, path.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        return rc == 0;
    }
    // Sends one command and returns its answer line ("" after 30 s).
    std::string Ask(const std::string& cmd) { return Tell(cmd) ? Hear() : ""; }
    // The two halves, for commands two clients are to run at once.
    bool Tell(const std::string& cmd)
    {
        std::string line = cmd + "\n";
        return write(m_in, line.data(), line.size()) == ssize_t(line.size());
    }
    std::string Hear()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            size_t nl = m_buf.find('\n');
            if (nl != std::string::npos) {
                std::string answer = m_buf.substr(0, nl);
                m_buf.erase(0, nl + 1);
                return answer;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                               .count());
            pollfd p = {m_out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return "";
            char chunk[512];
            ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return "";
            m_buf.append(chunk, size_t(n));
        }
    }
    int Stop()
    {
        if (m_pid <= 0)
            return -1;
        Ask("quit");
        close(m_in);
        close(m_out);
        // Its exit, seen through a process descriptor, within 20 s; else it
        // is killed.
        int status = -1;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        pollfd p{pidfd, POLLIN, 0};
        if (pidfd < 0 || poll(&p, 1, 20000) <= 0)
            kill(m_pid, SIGKILL);
        if (pidfd >= 0)
            close(pidfd);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }
    ~Board()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::string m_buf;
};

// A folder of this process's own for the files the boards write and read,
// so copies of the test running at once do not meet; removed at the end.
std::string TmpDir()
{
    struct Folder {
        std::string path;
        Folder()
        {
            const char* t = getenv("TEST_TMPDIR");
            path = std::string(t ? t : "/tmp") + "/boarde2e_" + std::to_string(getpid()) + "/";
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static Folder f;
    return f.path;
}

// Asks both for their board digests until they agree (or 20 s pass).
bool SameBoards(Board& a, Board& b, std::string* last)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::string da = a.Ask("digest"), db = b.Ask("digest");
        *last = da + " / " + db;
        if (da.rfind("ok ", 0) == 0 && da == db)
            return true;
        b.Ask("idle 100");
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// What a step is checked by on B.
enum class Expect {
    SameBoard,           // B's board area equals A's pixel for pixel
    SameTabsAndBoard,    // and B's tab strip equals A's
    DotAt,               // B's pointer dot is centred on (x, y)
};

struct Step {
    const char* what;
    std::vector<std::string> script;  // run on A, each answered "ok"
    Expect expect;
    int x = 0, y = 0;
    const char* shot = nullptr;  // pictures of both boards after the step
};

// The whiteboard records of A's packets to the double, in order: the kind,
// and for kind 1 the op that follows the board id ("1.<op>").
std::vector<std::string> RecordTrail(const datadouble::DataServerDouble& dbl)
{
    struct Trail : wbproto::IWBRecordHandler {
        std::vector<std::string> out;
        void OnViewData(DWORD, const BYTE* op, WORD len) override
        {
            out.push_back("1." + std::to_string(len ? op[0] : -1));
        }
        void OnViewOpen(const BYTE*, const BYTE*, int) override { out.push_back("2"); }
        void OnViewClose(DWORD) override { out.push_back("3"); }
        void OnViewSelect(DWORD) override { out.push_back("4"); }
        void OnZoom(WORD, WORD) override { out.push_back("5"); }
        void OnPageIndex(DWORD, WORD) override { out.push_back("6"); }
        void OnPointer(DWORD, const BYTE*) override { out.push_back("pointer"); }
    };
    // A is the client with the most record packets.
    std::vector<std::vector<uint8_t>> most;
    for (int client = 1; client <= 4; ++client) {
        auto all = dbl.AllFromClient(client, CMD_CTOS_WBDATA);
        if (all.size() > most.size())
            most = all;
    }
    Trail t;
    for (const std::vector<uint8_t>& p : most)
        if (p.size() >= WB_HEAD_SIZE + 2) {
            size_t n = std::min<size_t>(wbproto::Get16(p.data() + WB_HEAD_SIZE), p.size() - WB_HEAD_SIZE - 2);
            wbproto::ParseWBRecords(p.data() + WB_HEAD_SIZE + 2, n, &t);
        }
    return t.out;
}

// The box of the pixels where the two board areas differ ("l t r b").
std::string DifferingArea(Board& a, Board& b)
{
    std::string pa = TmpDir() + "e2e_a.px", pb = TmpDir() + "e2e_b.px";
    if (a.Ask("boardpixels " + pa) != "ok" || b.Ask("boardpixels " + pb) != "ok")
        return "(no pixels)";
    const auto load = veltest::LoadPixelDump;
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<uint32_t> x = load(pa, &wa, &ha), y = load(pb, &wb, &hb);
    if (x.empty() || wa != wb || ha != hb)
        return "(sizes differ)";
    int l = wa, t = ha, r = -1, bt = -1;
    for (int j = 0; j < ha; ++j)
        for (int i = 0; i < wa; ++i)
            if ((x[size_t(j) * wa + i] ^ y[size_t(j) * wa + i]) & 0xFFFFFF) {
                l = std::min(l, i), t = std::min(t, j), r = std::max(r, i), bt = std::max(bt, j);
            }
    return r < 0 ? "(none)" : std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " + std::to_string(bt);
}

// Whether want appears in have in order (other records may come between).
bool InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want)
{
    size_t i = 0;
    for (const std::string& h : have)
        if (i < want.size() && h == want[i])
            ++i;
    return i == want.size();
}

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += x + " ";
    return s;
}

TEST(BoardE2E, TwoClientsShowTheSameBoard)
{
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    std::string p = std::to_string(port);
    Board a, b;
    ASSERT_TRUE(b.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "2", "--lang", "zh"}));
    ASSERT_EQ("ok", b.Ask("login"));
    ASSERT_TRUE(a.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "1", "--right"}));
    ASSERT_EQ("ok", a.Ask("login"));
    // Each client speaks its own language.
    EXPECT_EQ("ok Velmora board", a.Ask("title"));
    EXPECT_EQ("ok Velmora 白板", b.Ask("title"));

    const std::string saved = TmpDir() + "e2e_saved.gwb";
    const std::vector<Step> steps = {
        {"line", {"tool 4", "down 40 40", "move 80 60", "move 120 90", "up 120 90"}, Expect::SameBoard},
        {"arrow", {"tool 5", "down 140 20", "move 180 30", "up 230 45"}, Expect::SameBoard},
        {"hatched filled ellipse",
         {"command 5789", "tool 11", "down 150 50", "move 200 90", "move 260 130", "up 260 130"},
         Expect::SameBoard},
        {"rounded rectangle", {"tool 8", "down 40 150", "move 120 190", "move 200 230", "up 200 230"},
         Expect::SameBoard},
        {"pencil stroke",
         {"tool 15", "down 250 160", "move 262 170", "move 275 185", "move 290 170", "move 305 190", "up 305 190"},
         Expect::SameBoard},
        {"text, committed by the next press",
         {"tool 12", "down 60 260", "type Hello 你好", "idle 50", "down 420 420", "up 420 420"}, Expect::SameBoard},
        {"move of the selected line",
         {"idle 600", "tool 2", "down 80 60", "up 80 60", "idle 600", "down 80 60", "move 90 70", "move 100 80",
          "up 100 80", "tool 4"},
         Expect::SameBoard},
        {"rectangle resized by its corner handle",
         {"tool 6", "down 300 40", "move 340 70", "up 380 100", "idle 600", "tool 2", "down 300 70", "up 300 70",
          "idle 600", "down 380 100", "move 400 120", "move 430 140", "up 430 140",
          "tool 4"},
         Expect::SameBoard},
        {"erase of the rounded rectangle", {"tool 1", "down 40 190", "up 40 190", "tool 4"}, Expect::SameBoard, 0,
         0, "drawn"},
        {"second board", {"newboard", "tool 4", "down 30 30", "up 200 120"}, Expect::SameTabsAndBoard},
        {"zoom 150 %", {"zoom 150"}, Expect::SameBoard},
        {"pointer mode", {"pointer 1", "move 300 200", "idle 300", "move 306 210"}, Expect::DotAt, 306, 210,
         "pointer"},
        {"saved board shared again", {"pointer 0", "save " + saved, "share " + saved}, Expect::SameTabsAndBoard},
    };
    std::string last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const std::string& cmd : step.script)
            ASSERT_EQ("ok", a.Ask(cmd)) << cmd;
        switch (step.expect) {
        case Expect::SameTabsAndBoard: {
            bool same = false;
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do {
                std::string ta = a.Ask("tabs"), tb = b.Ask("tabs");
                last = ta + " / " + tb;
                same = ta.rfind("ok ", 0) == 0 && ta == tb;
            } while (!same && b.Ask("idle 100") == "ok" && std::chrono::steady_clock::now() < end);
            EXPECT_TRUE(same) << "tabs " << last;
        }
            [[fallthrough]];
        case Expect::SameBoard:
            EXPECT_TRUE(SameBoards(a, b, &last)) << last << " differing " << DifferingArea(a, b);
            break;
        case Expect::DotAt: {
            const std::string want = "ok " + std::to_string(step.x) + " " + std::to_string(step.y);
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do
                last = b.Ask("dot");
            while (last != want && b.Ask("idle 50") == "ok" && std::chrono::steady_clock::now() < end);
            EXPECT_EQ(want, last);
            break;
        }
        }
        if (step.shot) {
            const std::string dir = BinDir() + "../board_" + step.shot;
            EXPECT_EQ("ok", a.Ask("shot " + dir + "_a_en.png"));
            EXPECT_EQ("ok", b.Ask("shot " + dir + "_b_zh.png"));
        }
    }

    std::string dir = BinDir() + "../";
    EXPECT_EQ("ok", a.Ask("shot " + dir + "board_a_en.png"));
    EXPECT_EQ("ok", b.Ask("shot " + dir + "board_b_zh.png"));

    // The double's log holds A's records in the order of the steps: the
    // board announced and selected, adds, the move, the handle drag, the
    // erase, the second board, the zoom, pointer positions, and the saved
    // board announced with its objects.
    const std::vector<std::string> trail = RecordTrail(dbl);
    const std::vector<std::string> want = {"2", "4", "1.1", "1.1", "1.1", "1.1", "1.1", "1.1", "1.3", "1.1", "1.4",
                                           "1.2", "2", "4", "1.1", "5", "pointer", "2", "4", "1.1"};
    EXPECT_TRUE(InOrder(trail, want)) << Joined(trail);
    int sa = a.Stop(), sb = b.Stop();
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;  // ended by quit, not killed
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;
    dbl.Stop();
}

// ---- pictures shared through the file server ---------------------------------

// A picture made here: coloured bands, a circle and a diagonal.
std::string MakePicture(const std::string& name, int w, int h, int seed, bool jpeg)
{
    std::string path = TmpDir() + name;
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
    for (int b = 0; b < 6; b++) {
        RECT r = {0, b * h / 6, w, (b + 1) * h / 6};
        HBRUSH br = CreateSolidBrush(RGB((b * 40 + seed * 70) & 255, (b * 25 + seed * 90) & 255, (200 - seed * 50) & 255));
        FillRect(dc, &r, br);
        DeleteObject(br);
    }
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ ob = SelectObject(dc, white);
    Ellipse(dc, w / 3, h / 3, w * 2 / 3, h * 2 / 3);
    SelectObject(dc, ob);
    DeleteObject(white);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w, h);
    SelectObject(dc, old);
    DeleteDC(dc);
    bool ok = jpeg ? velmora::SaveBitmapJpeg(bmp, path.c_str(), 90) : velmora::SaveBitmapBmp(bmp, path.c_str());
    DeleteObject(bmp);
    return ok ? path : std::string();
}

// A printed page as an enhanced metafile of 400 x 300 pixels: logical units
// of 0.1 pixel, a filled rectangle, an ellipse, a line and a text.
std::string MakeMetafile(const std::string& name)
{
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto rec = [&](uint32_t type, std::vector<int32_t> words) {
        put(type);
        put(uint32_t(8 + 4 * words.size()));
        for (int32_t w : words)
            put(uint32_t(w));
    };
    rec(1, {0, 0, 399, 299, 0, 0, 10583, 7938, 0x464D4520, 0x10000, 0, 0, 0, 0, 0, 0, 1000, 1000, 265, 265});
    rec(17, {8});
    rec(9, {1000, 1000});
    rec(11, {100, 100});
    rec(39, {1, 0, 0x40A0F0, 0});
    rec(37, {1});
    rec(43, {200, 200, 2000, 1400});
    rec(39, {2, 0, 0xC06020, 0});
    rec(37, {2});
    rec(42, {2200, 300, 3800, 2600});
    rec(27, {100, 2800});
    rec(54, {3900, 2800});
    rec(24, {0});
    rec(18, {1});
    std::vector<int32_t> text = {0, 0, 0, 0, 1, 0, 0, 300, 1800, 5, 76, 0, 0, 0, 0, 0, 0};
    const char* page = "Page3";
    uint32_t chars[3] = {};
    for (int i = 0; i < 5; i++)
        reinterpret_cast<uint16_t*>(chars)[i] = uint16_t(page[i]);
    for (uint32_t c : chars)
        text.push_back(int32_t(c));
    rec(84, text);
    rec(14, {0, 16, 20});
    uint32_t n = uint32_t(b.size());
    memcpy(&b[48], &n, 4);
    std::string path = TmpDir() + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

// Mean difference per channel of two boards' pixels (-1 when they cannot
// be compared). Page files travel as JPEG unless they are JPEG or GIF
// already, so boards from converted pages are alike, not equal.
double PixelDifference(const std::string& a, const std::string& b)
{
    const auto load = veltest::LoadPixelDump;
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<uint32_t> pa = load(a, &wa, &ha), pb = load(b, &wb, &hb);
    if (pa.empty() || wa != wb || ha != hb || pa.size() != pb.size())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); i++)
        for (int s = 0; s < 24; s += 8)
            sum += std::abs(int((pa[i] >> s) & 255) - int((pb[i] >> s) & 255));
    return sum / double(pa.size() * 3);
}

// Takes both board areas until they are alike (or 30 s pass).
bool AlikeBoards(Board& a, Board& b, const std::string& tag, double* diff)
{
    std::string pa = TmpDir() + tag + "_a.px", pb = TmpDir() + tag + "_b.px";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        if (a.Ask("boardpixels " + pa) == "ok" && b.Ask("boardpixels " + pb) == "ok") {
            *diff = PixelDifference(pa, pb);
            if (*diff >= 0 && *diff < 3.0)
                return true;
        }
        b.Ask("idle 100");
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// A shares a JPEG photo and then a whiteboard file of three pages with
// backgrounds (BMP, JPEG, an enhanced metafile); B's board gets each through the file server,
// asks for the page on screen first and ends up showing what A shows; A
// turns the page and B follows.
TEST(BoardE2E, SharedPicturesReachTheOtherBoard)
{
    filedouble::FileServerDouble files;
    uint16_t filePort = files.Start();
    ASSERT_NE(filePort, 0);
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    dbl.SetFileServerPort(filePort);

    std::string photo = MakePicture("photo.jpg", 480, 360, 1, true);
    std::vector<std::string> pages = {MakePicture("page0.bmp", 400, 300, 2, false),
                                      MakePicture("page1.jpg", 400, 300, 3, true),
                                      MakeMetafile("page2.emf")};
    ASSERT_FALSE(photo.empty());
    std::string deck = TmpDir() + "deck.gwb";
    {
        CWBPageStore store;
        std::vector<char*> paths;
        for (std::string& p : pages)
            paths.push_back(p.data());
        ASSERT_TRUE(store.OpenFiles(3, paths.data()));
        ASSERT_TRUE(store.SaveToFile(deck.c_str()));
    }

    std::string p = std::to_string(port);
    Board a, b;
    ASSERT_TRUE(b.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "2", "--lang", "zh"}));
    ASSERT_EQ("ok", b.Ask("login"));
    ASSERT_TRUE(a.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "1", "--right"}));
    ASSERT_EQ("ok", a.Ask("login"));

    // The photo goes as it is (a JPEG).
    ASSERT_EQ("ok", a.Ask("share " + photo));
    double diff = -1;
    EXPECT_TRUE(AlikeBoards(a, b, "photo", &diff)) << diff;
    std::string dir = BinDir() + "../";
    EXPECT_EQ("ok", a.Ask("shot " + dir + "board_photo_a_en.png"));
    EXPECT_EQ("ok", b.Ask("shot " + dir + "board_photo_b_zh.png"));

    size_t before = files.Requests(0x1303).size();
    ASSERT_EQ("ok", a.Ask("share " + deck));
    EXPECT_TRUE(AlikeBoards(a, b, "deck_page0", &diff)) << diff;
    std::vector<filedouble::Request> reqs = files.Requests(0x1303);
    ASSERT_GT(reqs.size(), before);
    EXPECT_EQ(reqs[before].fileNo, 1);  // the page on screen first
    EXPECT_EQ("ok", a.Ask("shot " + dir + "board_deck_a_en.png"));
    EXPECT_EQ("ok", b.Ask("shot " + dir + "board_deck_b_zh.png"));

    ASSERT_EQ("ok", a.Ask("command 32792"));  // next page
    EXPECT_TRUE(AlikeBoards(a, b, "deck_page1", &diff)) << diff;
    ASSERT_EQ("ok", a.Ask("command 32792"));
    EXPECT_TRUE(AlikeBoards(a, b, "deck_page2", &diff)) << diff;
    EXPECT_EQ("ok", a.Ask("shot " + dir + "board_deck_page3_a_en.png"));
    EXPECT_EQ("ok", b.Ask("shot " + dir + "board_deck_page3_b_zh.png"));

    int sa = a.Stop(), sb = b.Stop();
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;
    dbl.Stop();
    files.Stop();
}

// A shares a presentation: the converter (the real one, over stand-ins of
// LibreOffice and pdftoppm) turns it into three page pictures, A's board
// opens with them and B's board comes to show the same.
TEST(BoardE2E, ASharedPresentationReachesTheOtherBoardAsPages)
{
    filedouble::FileServerDouble files;
    uint16_t filePort = files.Start();
    ASSERT_NE(filePort, 0);
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    dbl.SetFileServerPort(filePort);
    const std::string jobs = std::string(VELMORA_SOURCE_DIR) + "/slatepad/tests/";
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (jobs + "fakebin:" + savedPath).c_str(), 1);
    setenv("FAKE_PAGE_PNG", (jobs + "data/jobs/page.png").c_str(), 1);
    setenv("FAKE_PAGES", "3", 1);
    for (const char* v : {"FAKE_SOFFICE", "FAKE_TOOLS_LOG"})
        unsetenv(v);
    std::string deck = TmpDir() + "Quarterly.ppt";
    {
        std::ofstream(deck) << "a presentation";
    }

    std::string p = std::to_string(port);
    Board a, b;
    ASSERT_TRUE(b.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "2", "--lang", "zh"}));
    ASSERT_EQ("ok", b.Ask("login"));
    ASSERT_TRUE(a.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "1", "--right"}));
    ASSERT_EQ("ok", a.Ask("login"));
    const std::string blank = TmpDir() + "ppt_blank.px", now = TmpDir() + "ppt_now.px";
    ASSERT_EQ("ok", a.Ask("boardpixels " + blank));
    ASSERT_EQ("ok", a.Ask("share " + deck));
    // A's board changes once the pages are made.
    bool changed = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!changed && std::chrono::steady_clock::now() < end) {
        a.Ask("idle 100");
        changed = a.Ask("boardpixels " + now) == "ok" && PixelDifference(blank, now) > 3.0;
    }
    EXPECT_TRUE(changed);
    double diff = -1;
    EXPECT_TRUE(AlikeBoards(a, b, "ppt_page0", &diff)) << diff;
    std::string dir = BinDir() + "../";
    EXPECT_EQ("ok", a.Ask("shot " + dir + "board_ppt_a_en.png"));
    EXPECT_EQ("ok", b.Ask("shot " + dir + "board_ppt_b_zh.png"));
    int sa = a.Stop(), sb = b.Stop();
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;
    setenv("PATH", savedPath.c_str(), 1);
    for (const char* v : {"FAKE_PAGE_PNG", "FAKE_PAGES"})
        unsetenv(v);
    dbl.Stop();
    files.Stop();
}


// Whether both tab strips are drawn alike (or 20 s pass).
bool SameTabs(Board& a, Board& b, std::string* last)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::string ta = a.Ask("tabs"), tb = b.Ask("tabs");
        *last = ta + " / " + tb;
        if (ta.rfind("ok ", 0) == 0 && ta == tb)
            return true;
    } while (b.Ask("idle 100") == "ok" && std::chrono::steady_clock::now() < end);
    return false;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Participants who log in after the presenter has worked get the room's
// whiteboard as it stands: C joins while A shows page 2 of a shared
// whiteboard file (after a first board with a line and a shared photo) and
// sees that page; B joins after A opened one more board and drew a stroke
// and a rectangle on it, and gets every tab, that board pixel for pixel and
// its objects (the board saved on both sides holds the same bytes).
TEST(BoardE2E, ALateJoinerGetsTheBoardsAsTheyStand)
{
    filedouble::FileServerDouble files;
    uint16_t filePort = files.Start();
    ASSERT_NE(filePort, 0);
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    dbl.SetFileServerPort(filePort);
    std::string photo = MakePicture("late_photo.jpg", 480, 360, 1, true);
    std::vector<std::string> pages = {MakePicture("late_page0.bmp", 400, 300, 2, false),
                                      MakePicture("late_page1.jpg", 400, 300, 3, true),
                                      MakePicture("late_page2.bmp", 400, 300, 4, false)};
    ASSERT_FALSE(photo.empty());
    std::string deck = TmpDir() + "late_deck.gwb";
    {
        CWBPageStore store;
        std::vector<char*> paths;
        for (std::string& p : pages)
            paths.push_back(p.data());
        ASSERT_TRUE(store.OpenFiles(3, paths.data()));
        ASSERT_TRUE(store.SaveToFile(deck.c_str()));
    }

    const std::string p = std::to_string(port);
    Board a, b, c;
    ASSERT_TRUE(a.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "1", "--right"}));
    ASSERT_EQ("ok", a.Ask("login"));
    for (const std::string& cmd : std::vector<std::string>{"newboard", "tool 4", "down 40 40", "move 80 60", "up 120 90", "share " + photo,
                                  "share " + deck, "idle 300", "command 32792"})
        ASSERT_EQ("ok", a.Ask(cmd)) << cmd;

    ASSERT_TRUE(c.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "3", "--lang", "zh"}));
    ASSERT_EQ("ok", c.Ask("login"));
    std::string last;
    EXPECT_TRUE(SameTabs(a, c, &last)) << "tabs " << last;
    double diff = -1;
    EXPECT_TRUE(AlikeBoards(a, c, "late_deck_page1", &diff)) << diff;

    for (const std::string& cmd : std::vector<std::string>{"newboard", "tool 15", "down 250 160", "move 262 170", "move 275 185",
                                  "move 290 170", "up 305 190", "tool 6", "down 60 150", "move 120 190",
                                  "up 200 230"})
        ASSERT_EQ("ok", a.Ask(cmd)) << cmd;
    ASSERT_TRUE(b.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "2", "--lang", "zh"}));
    ASSERT_EQ("ok", b.Ask("login"));
    EXPECT_TRUE(SameTabs(a, b, &last)) << "tabs " << last;
    EXPECT_TRUE(SameBoards(a, b, &last)) << last << " differing " << DifferingArea(a, b);
    const std::string sa = TmpDir() + "late_a.gwb", sb = TmpDir() + "late_b.gwb";
    ASSERT_EQ("ok", a.Ask("save " + sa));
    ASSERT_EQ("ok", b.Ask("save " + sb));
    const std::string ga = FileBytes(sa);
    EXPECT_GT(ga.size(), 16u);
    EXPECT_TRUE(ga == FileBytes(sb)) << "the saved boards differ";
    // C, in the room since, has the same.
    EXPECT_TRUE(SameTabs(a, c, &last)) << "tabs " << last;
    EXPECT_TRUE(SameBoards(a, c, &last)) << last;
    std::string dir = BinDir() + "../";
    EXPECT_EQ("ok", a.Ask("shot " + dir + "board_late_a_en.png"));
    EXPECT_EQ("ok", b.Ask("shot " + dir + "board_late_b_zh.png"));

    for (Board* x : {&a, &b, &c}) {
        int st = x->Stop();
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    }
    dbl.Stop();
    files.Stop();
}

// Two members given the drawing right at about the same time open one
// first board between them, not one each (both showed two tabs "Board 1"),
// and a board either makes next is numbered past every board the room
// shows. A member alone in another meeting, who makes the same boards one
// after the other, shows the tab strip both must show.
TEST(BoardE2E, MembersGivenTheRightTogetherOpenOneFirstBoardAndNumberTheNextOnes)
{
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    Board solo, a, b;
    ASSERT_TRUE(solo.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "8", "--user", "9", "--right"}));
    ASSERT_TRUE(a.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "1"}));
    ASSERT_TRUE(b.Start({"--server", "127.0.0.1", "--port", p, "--meeting", "7", "--user", "2"}));
    for (Board* x : {&solo, &a, &b})
        ASSERT_EQ("ok", x->Ask("login"));
    // Both are given the right before either has heard of the other's board.
    ASSERT_TRUE(a.Tell("right 1") && b.Tell("right 1"));
    ASSERT_EQ("ok", a.Hear());
    ASSERT_EQ("ok", b.Hear());
    const std::string one = solo.Ask("tabs");
    ASSERT_EQ(0u, one.rfind("ok ", 0)) << one;
    std::string last;
    EXPECT_TRUE(SameTabs(a, b, &last)) << "tabs " << last;
    EXPECT_EQ(one, a.Ask("tabs")) << "alice's tabs are not one first board";
    // alice makes the second board; once bob shows it, he makes the third.
    ASSERT_EQ("ok", a.Ask("newboard"));
    ASSERT_EQ("ok", solo.Ask("newboard"));
    EXPECT_TRUE(SameTabs(solo, b, &last)) << "tabs " << last;
    ASSERT_EQ("ok", b.Ask("newboard"));
    ASSERT_EQ("ok", solo.Ask("newboard"));
    EXPECT_TRUE(SameTabs(b, a, &last)) << "tabs " << last;
    EXPECT_EQ(solo.Ask("tabs"), a.Ask("tabs")) << "the third board's name is not the next number";
    for (Board* x : {&solo, &a, &b}) {
        int st = x->Stop();
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    }
    dbl.Stop();
}

}  // namespace
