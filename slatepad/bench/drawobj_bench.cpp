// A board of 10,000 objects in a busy mix: loading it from a warm file,
// drawing it at 100 %, 50 % and 200 % into a 1,600 x 1,200 memory DC, saving
// it, and a click's hit test through all objects. Partners: reading the same
// file with read() and filling the DC with PatBlt (the floor for any drawing).
// Beside cairo (aliased, same 32-bit pixels): the whole board at each zoom,
// each kind of object on its own, and the repaint of one pencil stroke's
// area as the board view does it (objects whose grown bounds miss the area
// are skipped, the rest drawn clipped to it). Across two board processes
// (velmora-board) through the data-server double: from A's pen-up to the
// changed pixels on B's board, beside a bare round trip to B's process (the
// floor of the measurement) and the floor of the path itself: a packet from
// one bare socket through the double to another, whose reader draws the
// stroke's area at once.
#include "MachineLoad.h"
#include "DataServerDouble.h"
#include "PageStore.h"
#include "WBProtocol.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Dir()
{
    static std::string d = [] {
        char tmpl[] = "/tmp/drawbenchXXXXXX";
        std::string s = mkdtemp(tmpl);
        setenv("VELMORA_HOME", s.c_str(), 1);
        return s;
    }();
    return d;
}

void Fill(CWBPageStore& store)
{
    store.CreatePages(1, 0);
    std::mt19937 rng(5);
    auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
    for (int i = 0; i < 10000; ++i) {
        int kind = i % 6;
        CDrawObj* o = nullptr;
        int x = rnd(1500), y = rnd(1100);
        COLORREF c = RGB(rnd(256), rnd(256), rnd(256));
        if (kind == 0) {  // 50-point pencil stroke
            o = new CPencilObj(DWORD(i));
            o->OnLButtonDown(POINT{x, y});
            for (int k = 1; k < 50; ++k)
                o->OnMouseMove(POINT{x + k * 7, y + (k % 5) * 7});
            o->OnLButtonUp(POINT{x + 350, y});
        } else if (kind == 1 || kind == 2) {
            o = kind == 1 ? static_cast<CDrawObj*>(new CLineObj(DWORD(i))) : new CArrowObj(DWORD(i));
            o->OnLButtonDown(POINT{x, y});
            o->OnLButtonUp(POINT{x + rnd(100), y + rnd(100)});
        } else if (kind == 3) {
            o = CreateDrawObjByType(DWORD(3 + rnd(6)), DWORD(i));  // shapes, half of them filled
            o->OnLButtonDown(POINT{x, y});
            o->OnLButtonUp(POINT{x + 20 + rnd(80), y + 20 + rnd(80)});
        } else if (kind == 4) {
            o = new CTextObj(DWORD(i));
            LOGFONT lf = {};
            strcpy(lf.lfFaceName, "Arial");
            o->SetFont(&lf);
            o->SetPosition(RECT{x, y, x + 160, y + 24});
            o->SetText("twenty characters ok");
        } else {
            o = new CPolyObj(DWORD(i));
            o->OnLButtonDown(POINT{x, y});
            for (int k = 1; k < 8; ++k)
                o->OnLButtonDown(POINT{x + rnd(60), y + rnd(60)});
            o->OnRButtonDown(POINT{0, 0});
        }
        o->SetColor(&c);
        store.AddObject(0, o);
    }
}

std::string BoardFile()
{
    static std::string f = [] {
        std::string path = Dir() + "/board.gwb";
        CWBPageStore s;
        Fill(s);
        s.SaveToFile(path.c_str());
        return path;
    }();
    return f;
}

struct Canvas {
    HDC dc;
    HBITMAP bmp;
    Canvas()
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = 1600;
        bi.bmiHeader.biHeight = -1200;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bmp);
    }
    ~Canvas()
    {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
};

