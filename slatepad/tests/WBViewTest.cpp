// The page view: coordinates, fit zoom and margins, painting of a page
// without picture, the view-data ops it sends and how it applies the ops of
// others (edge cases of every op), the pointer dot and the page position.
#include "WBView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WBProtocol.h"
#include "platform_test.h"

using wbproto::Get16;
using wbproto::Get32;
using wbproto::Put16;
using wbproto::Put32;

namespace {

typedef std::vector<BYTE> Bytes;

struct Sent {
    std::vector<Bytes> ops;
};

void Record(void* user, CWBView*, const BYTE* op, int len)
{
    static_cast<Sent*>(user)->ops.emplace_back(op, op + len);
}

class CHost : public CWnd {
public:
    BOOL Make(int w = 640, int h = 480)
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(BLACK_BRUSH)), "host",
                        WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr);
    }
};

Bytes AddOp(const std::vector<Bytes>& items, DWORD count)
{
    Bytes op(7);
    op[0] = 1;
    Put32(op.data() + 1, count);
    for (const Bytes& it : items)
        op.insert(op.end(), it.begin(), it.end());
    Put16(op.data() + 5, WORD(op.size() - 7));
    return op;
}

// An add item for a rectangle (type 3) with corners a and b.
Bytes RectItem(WORD page, DWORD id, POINT a, POINT b)
{
    CRectObj r(id);
    r.OnLButtonDown(a);
    r.OnLButtonUp(b);
    DWORD n = r.GetData(nullptr, 0);
    Bytes it(9 + n);
    Put16(it.data(), page);
    it[2] = 3;
    Put32(it.data() + 3, id);
    Put16(it.data() + 7, WORD(n));
    r.GetData(it.data() + 9, n);
    return it;
}

class WBViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_MouseMove(1200, 1000);
        ASSERT_TRUE(host.Make());
        ctx.send = Record;
        ctx.sendUser = &sent;
        ctx.zoomNum = 100;
        ctx.tool = WB_TOOL_RECT;
    }
    void TearDown() override
    {
        DropView();
        host.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    void DropView()
    {
        if (view) {
            view->CancelCreate();
            delete view;
            view = nullptr;
        }
    }
    // A fresh view; one made before in the same test goes first.
    void MakeView(SIZE page = {600, 800}, int pages = 1, CRect at = CRect(0, 0, 400, 300))
    {
        DropView();
        view = new CWBView;
        ASSERT_TRUE(view->Create(&ctx, at, &host));
        view->OnInitialUpdate();
        ASSERT_TRUE(view->InitDocPages("board", 77, page, pages, 0));
        PlatformTest_RunUntilIdle();
        sent.ops.clear();
    }
    CPoint Screen(CPoint client)
    {
        view->ClientToScreen(&client);
        return client;
    }
    void Press(CPoint c) { Run([&] { CPoint s = Screen(c); PlatformTest_MouseDown(s.x, s.y); }); }
    void Move(CPoint c) { Run([&] { CPoint s = Screen(c); PlatformTest_MouseMove(s.x, s.y); }); }
    void Release(CPoint c) { Run([&] { CPoint s = Screen(c); PlatformTest_MouseUp(s.x, s.y); }); }
    template <class F> void Run(F f)
    {
        f();
        PlatformTest_RunUntilIdle();
    }
    // Whether the pixels shown now are those of a repaint of the whole view.
    ::testing::AssertionResult ShowsTheWholeRepaint()
    {
        std::vector<uint32_t> shown, whole;
        int w = 0, h = 0;
        if (!PlatformTest_WindowPixels(view->m_hWnd, shown, w, h))
            return ::testing::AssertionFailure() << "no pixels of the view";
        view->Invalidate(FALSE);
        PlatformTest_RunUntilIdle();
        if (!PlatformTest_WindowPixels(view->m_hWnd, whole, w, h))
            return ::testing::AssertionFailure() << "no pixels after the whole repaint";
        if (shown != whole)
            return ::testing::AssertionFailure() << "the pixels shown differ from a whole repaint";
        return ::testing::AssertionSuccess();
    }
    CHost host;
    WB_DRAW_CONTEXT ctx;
    Sent sent;
    CWBView* view = nullptr;
};

