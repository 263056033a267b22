// Figures of the main window, each beside its partner with the ratio printed
// at the end:
// - from a finished login to the main window's first complete paint (frame,
//   main dialog, seventeen video windows, the panels, the room's start),
//   vs the pixels of the same windows drawn with cairo, which shares nothing
//   with our drawing layer: each shown window's background fill, one of the
//   skin images the main window loads (read from their files before the
//   partner's rounds; their reading is timed apart and printed as a second
//   ratio), its border and its text, at its place on the screen, clipped to
//   its parents, into one picture of the screen's size; aim 50 ms, within
//   2x: both sides alternate in every round after three warm-up rounds, each
//   right after the other side's work and from caches that hold none of its
//   data (StartCold), and the ratios are of medians; the partner's round
//   right after its own beside its round after ours, to show what ours
//   leaves it; the same once in a fresh process each, as a user's first
//   login meets it (the heap not yet grown, no surfaces to reuse), medians
//   of five;
// - GMnFrm::Init with 500 participants in the room, vs adding their 500
//   names to a plain list box (aim 20 ms);
// - a maximise of the main window (region, skinned non-client paint, main
//   dialog layout), vs a maximise of a plain window (aim 5 ms);
// - the CPU an idle logged-in main window takes on the real clock (its 50 ms
//   poll loop), vs a plain window with an idle 50 ms timer (aim 0.5 % of a
//   core).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfServerDouble.h"
#include "DebugLog.h"
#include "MainStart.h"
#include "Md5Base64.h"
#include "MnFrm.h"
#include "SkinHost.h"
#include "platform_test.h"
#include "standins/StandIns.h"
#include "MachineLoad.h"
#include "RatioReport.h"

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password";

// The skin bitmaps the main window loads on its way to its first paint; the
// partner paints the same pictures.
const char* const kSkinFiles[] = {
    "skins\\DBFrameCaption.bmp",
    "skins\\DBFrameTitleBk.bmp",
    "skins\\DBFrameSysBorderLeft.bmp",
    "skins\\DBFrameSysBorderRight.bmp",
    "skins\\DBFrameSysBorderBottom.bmp",
    "skins\\DBFrameSysMinBtn.bmp",
    "skins\\DBFrameSysMaxBtn.bmp",
    "skins\\DBFrameSysRestoreBtn.bmp",
    "skins\\DBFrameSysCloseBtn.bmp",
    "skins\\horseframe_title.bmp",
    "skins\\ZelBG\\close.bmp",
    "skins\\ZelBG\\closeOn.bmp",
    "skins\\ZelBG\\Zel_R.bmp",
    "skins\\ZelBG\\Zel_NON.bmp",
    "skins\\ZelBG\\Zel_NM.bmp",
    "skins\\ZelBG\\Zel_Tab_N.bmp",
    "skins\\ZelBG\\Zel_Tab_S.bmp",
    "skins\\res\\194.bmp",
    "skins\\res\\195.bmp",
    "skins\\res\\196.bmp",
};
constexpr int kSkinCount = int(sizeof kSkinFiles / sizeof kSkinFiles[0]);

// A plain window (the other partners' parent and idle window) paints its
// background and writes its text.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(h, &ps);
        RECT rc;
        ::GetClientRect(h, &rc);
        ::FillRect(dc, &rc, (HBRUSH)::GetStockObject(GRAY_BRUSH));
        char text[128];
        int n = ::GetWindowText(h, text, sizeof text);
        ::SetBkMode(dc, TRANSPARENT);
        ::TextOut(dc, 4, 4, text, n);
        ::EndPaint(h, &ps);
        return 0;
    }
    return ::DefWindowProc(h, m, w, l);
}