void BM_LoadBoard(benchmark::State& st)
{
    std::string f = BoardFile();
    for (auto _ : st) {
        CWBPageStore s;
        s.LoadFromFile(f.c_str());
        benchmark::DoNotOptimize(s.GetObjectCount());
    }
}
BENCHMARK(BM_LoadBoard)->Unit(benchmark::kMillisecond);

void BM_ReadFilePartner(benchmark::State& st)
{
    std::string f = BoardFile();
    std::vector<char> buf(1 << 16);
    for (auto _ : st) {
        int fd = open(f.c_str(), O_RDONLY);
        while (read(fd, buf.data(), buf.size()) > 0) {}
        close(fd);
    }
}
BENCHMARK(BM_ReadFilePartner)->Unit(benchmark::kMillisecond);

void DrawAll(benchmark::State& st, int num, int den)
{
    CWBPageStore s;
    s.LoadFromFile(BoardFile().c_str());
    Canvas c;
    for (auto _ : st) {
        PatBlt(c.dc, 0, 0, 1600, 1200, WHITENESS);
        s.ForEachObject(0, [&](CDrawObj* o) {
            if (num == den)
                o->Draw(c.dc);
            else
                o->DrawZoomed(c.dc, num, den);
            return true;
        });
    }
}
void BM_Draw100(benchmark::State& st)
{
    DrawAll(st, 1, 1);
}
void BM_Draw50(benchmark::State& st)
{
    DrawAll(st, 1, 2);
}
void BM_Draw200(benchmark::State& st)
{
    DrawAll(st, 2, 1);
}
BENCHMARK(BM_Draw100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw200)->Unit(benchmark::kMillisecond);

void BM_PatBltPartner(benchmark::State& st)
{
    Canvas c;
    for (auto _ : st)
        PatBlt(c.dc, 0, 0, 1600, 1200, WHITENESS);
}
BENCHMARK(BM_PatBltPartner)->Unit(benchmark::kMillisecond);

void BM_SaveBoard(benchmark::State& st)
{
    CWBPageStore s;
    s.LoadFromFile(BoardFile().c_str());
    std::string out = Dir() + "/saved.gwb";
    for (auto _ : st)
        s.SaveToFile(out.c_str());
}
BENCHMARK(BM_SaveBoard)->Unit(benchmark::kMillisecond);