TEST_F(WBViewTest, NeedsContextAndParent)
{
    CWBView v;
    EXPECT_FALSE(v.Create(nullptr, CRect(0, 0, 10, 10), &host));
    EXPECT_FALSE(v.Create(&ctx, CRect(0, 0, 10, 10), nullptr));
    EXPECT_EQ(nullptr, v.m_hWnd);
}

TEST_F(WBViewTest, HostilePageSizesRefused)
{
    MakeView();
    const SIZE bad[] = {{0, 800}, {600, 0}, {-1, 5}, {16385, 10}, {10, 100000}};
    for (SIZE s : bad)
        EXPECT_FALSE(view->InitDocPages("x", 1, s, 1, 0)) << s.cx << " x " << s.cy;
    EXPECT_TRUE(view->InitDocPages("x", 1, SIZE{16384, 16384}, 1, 0));
}

TEST_F(WBViewTest, CoordinatesAtZoomAndScroll)
{
    ctx.zoomNum = 50;
    MakeView();
    view->UpdateZoom();
    // 50 %: 600 x 800 pages scroll over 300 x 400.
    EXPECT_EQ(CSize(300, 400), view->GetTotalSize());
    view->ScrollToPosition(CPoint(0, 20));
    EXPECT_EQ(CPoint(50, 30), view->DocToClient(CPoint(100, 100)));
    EXPECT_EQ(CPoint(100, 100), view->ClientToDoc(CPoint(50, 30)));
}

TEST_F(WBViewTest, FitZoomTable)
{
    // A 400 x 300 board; a page taller than the client area brings the
    // vertical bar, which narrows the client area to 385 and fits again.
    struct Case {
        SIZE page;
        int numerator;
        CSize total;
        CPoint margins;
    };
    const Case cases[] = {
        {{600, 800}, 64, {385, 512}, {0, 0}},    // tall page: fitted by its width
        {{800, 200}, 50, {400, 100}, {0, 100}},  // wide, rx < ry: by its width, centred
        {{1000, 900}, 33, {330, 300}, {35, 0}},  // wide, ry < rx: by its height, centred
    };
    ctx.zoomNum = 0;
    MakeView();
    for (const Case& c : cases) {
        ASSERT_TRUE(view->InitDocPages("fit", 1, c.page, 1, 0));
        PlatformTest_RunUntilIdle();
        EXPECT_EQ(c.numerator, view->GetZoomNum()) << c.page.cx << " x " << c.page.cy;
        EXPECT_EQ(100, view->GetZoomDen());
        EXPECT_EQ(c.total, view->GetTotalSize()) << c.page.cx << " x " << c.page.cy;
        EXPECT_EQ(c.margins, view->GetMargins()) << c.page.cx << " x " << c.page.cy;
    }
}

TEST_F(WBViewTest, ZoomWithZeroDenominatorIgnored)
{
    MakeView();
    view->SetZoom(100, 150);
    EXPECT_EQ(150, view->GetZoomNum());
    view->SetZoom(0, 300);
    view->SetZoom(0x10000, 300);  // 0 as a 16-bit value
    EXPECT_EQ(150, view->GetZoomNum());
    EXPECT_EQ(100, view->GetZoomDen());
    EXPECT_EQ(CSize(900, 1200), view->GetTotalSize());
    EXPECT_EQ(CPoint(150, 150), view->DocToClient(CPoint(100, 100)));
}

TEST_F(WBViewTest, WhitePageWithFrameAndGrid)
{
    MakeView({300, 200});
    ctx.showGrid = TRUE;
    view->Invalidate(TRUE);
    PlatformTest_RunUntilIdle();
    HWND h = view->m_hWnd;
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(h, 0, 100));
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(h, 1, 100));
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(h, 299, 100));
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(h, 150, 199));
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 150, 100));
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 2, 30));
    // Grid marks: 10 pixels long every 20 pixels along the top and left edges.
    // (dotted: three on, three off).
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(h, 40, 7));
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 40, 4));
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 40, 12));
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 50, 7));
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(h, 7, 60));
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 7, 70));
    // Outside the page: the library grey.
    EXPECT_NE(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 350, 250));
    ctx.showGrid = FALSE;
    view->Invalidate(TRUE);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 40, 7));
}