struct Home {
    fs::path dir;
    confdouble::ConfServerDouble server;
    // A file of the program folder the main window needs and did not find
    // (empty when all are there): without its language file every text is
    // looked for again on every call, which is not what a user's start does.
    std::string missing;
    Home()
    {
        for (const char* need : {"Lng/English.ini", "skins/DBFrameCaption.bmp"})
            if (missing.empty() && !fs::is_regular_file(fs::path(VELMORA_BIN) / need))
                missing = (fs::path(VELMORA_BIN) / need).string();
        dir = fs::temp_directory_path() / ("velmainwnd_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "Lng", dir / "Lng");
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "skins", dir / "skins");
        confdouble::Account me;
        me.name = "alice";
        me.digest = MD5String(kPassword);
        me.userId = 12;
        me.userType = 0;
        server.AddAccount(me);
        server.AddRoom(101, "Bench", 600, 0);
        server.ConfInfo().wMCUID = 1;
        server.AddMCU(2, 1, "North Site", 1);
        server.AddMCU(3, 1, "South Site", 2);
        server.SetUserBatchSize(50);
        server.Start();
        std::ofstream(dir / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << server.Port()
            << "\nClientTitle=Velmora\n";
        setenv("VELMORA_HOME", dir.c_str(), 1);
        PlatformTest_UseHeadlessDisplay();
        // The trace lines go to a buffer that is thrown away.
        PlatformTest_CaptureOutput(TRUE);
        SetCurrentDirectory(VELMORA_BIN);
        g_strAppDir = ProgramDrivePath();
        g_strLangFile = (dir / "Lng" / "English.ini").c_str();
        LOGFONT lf = {};
        SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
        g_fontUI.CreateFontIndirect(&lf);
        SkinHost host;
        host.uiFont = &g_fontUI;
        host.text = &LoadLangText;
        host.relabelDialog = &LoadDlgLangText;
        SetSkinHost(host);
        WNDCLASS wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "bench_plain";
        ::RegisterClass(&wc);
    }
    ~Home()
    {
        server.Stop();
        fs::remove_all(dir);
    }
    void Roster(int n)
    {
        for (int i = 0; i < n; i++) {
            ST_USER_INFO u{};
            u.wUserID = WORD(1000 + 4 * i);
            snprintf(u.szUserName, sizeof u.szUserName, "Participant %d", i);
            u.bUserType = 1;
            server.AddRosterUser(u);
        }
    }
};

Home& TheHome()
{
    static Home h;
    return h;
}

// The home made; false, with the benchmark skipped, when the program folder
// lacks a file the main window needs (build the program, which copies them).
bool HomeReady(benchmark::State& state)
{
    if (TheHome().missing.empty())
        return true;
    state.SkipWithError(("missing " + TheHome().missing).c_str());
    return false;
}

unsigned g_sink = 0;

// Before each timed round of either side: the processor's caches emptied of
// both sides' data, by writing a buffer twice the size of the last-level
// cache of current desktop and server parts (32 MB) three times over.
// A first paint finds nothing of its own in the caches (the login before
// it, its dialogs and network waits, came between), and neither may its
// partner. Without this the partner, which draws one screen-sized picture in
// the same memory round after round, found that memory and its pictures
// still cached when it ran alone, and found them evicted right after our
// round, which goes through more memory than the caches hold: the same
// instructions (counted under callgrind, 0.7 % apart), no page faults and no
// other thread running, yet twice the time beside ours. Once over is not
// enough: caches keep lines that are used again before lines that stream
// past once, and the partner's round right after its own still found a
// fifth more of its data.
void StartCold()
{
    constexpr size_t kBytes = size_t(64) << 20;
    static std::vector<unsigned char> buffer(kBytes, 1);
    // One byte of every cache line, so that each line is fetched and left
    // to be written back, as either side's own data would be.
    for (int pass = 0; pass < 3; pass++)
        for (size_t i = 0; i < kBytes; i += 64)
            buffer[i]++;
    g_sink += buffer[kBytes / 2];
}

void Drain()
{
    PlatformTest_TakeConsoleOutput();
    PlatformTest_TakeDebugOutput();
}

// A main window object logged in to the room (the state the frame starts from).
bool LogIn()
{
    SetPanelFactory(&StandInFactory());
    CreateMainObject();
    char err[256] = {};
    ST_CONF_LIST_ITEM* list = nullptr;
    int count = 0;
    WORD left = 0;
    bool ok = g_pMainFrm->Connect("127.0.0.1", err) == 0 && g_pMainFrm->GetConfList("alice", kPassword, &list, count) &&
        g_pMainFrm->Login(101, "alice", kPassword, left, 0) == 0;
    delete[] list;
    return ok;
}

void EndMainWindow(HWND frame)
{
    if (frame && ::IsWindow(frame))
        ::DestroyWindow(frame);
    PlatformTest_RunUntilIdle();
    delete g_pMainFrm;
    g_pConfSession = nullptr;
    Drain();
}

// One window of the main window as it stands after its first paint: its
// parent (an index into the list, -1 for none), its place on the screen,
// whether it shows, its style and text.
struct WindowShape {
    int parent = -1;
    RECT screen = {};
    bool shown = false;
    DWORD style = 0, exStyle = 0;
    std::string text;
};

std::vector<WindowShape> g_shape;

std::vector<HWND> AllWindows()
{
    struct Lister {
        static BOOL CALLBACK Child(HWND h, LPARAM p)
        {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        }
        static BOOL CALLBACK Top(HWND h, LPARAM p)
        {
            Child(h, p);
            ::EnumChildWindows(h, Child, p);
            return TRUE;
        }
    };
    std::vector<HWND> all;
    ::EnumWindows(Lister::Top, (LPARAM)&all);
    return all;
}

// The windows that are not in `before`, parents first.
std::vector<WindowShape> ShapeOfNewWindows(const std::set<HWND>& before)
{
    std::vector<WindowShape> out;
    std::map<HWND, int> index;
    for (HWND h : AllWindows()) {
        if (before.count(h) || index.count(h))
            continue;
        WindowShape w;
        const DWORD style = DWORD(::GetWindowLong(h, GWL_STYLE));
        w.style = style;
        w.exStyle = DWORD(::GetWindowLong(h, GWL_EXSTYLE));
        HWND parent = (style & WS_CHILD) ? ::GetParent(h) : nullptr;
        auto p = index.find(parent);
        w.parent = p == index.end() ? -1 : p->second;
        ::GetWindowRect(h, &w.screen);
        w.shown = ::IsWindowVisible(h) != FALSE;
        char text[128] = {};
        ::GetWindowText(h, text, sizeof text);
        w.text = text;
        index[h] = int(out.size());
        out.push_back(w);
    }
    return out;
}

// A skin file read as a cairo picture, by the file alone: uncompressed 24-
// or 32-bit BMP, bottom-up or top-down rows; null for anything else.
cairo_surface_t* ReadSkin(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size < 54 || size > (64 << 20))
        return nullptr;
    std::vector<unsigned char> f(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(f.data()), size))
        return nullptr;
    auto u32 = [&](size_t o) { return uint32_t(f[o] | f[o + 1] << 8 | f[o + 2] << 16 | uint32_t(f[o + 3]) << 24); };
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || u32(14) < 40)
        return nullptr;
    const int32_t w = int32_t(u32(18)), hs = int32_t(u32(22));
    const int bits = f[28] | f[29] << 8;
    const uint32_t offset = u32(10), compression = u32(30);
    const int h = hs < 0 ? -hs : hs;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || (bits != 24 && bits != 32) || compression != 0)
        return nullptr;
    const size_t stride = bits == 32 ? size_t(w) * 4 : (size_t(w) * 3 + 3) & ~size_t(3);
    if (offset > f.size() || (f.size() - offset) / stride < size_t(h))
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* px = cairo_image_surface_get_data(s);
    const int pitch = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; y++) {
        const unsigned char* row = &f[offset + stride * size_t(hs < 0 ? y : h - 1 - y)];
        auto* out = reinterpret_cast<uint32_t*>(px + size_t(y) * size_t(pitch));
        for (int x = 0; x < w; x++, row += bits / 8)
            out[x] = uint32_t(row[0]) | uint32_t(row[1]) << 8 | uint32_t(row[2]) << 16;
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The partner's skin pictures, kept across its rounds.
cairo_surface_t* g_cairoSkins[kSkinCount] = {};

fs::path SkinPath(const char* name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return fs::path(VELMORA_BIN) / path;
}

// The partner's skin pictures read; false when a file could not be read
// (its name in *missing).
bool ReadCairoSkins(std::string* missing)
{
    for (int i = 0; i < kSkinCount; i++) {
        if (!g_cairoSkins[i])
            g_cairoSkins[i] = ReadSkin(SkinPath(kSkinFiles[i]));
        if (!g_cairoSkins[i]) {
            if (missing)
                *missing = SkinPath(kSkinFiles[i]).string();
            return false;
        }
    }
    return true;
}

bool HasBorder(const WindowShape& w)
{
    return (w.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ||
        (w.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME));
}

// The main window's windows drawn with cairo into a picture of the screen's
// size, parents first: each shown window's background, its skin picture,
// its border and its text, clipped to its parents. The picture's bytes
// summed, so that the drawing cannot be left out.
unsigned CairoWindows(const std::vector<WindowShape>& shape, int cx, int cy)
{
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cx, cy);
    cairo_t* cr = cairo_create(screen);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Each window's visible part: its rectangle within its parents'.
    std::vector<RECT> clip(shape.size());
    std::vector<bool> shown(shape.size());
    for (size_t i = 0; i < shape.size(); i++) {
        const WindowShape& w = shape[i];
        clip[i] = w.screen;
        shown[i] = w.shown;
        if (w.parent >= 0) {
            ::IntersectRect(&clip[i], &clip[i], &clip[size_t(w.parent)]);
            shown[i] = shown[i] && shown[size_t(w.parent)];
        }
        if (!shown[i] || ::IsRectEmpty(&clip[i]))
            continue;
        const double x = w.screen.left, y = w.screen.top, width = w.screen.right - x, height = w.screen.bottom - y;
        cairo_save(cr);
        cairo_rectangle(cr, clip[i].left, clip[i].top, clip[i].right - clip[i].left, clip[i].bottom - clip[i].top);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 36 / 255.0, 44 / 255.0, 58 / 255.0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, g_cairoSkins[i % kSkinCount], x, y);
        cairo_paint(cr);
        if (HasBorder(w)) {
            cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_stroke(cr);
        }
        if (!w.text.empty()) {
            std::string text = w.text;  // cairo takes UTF-8: anything else stands as "?"
            for (char& c : text)
                if ((unsigned char)c >= 0x80)
                    c = '?';
            cairo_move_to(cr, x + 4, y + 4 + font.ascent);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_show_text(cr, text.c_str());
        }
        cairo_restore(cr);
    }
    cairo_surface_flush(screen);
    unsigned sum = 0;
    const unsigned char* px = cairo_image_surface_get_data(screen);
    const int pitch = cairo_image_surface_get_stride(screen);
    for (int row = 0; row < cy; row += 16)
        for (int col = 0; col < cx * 4; col += 64)
            sum += px[size_t(row) * size_t(pitch) + size_t(col)];
    cairo_destroy(cr);
    cairo_surface_destroy(screen);
    return sum;
}

