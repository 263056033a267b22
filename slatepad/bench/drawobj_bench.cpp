// A board of 10,000 objects in a busy mix: loading it from a warm file,
// drawing it at 100 %, 50 % and 200 % into a 1,600 x 1,200 memory DC, saving
// it, and a click's hit test through all objects. Partners: reading the same
// file with read() and filling the DC with PatBlt (the floor for any drawing).
#include "PageStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

}  // namespace

BENCHMARK_MAIN();