void BM_HitTestClick(benchmark::State& st)
{
    CWBPageStore s;
    s.LoadFromFile(BoardFile().c_str());
    int i = 0;
    for (auto _ : st) {
        POINT p{(i * 37) % 1600, (i * 53) % 1200};
        ++i;
        CDrawObj* hit = nullptr;
        s.ForEachObject(
            0,
            [&](CDrawObj* o) {
                if (o->HitTest(p))
                    hit = o;
                return !hit;
            },
            TRUE);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HitTestClick)->Unit(benchmark::kMicrosecond);

// ---- beside cairo --------------------------------------------------------

// The same object drawn by cairo: its points, colour and pen; rectangle-like
// shapes from points 0 and 4, filled ones with a 1-pixel outline.
void CairoObject(cairo_t* cr, CDrawObj* o)
{
    const POINT* p = o->GetPoints();
    const DWORD n = o->GetPointCount();
    if (!p || n < 2)
        return;
    COLORREF c = o->GetColor();
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    cairo_set_line_width(cr, std::max<int>(1, o->GetPenWidth()));
    const DWORD type = o->GetType();
    auto box = [&](double* x, double* y, double* w, double* h) {
        *x = std::min(p[0].x, p[4].x) + 0.5;
        *y = std::min(p[0].y, p[4].y) + 0.5;
        *w = std::abs(p[4].x - p[0].x);
        *h = std::abs(p[4].y - p[0].y);
    };
    double x, y, w, h;
    switch (type) {
    case 1:
    case 2:
        cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
        cairo_line_to(cr, p[1].x + 0.5, p[1].y + 0.5);
        cairo_stroke(cr);
        if (type == 2 && (p[1].x != p[0].x || p[1].y != p[0].y)) {
            double a = std::atan2(double(p[1].y - p[0].y), double(p[1].x - p[0].x)), len = 20.0 * o->GetPenWidth();
            cairo_move_to(cr, p[1].x, p[1].y);
            cairo_line_to(cr, p[1].x - len * std::cos(a - 0.196), p[1].y - len * std::sin(a - 0.196));
            cairo_line_to(cr, p[1].x - len * std::cos(a + 0.196), p[1].y - len * std::sin(a + 0.196));
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        if (n < 5)
            return;
        box(&x, &y, &w, &h);
        if (type == 3 || type == 4) {
            cairo_rectangle(cr, x, y, w, h);
        } else if (type == 5 || type == 6) {
            double rx = w / 10, ry = h / 10;
            cairo_new_sub_path(cr);
            for (int k = 0; k < 4; ++k) {
                double cx = k == 0 || k == 3 ? x + w - rx : x + rx, cy = k < 2 ? y + h - ry : y + ry;
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_scale(cr, std::max(rx, 0.5), std::max(ry, 0.5));
                cairo_arc(cr, 0, 0, 1, k * M_PI / 2, (k + 1) * M_PI / 2);
                cairo_restore(cr);
            }
            cairo_close_path(cr);
        } else {
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, std::max(w / 2, 0.5), std::max(h / 2, 0.5));
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
        }
        if (type % 2 == 0) {
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1);
        }
        cairo_stroke(cr);
        break;
    case 9:
    case 11:
    case 12:
        cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
        for (DWORD i = 1; i < n; ++i)
            cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
        cairo_stroke(cr);
        break;
    case 10: {
        if (n < 5)
            return;
        box(&x, &y, &w, &h);
        cairo_set_font_size(cr, std::max(1.0, h - 4));
        cairo_move_to(cr, x, y + h - 6);
        cairo_show_text(cr, o->GetText());
        cairo_new_path(cr);
        break;
    }
    default:
        break;
    }
}

// Our canvas and cairo's, both 1,600 x 1,200, and the board's objects.
struct VersusCairo {
    CWBPageStore store;
    Canvas ours;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(1600 * 1200);
    cairo_surface_t* surf = nullptr;
    cairo_t* cr = nullptr;
    std::vector<CDrawObj*> all;
    VersusCairo()
    {
        store.LoadFromFile(BoardFile().c_str());
        store.ForEachObject(0, [&](CDrawObj* o) {
            all.push_back(o);
            return true;
        });
        surf = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                   CAIRO_FORMAT_RGB24, 1600, 1200, 1600 * 4);
        cr = cairo_create(surf);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
        cairo_set_font_options(cr, fo);
        cairo_font_options_destroy(fo);
    }
    ~VersusCairo()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surf);
    }
    void CairoClear()
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
};

void DrawBesideCairo(benchmark::State& st, int num, int den)
{
    VersusCairo v;
    SideBySide(
        st,
        [&] {
            PatBlt(v.ours.dc, 0, 0, 1600, 1200, WHITENESS);
            for (CDrawObj* o : v.all)
                num == den ? o->Draw(v.ours.dc) : o->DrawZoomed(v.ours.dc, num, den);
        },
        [&] {
            v.CairoClear();
            cairo_save(v.cr);
            cairo_scale(v.cr, double(num) / den, double(num) / den);
            for (CDrawObj* o : v.all)
                CairoObject(v.cr, o);
            cairo_restore(v.cr);
        });
}
void BM_Board100BesideCairo(benchmark::State& st)
{
    DrawBesideCairo(st, 1, 1);
}
void BM_Board50BesideCairo(benchmark::State& st)
{
    DrawBesideCairo(st, 1, 2);
}
void BM_Board200BesideCairo(benchmark::State& st)
{
    DrawBesideCairo(st, 2, 1);
}
BENCHMARK(BM_Board100BesideCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Board50BesideCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Board200BesideCairo)->Unit(benchmark::kMillisecond);