// Every timed round's wall time in ms, by side: the ratios are of medians,
// which one slow round on a shared machine does not move as it moves a mean.
std::map<std::string, std::vector<double>> g_iterMs;
double g_loadAtRounds = -1;

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One login made to the main window's first complete paint: the ms it took,
// negative when the login or the frame failed. With `shape` the windows it
// made are described there.
double MainWindowRound(std::vector<WindowShape>* shape)
{
    std::vector<HWND> all = AllWindows();
    std::set<HWND> before(all.begin(), all.end());
    if (!LogIn())
        return -1;
    Drain();
    StartCold();
    auto t0 = std::chrono::steady_clock::now();
    BOOL shown = ShowMainFrame("Velmora");
    PlatformTest_RunUntilIdle();  // every window's first paint
    double ms = MsSince(t0);
    HWND frame = ::FindWindow(nullptr, "Velmora");
    if (shape)
        *shape = ShapeOfNewWindows(before);
    EndMainWindow(frame);
    return shown ? ms : -1;
}

// The ms the partner's skin files take to read, pictures made and freed.
double SkinLoadRound()
{
    StartCold();
    auto t0 = std::chrono::steady_clock::now();
    cairo_surface_t* read[kSkinCount] = {};
    for (int i = 0; i < kSkinCount; i++)
        read[i] = ReadSkin(SkinPath(kSkinFiles[i]));
    double ms = MsSince(t0);
    for (cairo_surface_t* s : read)
        if (s)
            cairo_surface_destroy(s);
    return ms;
}