TEST_F(WBViewTest, UnreadableBackgroundPaintsNoPicture)
{
    std::string dir = ::testing::TempDir() + "wbview_" + std::to_string(getpid()) + "_";
    std::string bad = dir + "bad.png";
    std::ofstream(bad) << "not a picture";
    std::string good = dir + "plain.png";
    view = new CWBView;
    ASSERT_TRUE(view->Create(&ctx, CRect(0, 0, 400, 300), &host));
    view->OnInitialUpdate();
    // A page list of one readable picture decides the page size.
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 150);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all = {0, 0, 200, 150};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(mem, &all, green);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(green);
    ASSERT_TRUE(PlatformTest_SaveBitmapPng(bmp, good.c_str()));
    DeleteObject(bmp);
    char* paths[] = {const_cast<char*>(good.c_str())};
    ASSERT_TRUE(view->OpenFiles("pic", 5, 1, paths));
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(RGB(0, 160, 0), PlatformTest_ClientPixel(view->m_hWnd, 100, 75));
    EXPECT_NE(nullptr, view->GetCachedBackground());
    // The page's file replaced by something that is no picture.
    std::ifstream in(bad, std::ios::binary);
    std::string junk((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(good, std::ios::binary | std::ios::trunc) << junk;
    view->UpdateZoom();
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(nullptr, view->GetCachedBackground());
    EXPECT_EQ(COLORREF(WB_COLOR_PAGEFRAME), PlatformTest_ClientPixel(view->m_hWnd, 0, 75));
    // "No Picture" in the middle of the client area: some dark text pixels.
    CRect rc;
    view->GetClientRect(&rc);
    int dark = 0;
    for (int y = rc.Height() / 2 - 8; y < rc.Height() / 2 + 8; ++y)
        for (int x = rc.Width() / 2 - 40; x < rc.Width() / 2 + 40; ++x)
            dark += GetRValue(PlatformTest_ClientPixel(view->m_hWnd, x, y)) < 100;
    EXPECT_GT(dark, 20);
}

// ---- ops sent --------------------------------------------------------------

TEST_F(WBViewTest, RectangleGivesAddOpAndCornerPressGivesOneOne)
{
    MakeView();
    Press(CPoint(0, 0));
    Release(CPoint(0, 0));
    ASSERT_EQ(1u, sent.ops.size());
    const Bytes& op = sent.ops[0];
    ASSERT_EQ(38u, op.size());  // a 22-byte blob
    EXPECT_EQ(1, op[0]);
    EXPECT_EQ(1u, Get32(&op[1]));
    EXPECT_EQ(31, Get16(&op[5]));
    EXPECT_EQ(0, Get16(&op[7]));
    EXPECT_EQ(3, op[9]);
    EXPECT_EQ(22, Get16(&op[14]));
    CRectObj got(Get32(&op[10]));
    got.SetData(&op[16], 22);
    ASSERT_GE(got.GetPointCount(), 5u);
    // Pressed at the page's corner: document (1, 1), never 0.
    EXPECT_EQ(1, got.GetPoints()[0].x);
    EXPECT_EQ(1, got.GetPoints()[0].y);
    EXPECT_EQ(1, view->GetPageStore().GetObjectCount());
}

TEST_F(WBViewTest, SendAllObjectsSplitsBeforeSixKilobyteOps)
{
    MakeView({600, 800}, 2);
    view->SendAllObjects();
    EXPECT_TRUE(sent.ops.empty());  // no objects, nothing sent

    view->ProcessViewData(AddOp({RectItem(0, 11, {5, 5}, {50, 50}), RectItem(1, 12, {6, 6}, {60, 60})}, 2).data(),
                          int(AddOp({RectItem(0, 11, {5, 5}, {50, 50}), RectItem(1, 12, {6, 6}, {60, 60})}, 2).size()));
    view->SendAllObjects();
    ASSERT_EQ(1u, sent.ops.size());
    EXPECT_EQ(2u, Get32(&sent.ops[0][1]));
    EXPECT_EQ(7u + 2 * 31, sent.ops[0].size());
    EXPECT_EQ(1, Get16(&sent.ops[0][7 + 31]));  // the second item on page 1

    // A polygon whose item alone reaches 0x6000 bytes: the op before it is
    // closed, even empty.
    CRect cr;
    MakeView({600, 800}, 1);
    CPolyObj* big = new CPolyObj(99);
    DWORD n = 3100;
    Bytes blob(10 + 8 * n);
    Put32(blob.data() + 6, n);
    big->SetData(blob.data(), DWORD(blob.size()));
    view->GetPageStore().AddObject(0, big);
    view->SendAllObjects();
    ASSERT_EQ(2u, sent.ops.size());
    EXPECT_EQ(7u, sent.ops[0].size());
    EXPECT_EQ(0u, Get32(&sent.ops[0][1]));
    EXPECT_EQ(7u + 9 + blob.size(), sent.ops[1].size());
    EXPECT_EQ(1u, Get32(&sent.ops[1][1]));
    // Receivers ignore the empty one.
    size_t before = size_t(view->GetPageStore().GetObjectCount());
    view->ProcessViewData(sent.ops[0].data(), int(sent.ops[0].size()));
    EXPECT_EQ(before, size_t(view->GetPageStore().GetObjectCount()));
}

// ---- ops received ----------------------------------------------------------

TEST_F(WBViewTest, ReceivedOpsEdgeCases)
{
    MakeView();
    CWBPageStore& store = view->GetPageStore();
    // Add: count 2 but room for one item: the first only.
    Bytes one = AddOp({RectItem(0, 21, {10, 10}, {40, 40})}, 2);
    view->ProcessViewData(one.data(), int(one.size()));
    EXPECT_EQ(1, store.GetObjectCount());
    // Add: a length field that disagrees, a page the board lacks, a type out of range.
    Bytes wrongLen = AddOp({RectItem(0, 22, {10, 10}, {40, 40})}, 1);
    Put16(wrongLen.data() + 5, 5);
    Bytes noPage = AddOp({RectItem(3, 23, {10, 10}, {40, 40})}, 1);
    Bytes badType = AddOp({RectItem(0, 24, {10, 10}, {40, 40})}, 1);
    badType[7 + 2] = 14;
    for (const Bytes* b : {&wrongLen, &noPage, &badType})
        view->ProcessViewData(b->data(), int(b->size()));
    EXPECT_EQ(1, store.GetObjectCount());
    // The same id again is added again.
    view->ProcessViewData(one.data(), int(one.size()));
    EXPECT_EQ(2, store.GetObjectCount());

    // Delete: 5 bytes (n = 0) accepted and changes nothing; 4 bytes ignored.
    Bytes del0 = {2, 0, 0, 0, 0};
    view->ProcessViewData(del0.data(), 5);
    view->ProcessViewData(del0.data(), 4);
    EXPECT_EQ(2, store.GetObjectCount());
    Bytes del = {2, 0, 0, 1, 0, 0, 0, 0, 0};
    Put32(del.data() + 5, 21);
    view->ProcessViewData(del.data(), int(del.size()) - 1);  // short: ignored
    EXPECT_EQ(2, store.GetObjectCount());
    view->ProcessViewData(del.data(), int(del.size()));
    EXPECT_EQ(1, store.GetObjectCount());

    // Move: offsets the object found.
    Bytes mv(17);
    mv[0] = 3;
    Put32(mv.data() + 3, 5);
    Put32(mv.data() + 7, DWORD(-3));
    Put16(mv.data() + 11, 1);
    Put32(mv.data() + 13, 21);
    view->ProcessViewData(mv.data(), int(mv.size()));
    CDrawObj* o = store.FindObject(0, 21);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(15, o->GetPoints()[0].x);
    EXPECT_EQ(7, o->GetPoints()[0].y);

    // Drag handle: exactly 17 bytes, 18 ignored.
    Bytes dh(18);
    dh[0] = 4;
    Put32(dh.data() + 3, 21);
    Put16(dh.data() + 7, 4);
    Put32(dh.data() + 9, 10);
    Put32(dh.data() + 13, 10);
    view->ProcessViewData(dh.data(), 18);
    EXPECT_EQ(45, o->GetPoints()[4].x);
    view->ProcessViewData(dh.data(), 17);
    EXPECT_EQ(55, o->GetPoints()[4].x);

    // Unknown op and empty input.
    Bytes unknown = {9, 0, 0};
    view->ProcessViewData(unknown.data(), 3);
    view->ProcessViewData(nullptr, 0);
    EXPECT_EQ(1, store.GetObjectCount());
}

// A received object invalidates the area it covers, no more (it reached to
// the page's origin), and the pixels then painted are those of a repaint of
// the whole view.
TEST_F(WBViewTest, ReceivedObjectRepaintsOnlyItsArea)
{
    MakeView();
    struct {
        POINT a, b;
    } cases[] = {{{200, 150}, {240, 180}}, {{5, 5}, {30, 20}}, {{300, 220}, {380, 290}}, {{120, 260}, {60, 200}}};
    DWORD id = 40;
    for (const auto& c : cases) {
        PlatformTest_RunUntilIdle();
        CRect u;
        ASSERT_FALSE(::GetUpdateRect(view->m_hWnd, &u, FALSE));
        Bytes op = AddOp({RectItem(0, ++id, c.a, c.b)}, 1);
        view->ProcessViewData(op.data(), int(op.size()));
        ASSERT_TRUE(::GetUpdateRect(view->m_hWnd, &u, FALSE)) << id;
        CRect obj(c.a, c.b), client;
        obj.NormalizeRect();
        CRect most = obj;
        view->GetClientRect(&client);
        obj.IntersectRect(&obj, &client);
        most.InflateRect(40, 40);
        CRect both;
        both.IntersectRect(&u, &obj);
        EXPECT_TRUE(both == obj) << id << ": the object is not all in the update area";
        both.IntersectRect(&u, &most);
        EXPECT_TRUE(both == u) << id << ": update area " << u.left << "," << u.top << " " << u.right << "," << u.bottom;
        PlatformTest_RunUntilIdle();
        EXPECT_TRUE(ShowsTheWholeRepaint()) << id;
    }
}

// Received strokes among strokes of wide pens, at several zooms and scroll
// positions: after each, the pixels shown are those of a repaint of the
// whole view (its area holds all its pen reaches, and every neighbour whose
// pen reaches into that area is drawn there).
TEST_F(WBViewTest, ReceivedStrokesAmongWidePensPaintAsTheWholeView)
{
    struct Stroke {
        BYTE type, pen, style;
        std::vector<POINT> pts;
    };
    const Stroke strokes[] = {
        {1, 30, 0, {{100, 100}, {160, 104}}},  {12, 1, 0, {{90, 118}, {120, 121}, {170, 119}}},
        {1, 9, 2, {{150, 60}, {152, 140}}},    {11, 17, 0, {{60, 130}, {110, 128}, {140, 150}}},
        {1, 1, 0, {{40, 141}, {200, 141}}},    {12, 4, 1, {{176, 90}, {178, 92}}},
        {1, 255, 0, {{300, 250}, {301, 250}}}, {1, 2, 0, {{120, 95}, {240, 97}}},
    };
    const struct {
        int zoom;
        CPoint scroll;
    } views[] = {{100, {0, 0}}, {122, {0, 0}}, {50, {0, 0}}, {300, {170, 150}}, {122, {13, 7}}};
    DWORD id = 100;
    for (const auto& v : views) {
        ctx.zoomNum = v.zoom;
        MakeView({800, 600});
        view->UpdateZoom();
        view->ScrollToPosition(v.scroll);
        PlatformTest_RunUntilIdle();
        for (const Stroke& st : strokes) {
            std::unique_ptr<CDrawObj> obj(CreateDrawObjByType(st.type, ++id));
            ASSERT_TRUE(obj);
            obj->SetPenWidth(st.pen);
            obj->SetPenStyle(st.style);
            obj->OnLButtonDown(st.pts.front());
            for (size_t i = 1; i + 1 < st.pts.size(); ++i)
                obj->OnMouseMove(st.pts[i]);
            obj->OnLButtonUp(st.pts.back());
            const DWORD n = obj->GetData(nullptr, 0);
            ASSERT_GT(n, 0u) << id;
            Bytes item(9 + n);
            item[2] = st.type;
            Put32(item.data() + 3, id);
            Put16(item.data() + 7, WORD(n));
            obj->GetData(item.data() + 9, n);
            Bytes op = AddOp({item}, 1);
            view->ProcessViewData(op.data(), int(op.size()));
            PlatformTest_RunUntilIdle();
            ASSERT_TRUE(ShowsTheWholeRepaint()) << "zoom " << v.zoom << " stroke " << id;
        }
    }
}

TEST_F(WBViewTest, PointerDotLandsOnTheSendersPoint)
{
    ctx.zoomNum = 50;
    MakeView({1200, 1600});
    view->UpdateZoom();
    PlatformTest_RunUntilIdle();
    view->ScrollToPosition(CPoint(10, 20));
    ASSERT_EQ(CPoint(10, 20), view->GetScrollPosition());
    Bytes p(19);
    p[0] = 6;
    Put32(p.data() + 3, 640);
    Put32(p.data() + 7, 480);
    Put32(p.data() + 11, 100);
    Put32(p.data() + 15, 100);
    Bytes zeroWidth = p;
    Put32(zeroWidth.data() + 3, 0);
    view->ProcessPointer(zeroWidth.data(), 19);
    view->ProcessPointer(p.data(), 18);
    EXPECT_FALSE(view->GetPointerDot().IsWindowVisible());
    view->ProcessPointer(p.data(), 19);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(view->GetPointerDot().IsWindowVisible());
    CPoint m = view->GetMargins();
    EXPECT_EQ(CPoint(40 + m.x, 30 + m.y), view->GetPointerDot().GetPoint());
    CRect dot;
    view->GetPointerDot().GetWindowRect(&dot);
    view->ScreenToClient(&dot);
    EXPECT_EQ(CRect(34 + m.x, 24 + m.y, 46 + m.x, 36 + m.y), dot);
    // Hostile positions stay bounded.
    Put32(p.data() + 11, 0x7FFFFFFF);
    Put32(p.data() + 15, 0x80000000);
    view->ProcessPointer(p.data(), 19);
    // Pointer mode change hides the dot.
    view->SetPointerMode(FALSE);
    EXPECT_FALSE(view->GetPointerDot().IsWindowVisible());
}

TEST_F(WBViewTest, MovePageAppliesPositions)
{
    MakeView({2000, 2000});
    int lo, hi;
    view->GetScrollRange(SB_VERT, &lo, &hi);
    ASSERT_GT(hi - lo, 0);
    Bytes mp(11);
    mp[0] = 5;
    Put16(mp.data() + 3, 50);
    Put16(mp.data() + 5, 100);
    Put16(mp.data() + 7, 1);
    Put16(mp.data() + 9, 0);  // only the position: the end of the own range
    view->ProcessViewData(mp.data(), 11);
    CRect rc;
    view->GetClientRect(&rc);
    EXPECT_EQ((hi - lo) / 2, view->GetScrollPosition().x);
    EXPECT_EQ(2000 - rc.Height(), view->GetScrollPosition().y);  // clamped to the last page
    // Range 0 and position 0: back to the left edge.
    Bytes home(11);
    home[0] = 5;
    view->ProcessViewData(home.data(), 11);
    EXPECT_EQ(CPoint(0, 0), view->GetScrollPosition());
    // Too short: logged and ignored.
    Put16(mp.data() + 9, 100);
    view->ProcessViewData(mp.data(), 10);
    EXPECT_EQ(CPoint(0, 0), view->GetScrollPosition());
}

TEST_F(WBViewTest, PagePositionSentAfterScrollAndAtTop)
{
    PlatformTest_UseManualClock();
    MakeView({2000, 2000});
    view->OnScrollBy(CSize(0, 120));
    PlatformTest_AdvanceAndRun(999);
    EXPECT_TRUE(sent.ops.empty());
    view->OnScrollBy(CSize(0, 0));  // restarts the second
    PlatformTest_AdvanceAndRun(999);
    EXPECT_TRUE(sent.ops.empty());
    PlatformTest_AdvanceAndRun(1);
    ASSERT_EQ(1u, sent.ops.size());
    const Bytes& op = sent.ops[0];
    ASSERT_EQ(11u, op.size());
    EXPECT_EQ(5, op[0]);
    EXPECT_EQ(120, Get16(&op[7]));
    int lo, hi;
    view->GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(hi - lo, Get16(&op[9]));
    view->ScrollToTop();
    ASSERT_EQ(2u, sent.ops.size());
    EXPECT_EQ(0, Get16(&sent.ops[1][7]));
    PlatformTest_UseRealClock();
}

TEST_F(WBViewTest, PointerTimerSendsOnlyWhenTheMouseMoved)
{
    PlatformTest_UseManualClock();
    ctx.pointerMode = TRUE;
    MakeView();
    Move(CPoint(100, 80));
    sent.ops.clear();
    PlatformTest_AdvanceAndRun(200);
    ASSERT_EQ(1u, sent.ops.size());
    EXPECT_EQ(6, sent.ops[0][0]);
    EXPECT_EQ(100, int(Get32(&sent.ops[0][11])));
    PlatformTest_AdvanceAndRun(200);
    PlatformTest_AdvanceAndRun(200);
    EXPECT_EQ(1u, sent.ops.size());  // the mouse stood still
    PlatformTest_UseRealClock();
}

}  // namespace