// One kind of the board's objects at 100 % (argument: the type code).
void BM_KindBesideCairo(benchmark::State& st)
{
    VersusCairo v;
    std::vector<CDrawObj*> kind;
    for (CDrawObj* o : v.all)
        if (o->GetType() == DWORD(st.range(0)))
            kind.push_back(o);
    st.SetLabel(std::to_string(kind.size()) + " objects");
    SideBySide(
        st,
        [&] {
            for (CDrawObj* o : kind)
                o->Draw(v.ours.dc);
        },
        [&] {
            for (CDrawObj* o : kind)
                CairoObject(v.cr, o);
        });
}
// line, arrow, rectangle, filled rectangle, rounded, filled rounded,
// ellipse, filled ellipse, polygon, text, pencil
BENCHMARK(BM_KindBesideCairo)->ArgName("type")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(8)
    ->Arg(9)->Arg(10)->Arg(12)->Unit(benchmark::kMicrosecond);

// The area of one pencil stroke repainted as the board view does: white,
// then every object whose bounds grown by its pen and 24 touch the area
// (icons always), clipped to it.
void BM_RepaintStrokeAreaBesideCairo(benchmark::State& st)
{
    VersusCairo v;
    CDrawObj* stroke = nullptr;
    for (CDrawObj* o : v.all)
        if (o->GetType() == 12) {
            stroke = o;
            if (o->GetPoints()[0].x > 600 && o->GetPoints()[0].y > 400)
                break;  // one in the middle of the page
        }
    RECT area;
    stroke->GetBoundRect(&area);
    InflateRect(&area, stroke->GetPenWidth() + 24, stroke->GetPenWidth() + 24);
    auto touches = [&](CDrawObj* o) {
        if (o->GetType() == 13)
            return true;
        RECT b;
        o->GetBoundRect(&b);
        const int grow = o->GetPenWidth() + 24;
        b = RECT{b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
        return b.left < b.right && b.top < b.bottom && b.left < area.right && area.left < b.right &&
               b.top < area.bottom && area.top < b.bottom;
    };
    // The fastest round of each too: on a shared machine the mean carries the load.
    double oursBest = 1e30, partnerBest = 1e30;
    using BestClock = std::chrono::steady_clock;
    SideBySide(
        st,
        [&] {
            auto t0 = BestClock::now();
            HRGN clip = CreateRectRgnIndirect(&area);
            SelectClipRgn(v.ours.dc, clip);
            FillRect(v.ours.dc, &area, HBRUSH(GetStockObject(WHITE_BRUSH)));
            for (CDrawObj* o : v.all)
                if (touches(o))
                    o->Draw(v.ours.dc);
            SelectClipRgn(v.ours.dc, nullptr);
            DeleteObject(clip);
            oursBest = std::min(oursBest, std::chrono::duration<double, std::micro>(BestClock::now() - t0).count());
        },
        [&] {
            auto t0 = BestClock::now();
            cairo_save(v.cr);
            cairo_rectangle(v.cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
            cairo_clip(v.cr);
            cairo_set_source_rgb(v.cr, 1, 1, 1);
            cairo_paint(v.cr);
            for (CDrawObj* o : v.all)
                if (touches(o))
                    CairoObject(v.cr, o);
            cairo_restore(v.cr);
            partnerBest =
                std::min(partnerBest, std::chrono::duration<double, std::micro>(BestClock::now() - t0).count());
        });
    st.counters["ours_fastest_us"] = oursBest;
    st.counters["partner_fastest_us"] = partnerBest;
}
BENCHMARK(BM_RepaintStrokeAreaBesideCairo)->Unit(benchmark::kMicrosecond);

// ---- pen-up to B's pixels ---------------------------------------------------

// One velmora-board process driven through its standard input.
class BoardProcess {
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
        std::vector<std::string> all = {std::string(VELMORA_BIN_DIR) + "/velmora-board"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        return rc == 0;
    }
    void Send(const std::string& cmd)
    {
        std::string line = cmd + "\n";
        if (write(m_in, line.data(), line.size()) != ssize_t(line.size()))
            m_buf.clear();
    }
    std::string Answer()
    {
        for (;;) {
            size_t nl = m_buf.find('\n');
            if (nl != std::string::npos) {
                std::string a = m_buf.substr(0, nl);
                m_buf.erase(0, nl + 1);
                return a;
            }
            pollfd p = {m_out, POLLIN, 0};
            char chunk[256];
            ssize_t n = poll(&p, 1, 30000) > 0 ? read(m_out, chunk, sizeof chunk) : 0;
            if (n <= 0)
                return "";
            m_buf.append(chunk, size_t(n));
        }
    }
    std::string Ask(const std::string& cmd)
    {
        Send(cmd);
        return Answer();
    }
    ~BoardProcess()
    {
        if (m_pid > 0) {
            Ask("quit");
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::string m_buf;
};

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The floor of pen-up to pixels: two bare sockets logged in to the double
// (a meeting of their own), X sending one line's record and Y's reader,
// blocked on its socket, drawing the line's area into a board-sized surface
// as soon as the packet is in: the two TCP hops and one paint, with no
// thread between.
class PathFloor {
public:
    bool Start(uint16_t port)
    {
        m_x = Login(port, 1);
        m_y = Login(port, 2);
        if (m_x < 0 || m_y < 0)
            return false;
        m_reader = std::thread([this] { Read(); });
        return true;
    }
    // Milliseconds from X's send to Y's pixels; negative when none came.
    double Round(int x, int y)
    {
        uint8_t rec[64];
        size_t n = LineRecord(rec, x, y);
        uint8_t packet[128];
        size_t len = wbproto::BuildWBData(packet, sizeof packet, rec, n);
        std::unique_lock<std::mutex> l(m_mu);
        const int want = m_painted + 1;
        const int64_t t0 = Now();
        if (!SendPacket(m_x, packet, len))
            return -1;
        if (!m_cv.wait_for(l, std::chrono::seconds(10), [&] { return m_painted >= want; }))
            return -1;
        return double(m_paintedAt - t0) / 1e6;
    }
    ~PathFloor()
    {
        if (m_y >= 0)
            shutdown(m_y, SHUT_RDWR);
        if (m_reader.joinable())
            m_reader.join();
        for (int fd : {m_x, m_y})
            if (fd >= 0)
                close(fd);
    }

private:
    static int64_t Now()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    static bool SendPacket(int fd, const uint8_t* p, size_t n)
    {
        uint8_t frame[256];
        if (n + 4 > sizeof frame)
            return false;
        frame[0] = uint8_t(n), frame[1] = uint8_t(n >> 8), frame[2] = uint8_t(n >> 16), frame[3] = uint8_t(n >> 24);
        memcpy(frame + 4, p, n);
        return send(fd, frame, n + 4, MSG_NOSIGNAL) == ssize_t(n + 4);
    }
    static bool ReadAll(int fd, uint8_t* p, size_t n)
    {
        while (n > 0) {
            ssize_t r = recv(fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    // One whole packet (at most sizeof buffer; longer ones end the reading).
    static bool ReadPacket(int fd, std::vector<uint8_t>& buffer)
    {
        uint8_t head[4];
        if (!ReadAll(fd, head, 4))
            return false;
        const uint32_t n =
            uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
        if (n > 65536)
            return false;
        buffer.resize(n);
        return ReadAll(fd, buffer.data(), n);
    }
    static int Login(uint16_t port, DWORD user)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint8_t packet[64];
        size_t len = wbproto::BuildLogin(packet, sizeof packet, 8, user, 0);
        std::vector<uint8_t> reply;
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || !SendPacket(fd, packet, len) ||
            !ReadPacket(fd, reply) || reply.size() < WB_HEAD_SIZE ||
            wbproto::Get16(reply.data() + 4) != CMD_STOC_LOGININ) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // A view-data record adding a 40 x 5 line at (x, y) to page 0 of board 1.
    static size_t LineRecord(uint8_t* out, int x, int y)
    {
        CLineObj line(1);
        line.OnLButtonDown(POINT{x, y});
        line.OnLButtonUp(POINT{x + 40, y + 5});
        const DWORD blob = line.GetData(nullptr, 0);
        const size_t op = 16 + blob;
        if (blob == 0 || 7 + op > 64)
            return 0;
        out[0] = WB_REC_VIEWDATA;
        wbproto::Put32(out + 1, 1);
        wbproto::Put16(out + 5, WORD(op));
        uint8_t* p = out + 7;
        p[0] = 1;  // add
        wbproto::Put32(p + 1, 1);
        wbproto::Put16(p + 5, WORD(blob + 9));
        wbproto::Put16(p + 7, 0);
        p[9] = BYTE(line.GetType());
        wbproto::Put32(p + 10, 1);
        wbproto::Put16(p + 14, WORD(blob));
        line.GetData(p + 16, blob);
        return 7 + op;
    }
    // Y: each board packet's line drawn as the board view draws a received
    // stroke: its area white, the line, the area copied to the window's
    // surface, through an off-screen buffer kept from paint to paint.
    void Read()
    {
        Canvas window;
        HDC mem = CreateCompatibleDC(window.dc);
        HBITMAP bmp = CreateCompatibleBitmap(window.dc, 800, 600);
        HGDIOBJ old = SelectObject(mem, bmp);
        std::vector<uint8_t> packet;
        const size_t opAt = WB_HEAD_SIZE + 2 + 7;  // head, area length, record head
        while (ReadPacket(m_y, packet)) {
            if (packet.size() < opAt + 16 || wbproto::Get16(packet.data() + 4) != CMD_STOC_WBDATA)
                continue;
            const uint8_t* op = packet.data() + opAt;
            const DWORD blob = wbproto::Get16(op + 14);
            if (packet.size() < opAt + 16 + blob)
                continue;
            CLineObj line(1);
            line.SetData(op + 16, blob);
            RECT b;
            line.GetBoundRect(&b);
            const int grow = line.GetPenWidth() + 3;  // the pen's reach, as the view repaints a stroke
            RECT area = {std::max<LONG>(0, b.left - grow), std::max<LONG>(0, b.top - grow),
                         std::min<LONG>(800, b.right + grow), std::min<LONG>(600, b.bottom + grow)};
            const int saved = SaveDC(mem);
            SetViewportOrgEx(mem, -area.left, -area.top, nullptr);
            IntersectClipRect(mem, area.left, area.top, area.right, area.bottom);
            FillRect(mem, &area, HBRUSH(GetStockObject(WHITE_BRUSH)));
            line.Draw(mem);
            SetViewportOrgEx(mem, 0, 0, nullptr);
            BitBlt(window.dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, 0, 0, SRCCOPY);
            RestoreDC(mem, saved);
            const int64_t at = Now();
            std::lock_guard<std::mutex> l(m_mu);
            m_paintedAt = at;
            ++m_painted;
            m_cv.notify_all();
        }
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }

    int m_x = -1, m_y = -1;
    std::thread m_reader;
    std::mutex m_mu;
    std::condition_variable m_cv;
    int m_painted = 0;
    int64_t m_paintedAt = 0;
};

// Each round: A draws a short line with the button down, B takes its pixels
// and says it is armed, A lifts the pen; the time from the pen-up's command
// to B's changed pixels, and from the release's entry into A's input (A's
// own clock, the same monotonic clock) to them. Partner: a round trip through B's pipe, the floor
// of the clock, taken at once after B answered; and a round trip through A's
// pipe taken as the pen-up is (A idle since its last answer while B arms its
// watch), since a thread idle for a while wakes more slowly. Beside them the
// path's own floor (PathFloor). Medians of the rounds (one stalled round on
// a busy machine moves a mean far).
void BM_PenUpToPixelsOnB(benchmark::State& st)
{
    datadouble::DataServerDouble dbl;
    const std::string port = std::to_string(dbl.Start());
    BoardProcess a, b;
    if (!b.Start({"--server", "127.0.0.1", "--port", port, "--meeting", "7", "--user", "2"}) || b.Ask("login") != "ok" ||
        !a.Start({"--server", "127.0.0.1", "--port", port, "--meeting", "7", "--user", "1", "--right"}) ||
        a.Ask("login") != "ok" || a.Ask("tool 4") != "ok") {
        st.SkipWithError("no boards");
        return;
    }
    PathFloor path;
    if (!path.Start(dbl.Port())) {
        st.SkipWithError("no bare sockets through the double");
        return;
    }
    std::vector<double> penUpMs, inputMs, floorMs, pathMs, coldMs;
    int round = 0;
    for (auto _ : st) {
        const int y = 20 + (round % 40) * 12, x = 20 + (round / 40 % 10) * 60;
        ++round;
        a.Ask("down " + std::to_string(x) + " " + std::to_string(y));
        a.Ask("move " + std::to_string(x + 40) + " " + std::to_string(y + 5));
        if (b.Ask("watch 5000") != "armed") {
            st.SkipWithError("B's board did not arm");
            return;
        }
        const int64_t t0 = MonotonicNs();
        a.Send("up " + std::to_string(x + 40) + " " + std::to_string(y + 5));
        std::string seen = b.Answer();
        a.Answer();
        if (seen.rfind("ok ", 0) != 0) {
            st.SkipWithError("B's board did not change");
            return;
        }
        penUpMs.push_back(double(std::stoll(seen.substr(3)) - t0) / 1e6);
        // From the release's entry into A's input, past the script's own
        // hops into A (the pipe, A's reader thread, A's window thread).
        const std::string up = a.Ask("lastup");
        if (up.rfind("ok ", 0) == 0)
            inputMs.push_back(double(std::stoll(seen.substr(3)) - std::stoll(up.substr(3))) / 1e6);
        const int64_t f0 = MonotonicNs();
        b.Ask("idle 0");
        floorMs.push_back(double(MonotonicNs() - f0) / 1e6);
        const double bare = path.Round(x, y);
        if (bare < 0) {
            st.SkipWithError("the bare sockets' packet did not come");
            return;
        }
        pathMs.push_back(bare);
        // The round trip again as A's pen-up meets it: A idle since its
        // last answer while B arms its watch (which then ends unchanged).
        if (b.Ask("watch 1") != "armed") {
            st.SkipWithError("B's board did not arm");
            return;
        }
        const int64_t c0 = MonotonicNs();
        a.Ask("idle 0");
        coldMs.push_back(double(MonotonicNs() - c0) / 1e6);
        b.Answer();
    }
    const double up = Median(penUpMs), pipe = Median(floorMs), bare = Median(pathMs), cold = Median(coldMs);
    st.counters["penup_to_b_ms"] = up;
    st.counters["pipe_round_trip_ms"] = pipe;
    st.counters["ratio"] = pipe > 0 ? up / pipe : 0;
    // The pen-up itself: the button's release in A's input to B's pixels.
    const double input = Median(inputMs);
    st.counters["penup_input_to_b_ms"] = input;
    st.counters["ratio_input"] = pipe > 0 ? input / pipe : 0;
    // Two TCP hops and a paint, with no thread of the program between.
    st.counters["path_floor_ms"] = bare;
    st.counters["path_floor_ratio"] = pipe > 0 ? bare / pipe : 0;
    // The partner as the pen-up meets the machine: A's threads idle as long.
    st.counters["pipe_round_trip_idle_ms"] = cold;
    st.counters["ratio_idle"] = cold > 0 ? up / cold : 0;
    st.counters["ratio_input_idle"] = cold > 0 ? input / cold : 0;
    ReportLoad(st);
    dbl.Stop();
}
BENCHMARK(BM_PenUpToPixelsOnB)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