double CairoRound(const std::vector<WindowShape>& shape)
{
    StartCold();
    auto t0 = std::chrono::steady_clock::now();
    g_sink += CairoWindows(shape, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    return MsSince(t0);
}

// The main window's shape, from a first round when not yet known.
bool KnowShape()
{
    if (g_shape.empty())
        MainWindowRound(&g_shape);
    return !g_shape.empty();
}

constexpr int kWarmUpRounds = 3;

// Rounds of the main window and of its partner, alternating, so that both
// see the same load, each from cold caches; the table shows the main
// window's time. The partner paints skins read before its rounds; what
// reading them would add is timed apart in each round.
void BM_LoginToMainWindowPaint(benchmark::State& state)
{
    if (!HomeReady(state))
        return;
    if (!KnowShape()) {
        state.SkipWithError("login failed");
        return;
    }
    std::string missing;
    if (!ReadCairoSkins(&missing)) {
        state.SkipWithError(("skin file not read: " + missing).c_str());
        return;
    }
    for (int i = 0; i < kWarmUpRounds; i++) {
        MainWindowRound(nullptr);
        CairoRound(g_shape);
    }
    std::vector<double>& ours = g_iterMs["main"];
    std::vector<double>& partner = g_iterMs["cairo"];
    // Each side's timed round comes right after the other side's work: ours
    // after the partner's rounds and skin reading (and the login it starts
    // from), the partner's after ours. A second round of the partner's,
    // right after its own, shows beside it, under the same load, what our
    // round leaves the next drawing.
    std::vector<double>& again = g_iterMs["cairo again"];
    for (auto _ : state) {
        double ms = MainWindowRound(nullptr);
        if (ms < 0) {
            state.SkipWithError("no main window");
            break;
        }
        ours.push_back(ms);
        partner.push_back(CairoRound(g_shape));
        again.push_back(CairoRound(g_shape));
        g_iterMs["skins"].push_back(SkinLoadRound());
        state.SetIterationTime(ms / 1000);
    }
    g_loadAtRounds = MachineLoad1();
    state.counters["windows"] = double(g_shape.size());
    state.counters["median_ms"] = Median(ours);
    state.counters["partner_median_ms"] = Median(partner);
    ReportLoad(state);
}
BENCHMARK(BM_LoginToMainWindowPaint)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

// The partner alone, from the same cold caches: the main window's windows
// drawn with cairo.
void BM_Partner_CairoWindows(benchmark::State& state)
{
    if (!HomeReady(state))
        return;
    if (!KnowShape()) {
        state.SkipWithError("login failed");
        return;
    }
    std::string missing;
    if (!ReadCairoSkins(&missing)) {
        state.SkipWithError(("skin file not read: " + missing).c_str());
        return;
    }
    for (int i = 0; i < kWarmUpRounds; i++)
        CairoRound(g_shape);
    std::vector<double> rounds;
    for (auto _ : state) {
        double ms = CairoRound(g_shape);
        rounds.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["windows"] = double(g_shape.size());
    state.counters["median_ms"] = Median(rounds);
}
BENCHMARK(BM_Partner_CairoWindows)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

const char kColdVar[] = "VELMORA_MAINWND_BENCH_COLD";

double ProcessCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The shape written one window a line, for a fresh process to read.
bool WriteShape(const std::vector<WindowShape>& shape, const fs::path& file)
{
    std::ofstream out(file);
    for (const WindowShape& w : shape)
        out << w.parent << ' ' << w.screen.left << ' ' << w.screen.top << ' ' << w.screen.right << ' '
            << w.screen.bottom << ' ' << w.style << ' ' << w.exStyle << ' ' << int(w.shown) << ' ' << w.text << '\n';
    return bool(out);
}

std::vector<WindowShape> ReadShape(const std::string& file)
{
    std::vector<WindowShape> shape;
    std::ifstream in(file);
    WindowShape w;
    int shown = 0;
    while (in >> w.parent >> w.screen.left >> w.screen.top >> w.screen.right >> w.screen.bottom >> w.style >>
           w.exStyle >> shown) {
        w.shown = shown != 0;
        in.get();
        std::getline(in, w.text);
        if (w.parent >= int(shape.size()))
            return {};
        shape.push_back(w);
    }
    return shape;
}

// In a child started by BM_FirstLoginInFreshProcess: one login to the main
// window's first paint ("login") or its windows drawn with cairo ("cairo
// FILE", the shape written by WriteShape); prints the milliseconds it took
// and the process's CPU milliseconds (all its threads), or nothing when it
// failed.
int ColdChild(const std::string& what)
{
    TheHome();
    double ms = 0, cpuMs = 0;
    if (what == "login") {
        if (!LogIn())
            return 1;
        Drain();
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ProcessCpuMs();
        BOOL shown = ShowMainFrame("Velmora");
        PlatformTest_RunUntilIdle();
        ms = MsSince(t0);
        cpuMs = ProcessCpuMs() - c0;
        EndMainWindow(::FindWindow(nullptr, "Velmora"));
        if (!shown)
            return 1;
    } else {
        std::vector<WindowShape> shape = ReadShape(what.substr(std::strlen("cairo ")));
        if (shape.empty())
            return 1;
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        // cairo's font found first, as the home made the program's UI font.
        g_sink += CairoWindows({}, 1, 1);
        // A fresh process reads its skins as the main window's first paint does.
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ProcessCpuMs();
        if (!ReadCairoSkins(nullptr))
            return 1;
        g_sink += CairoWindows(shape, cx, cy);
        ms = MsSince(t0);
        cpuMs = ProcessCpuMs() - c0;
    }
    std::printf("%.3f %.3f\n", ms, cpuMs);
    std::fflush(stdout);
    return 0;
}

struct Cold {
    double ms = -1, cpuMs = -1;
};

// This program started again with `what` in kColdVar: its printed figures,
// negative when it failed.
Cold RunColdChild(const std::string& what)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string var = std::string(kColdVar) + "=" + what;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kColdVar, std::strlen(kColdVar)) != 0)
            env.push_back(*e);
    env.push_back(var.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, self, &fa, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char chunk[128];
    ssize_t n;
    while (rc == 0 && (n = read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    Cold c;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(text.c_str(), "%lf %lf", &c.ms, &c.cpuMs) == 2)
        return c;
    return {};
}

// A user's first login: each side once in a fresh process, five times,
// alternating; the medians and their ratios, of the time and of the CPU
// time (steadier on a loaded machine).
void BM_FirstLoginInFreshProcess(benchmark::State& state)
{
    if (!HomeReady(state))
        return;
    const fs::path shapeFile = TheHome().dir / "shape.txt";
    if (!KnowShape() || !WriteShape(g_shape, shapeFile)) {
        state.SkipWithError("no shape of the main window");
        return;
    }
    std::vector<double> login, cairo, loginCpu, cairoCpu;
    for (auto _ : state) {
        Cold a = RunColdChild("login"), b = RunColdChild("cairo " + shapeFile.string());
        if (a.ms < 0 || b.ms < 0) {
            state.SkipWithError("a fresh process failed");
            return;
        }
        login.push_back(a.ms);
        cairo.push_back(b.ms);
        loginCpu.push_back(a.cpuMs);
        cairoCpu.push_back(b.cpuMs);
        state.SetIterationTime(a.ms / 1000);
    }
    state.counters["login_ms"] = Median(login);
    state.counters["cairo_ms"] = Median(cairo);
    state.counters["ratio"] = Median(cairo) > 0 ? Median(login) / Median(cairo) : 0;
    state.counters["login_cpu_ms"] = Median(loginCpu);
    state.counters["cairo_cpu_ms"] = Median(cairoCpu);
    state.counters["cpu_ratio"] = Median(cairoCpu) > 0 ? Median(loginCpu) / Median(cairoCpu) : 0;
    ReportLoad(state);
}
BENCHMARK(BM_FirstLoginInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_InitWith500Participants(benchmark::State& state)
{
    if (!HomeReady(state))
        return;
    static bool roster = false;
    if (!roster) {
        TheHome().Roster(499);
        roster = true;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!LogIn()) {
            state.SkipWithError("login failed");
            break;
        }
        HWND parent = ::CreateWindowEx(0, "bench_plain", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1000, nullptr,
                                       nullptr, nullptr, nullptr);
        g_pMainFrm->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
        g_pMainFrm->MoveWindow(0, 0, 1280, 1000);
        Drain();
        state.ResumeTiming();
        g_pMainFrm->Init();
        state.PauseTiming();
        ST_USER_INFO* users = nullptr;
        g_pMainFrm->GetUsers(&users);
        delete[] users;
        auto* list = dynamic_cast<CStandInUserList*>(g_pMainFrm->m_pUserListDlg->GetWnd());
        state.counters["participants"] = list ? double(list->m_users.size()) : 0;
        g_pMainFrm->Release();
        EndMainWindow(parent);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitWith500Participants)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Partner_ListBoxOf500Names(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
        HWND list = ::CreateWindowEx(0, "ListBox", "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 204, 600, nullptr,
                                     nullptr, nullptr, nullptr);
        char name[64];
        for (int i = 0; i < 500; i++) {
            snprintf(name, sizeof name, "Participant %d", i);
            ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM)name);
        }
        ::UpdateWindow(list);
        state.PauseTiming();
        ::DestroyWindow(list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Partner_ListBoxOf500Names)->Unit(benchmark::kMillisecond)->Iterations(10);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the thread's message loop for ms of real time; the share of one core
// the process used meanwhile, in percent.
double IdleCpuPercent(int ms)
{
    UINT_PTR end = ::SetTimer(nullptr, 0, UINT(ms), nullptr);
    double cpu0 = ProcessCpuSeconds();
    DWORD t0 = ::GetTickCount();
    MSG m;
    while (::GetMessage(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == end)
            break;
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
    }
    ::KillTimer(nullptr, end);
    double cpu = ProcessCpuSeconds() - cpu0;
    DWORD wall = ::GetTickCount() - t0;
    return wall ? 100.0 * cpu * 1000.0 / wall : 0;
}

double g_idleMain = 0, g_idlePlain = 0;

void BM_IdleMainWindowCpu(benchmark::State& state)
{
    if (!HomeReady(state))
        return;
    for (auto _ : state) {
        if (!LogIn()) {
            state.SkipWithError("login failed");
            break;
        }
        ShowMainFrame("Velmora");
        HWND frame = ::FindWindow(nullptr, "Velmora");
        IdleCpuPercent(1000);  // the deferred start and the first paints
        Drain();
        g_idleMain = IdleCpuPercent(5000);
        state.SetIterationTime(5.0);
        EndMainWindow(frame);
    }
    state.counters["cpu_percent"] = g_idleMain;
}
BENCHMARK(BM_IdleMainWindowCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Partner_IdleTimerWindow(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
        HWND w = ::CreateWindowEx(0, "bench_plain", "idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1280, 1024, nullptr,
                                  nullptr, nullptr, nullptr);
        ::SetTimer(w, 100, 50, nullptr);
        g_idlePlain = IdleCpuPercent(5000);
        state.SetIterationTime(5.0);
        ::DestroyWindow(w);
    }
    state.counters["cpu_percent"] = g_idlePlain;
}
BENCHMARK(BM_Partner_IdleTimerWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// A maximise of the logged-in main window from its restored size: the
// rounded region, the skinned non-client paint and the main dialog's layout.
void BM_MaximiseMainWindow(benchmark::State& state)
{
    if (!HomeReady(state))
        return;
    if (!LogIn()) {
        state.SkipWithError("login failed");
        return;
    }
    Drain();
    ShowMainFrame("Velmora");
    PlatformTest_RunUntilIdle();
    HWND frame = ::FindWindow(nullptr, "Velmora");
    for (auto _ : state) {
        state.PauseTiming();
        ::ShowWindow(frame, SW_RESTORE);
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
        ::ShowWindow(frame, SW_SHOWMAXIMIZED);
        PlatformTest_RunUntilIdle();
    }
    EndMainWindow(frame);
}
BENCHMARK(BM_MaximiseMainWindow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Partner_MaximisePlainWindow(benchmark::State& state)
{
    HWND w = ::CreateWindowEx(0, "Static", "plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 900, 700, nullptr,
                              nullptr, nullptr, nullptr);
    PlatformTest_RunUntilIdle();
    for (auto _ : state) {
        state.PauseTiming();
        ::ShowWindow(w, SW_RESTORE);
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
        ::ShowWindow(w, SW_SHOWMAXIMIZED);
        PlatformTest_RunUntilIdle();
    }
    ::DestroyWindow(w);
    PlatformTest_RunUntilIdle();
}
BENCHMARK(BM_Partner_MaximisePlainWindow)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv)
{
    if (const char* cold = std::getenv(kColdVar))
        return ColdChild(cold);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    if (g_iterMs.count("main") && g_iterMs.count("cairo") && Median(g_iterMs["cairo"]) > 0) {
        const double m = Median(g_iterMs["main"]), p = Median(g_iterMs["cairo"]);
        std::printf("ratio of medians %-44s %.2f ms / %.2f ms = %.2f (%zu rounds side by side, load %.2f)\n",
                    "login to main window paint vs its windows drawn with cairo (aim 50 ms, 2x)", m, p, m / p,
                    g_iterMs["main"].size(), g_loadAtRounds);
        const double k = Median(g_iterMs["skins"]);
        std::printf("ratio of medians %-44s %.2f ms / %.2f ms = %.2f\n",
                    "the same, the partner also reading its skin files", m, p + k, m / (p + k));
        const double a = Median(g_iterMs["cairo again"]);
        if (a > 0)
            std::printf("ratio of medians %-44s %.2f ms / %.2f ms = %.2f (near 1: our round leaves it little)\n",
                        "the partner after our round vs after its own", p, a, p / a);
    }
    PrintRatio(rep, "BM_InitWith500Participants/iterations:10", "BM_Partner_ListBoxOf500Names/iterations:10",
               "Init with 500 participants vs 500 list box names (aim 20 ms)");
    PrintRatio(rep, "BM_MaximiseMainWindow/iterations:30", "BM_Partner_MaximisePlainWindow/iterations:30",
               "maximise of the main window vs a plain window (aim 5 ms)");
    if (g_idlePlain > 0)
        std::printf("ratio %-44s %.3f %% / %.3f %% = %.2f\n", "idle main window CPU vs idle timer window (aim 0.5 %)",
                    g_idleMain, g_idlePlain, g_idleMain / g_idlePlain);
    benchmark::Shutdown();
    return 0;
}
