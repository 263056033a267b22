// Drawing objects without pixels: blobs both ways, the size rules of
// SetData, object records, creation by the mouse, handles, bounds and the
// segment and rectangle tests.
#include "DrawObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void P32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes Outlined(uint32_t c, uint8_t style, uint8_t width, int x0, int y0, int x1, int y1)
{
    Bytes b;
    P32(b, c);
    b.push_back(style);
    b.push_back(width);
    for (int v : {x0, y0, x1, y1})
        P32(b, uint32_t(v));
    return b;
}

Bytes Filled(uint32_t c, uint8_t fill, int l, int t, int r, int bt)
{
    Bytes b;
    P32(b, c);
    b.push_back(fill);
    for (int v : {l, t, r, bt})
        P32(b, uint32_t(v));
    return b;
}

Bytes Points(uint32_t c, uint8_t style, uint8_t width, std::vector<POINT> pts)
{
    Bytes b;
    P32(b, c);
    b.push_back(style);
    b.push_back(width);
    P32(b, uint32_t(pts.size()));
    for (POINT p : pts) {
        P32(b, uint32_t(p.x));
        P32(b, uint32_t(p.y));
    }
    return b;
}

Bytes Text(uint32_t c, const std::string& face, int height, RECT r, const std::string& text)
{
    Bytes b;
    P32(b, c);
    P32(b, uint32_t(height));
    for (int i = 0; i < 4; ++i)
        P32(b, i == 3 ? 400 : 0);  // width, escapement, orientation, weight 400
    for (int i = 0; i < 8; ++i)
        b.push_back(i == 3 ? 1 : 0);  // charset 1
    std::string f = face;
    f.resize(32, '\0');
    b.insert(b.end(), f.begin(), f.end());
    b.push_back(uint8_t(text.size()));
    b.push_back(uint8_t(text.size() >> 8));
    for (int v : {int(r.left), int(r.top), int(r.right), int(r.bottom)})
        P32(b, uint32_t(v));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes GetBlob(CDrawObj& o)
{
    Bytes b(o.GetData(nullptr, 0));
    DWORD n = o.GetData(b.data(), DWORD(b.size()));
    b.resize(n);
    return b;
}

TEST(DrawObjBlob, EveryTypeRoundTripsByteExact)
{
    Bytes text = Text(0xFF, "VelmoraTestFixed", -20, RECT{10, 20, 110, 64}, "hi\r\nyou");
    Bytes icon;
    P32(icon, 1137);
    P32(icon, 40);
    P32(icon, uint32_t(-7));
    struct Case {
        DWORD type;
        Bytes blob;
        DWORD points;
    } cases[] = {
        {1, Outlined(0x00112233, 1, 3, 10, 20, 30, -40), 2},
        {2, Outlined(0x00445566, 0, 2, -5, 5, 100, 5), 2},
        {3, Outlined(0x0000FF00, 2, 1, 10, 10, 50, 60), 8},
        {5, Outlined(0x0000FF00, 4, 5, 0, 0, 10, 20), 8},
        {7, Outlined(0x00FF0000, 3, 1, 1, 2, 3, 4), 8},
        {4, Filled(0x00AA00AA, 3, 10, 10, 20, 20), 8},
        {6, Filled(0x00AA00AA, 0, 10, 10, 20, 20), 8},
        {8, Filled(0x00AA00AA, 6, -10, -10, 20, 20), 8},
        {9, Points(0x0101, 0, 2, {{0, 0}, {10, 0}, {5, 9}}), 3},
        {11, Points(0x0202, 1, 1, {{0, 0}, {10, 10}}), 2},
        {12, Points(0x0303, 0, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}), 4},
        {10, text, 8},
        {13, icon, 8},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDrawObj> o(CreateDrawObjByType(c.type, 77));
        ASSERT_TRUE(o) << c.type;
        EXPECT_EQ(o->GetType(), c.type);
        o->SetData(c.blob.data(), DWORD(c.blob.size()));
        EXPECT_EQ(o->GetPointCount(), c.points) << "type " << c.type;
        EXPECT_EQ(GetBlob(*o), c.blob) << "type " << c.type;
    }
    EXPECT_EQ(CreateDrawObjByType(0, 1), nullptr);
    EXPECT_EQ(CreateDrawObjByType(14, 1), nullptr);
}

TEST(DrawObjBlob, SetDataSizeRules)
{
    auto points = [](DWORD type, const Bytes& b) {
        std::unique_ptr<CDrawObj> o(CreateDrawObjByType(type, 1));
        o->SetData(b.data(), DWORD(b.size()));
        return o->GetPointCount();
    };
    Bytes line = Outlined(1, 0, 1, 0, 0, 5, 5);
    Bytes line21(line.begin(), line.end() - 1), line23 = line;
    line23.push_back(0);
    EXPECT_EQ(points(1, line), 2u);
    EXPECT_EQ(points(1, line21), 0u);
    EXPECT_EQ(points(1, line23), 0u);
    EXPECT_EQ(points(3, line), 8u);
    EXPECT_EQ(points(4, line), 0u);  // filled types need exactly 21
    EXPECT_EQ(points(4, Filled(1, 0, 0, 0, 5, 5)), 8u);
    Bytes twelve(12, 0);
    EXPECT_EQ(points(13, twelve), 8u);
    EXPECT_EQ(points(13, Bytes(11, 0)), 0u);

    Bytes poly = Points(7, 1, 2, {{1, 1}, {2, 2}});
    EXPECT_EQ(points(9, poly), 2u);
    Bytes polyLong = poly;
    polyLong.push_back(0);
    std::unique_ptr<CDrawObj> o(CreateDrawObjByType(11, 1));
    o->SetData(polyLong.data(), DWORD(polyLong.size()));
    EXPECT_EQ(o->GetPointCount(), 0u);  // 10 + 8n not exact: no points
    EXPECT_EQ(o->GetColor(), 7u);       // but colour, style and width
    EXPECT_EQ(o->GetPenWidth(), 2);
    EXPECT_EQ(points(12, Bytes(9, 0)), 0u);
    // n = 0x20000000 in a 10-byte blob: 10 + 8n wraps in 32 bits, not in 64.
    Bytes huge = Points(1, 0, 1, {});
    huge[6] = 0, huge[7] = 0, huge[8] = 0, huge[9] = 0x20;
    EXPECT_EQ(points(12, huge), 0u);
}

TEST(DrawObjBlob, TextsOfEveryLengthAreKept)
{
    for (size_t len : {size_t(0), size_t(177), size_t(178), size_t(918)}) {
        std::string t(len, 'x');
        Bytes b = Text(0, "Arial", -12, RECT{0, 0, 100, 30}, t);
        CTextObj o(1);
        o.SetData(b.data(), DWORD(b.size()));
        EXPECT_EQ(std::string(o.GetText()), t) << "blob of " << b.size();
        EXPECT_EQ(o.GetPointCount(), 8u);
    }
    // A blob that is not exactly 82 + length keeps font and box, no text.
    Bytes b = Text(0, "Arial", -12, RECT{0, 0, 100, 30}, "abc");
    b.push_back('!');
    CTextObj o(1);
    o.SetData(b.data(), DWORD(b.size()));
    EXPECT_STREQ(o.GetText(), "");
    EXPECT_EQ(o.GetPointCount(), 8u);
    // A face name without its terminator is cut at 31 bytes.
    Bytes face = Text(0, std::string(32, 'F'), -12, RECT{0, 0, 10, 10}, "");
    o.SetData(face.data(), DWORD(face.size()));
    LOGFONT lf;
    o.GetFont(&lf);
    EXPECT_EQ(strlen(lf.lfFaceName), 31u);
    EXPECT_EQ(CTextObj(1).GetLineCount(), 1);
    o.SetText("a\rb\rc\r");
    EXPECT_EQ(o.GetLineCount(), 3);
}

TEST(DrawObjRecord, RecordWithAndWithoutPoints)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        CRectObj empty(5);
        empty.Serialize(ar);
        CLineObj line(6);
        Bytes b = Outlined(9, 0, 1, 1, 2, 3, 4);
        line.SetData(b.data(), DWORD(b.size()));
        line.Serialize(ar);
        ar.Close();
    }
    ULONGLONG len = mem.GetLength();
    std::vector<BYTE> bytes(len);
    mem.SeekToBegin();
    mem.Read(bytes.data(), UINT(len));
    Bytes want = {3, 5, 0, 0, 0, 0, 0, 0, 0, 1, 6, 0, 0, 0, 22, 0, 0, 0};
    Bytes blob = Outlined(9, 0, 1, 1, 2, 3, 4);
    want.insert(want.end(), blob.begin(), blob.end());
    EXPECT_EQ(bytes, want);
    mem.SeekToBegin();
    CArchive in(&mem, CArchive::load);
    CRectObj r;
    r.Serialize(in);
    EXPECT_EQ(r.GetId(), 5u);
    EXPECT_EQ(r.GetPointCount(), 0u);
    CLineObj l;
    l.Serialize(in);
    EXPECT_EQ(l.GetPointCount(), 2u);
    EXPECT_EQ(l.GetPoints()[1].y, 4);
}

// ---- creation by the mouse ------------------------------------------------

struct Step {
    char call;  // D down, M move, U up, R right down, r right up
    int x, y;
    int result;
};

void RunSteps(CDrawObj& o, const std::vector<Step>& steps, const char* what)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        POINT p{steps[i].x, steps[i].y};
        int r = 0;
        switch (steps[i].call) {
        case 'D':
            r = o.OnLButtonDown(p);
            break;
        case 'M':
            r = o.OnMouseMove(p);
            break;
        case 'U':
            r = o.OnLButtonUp(p);
            break;
        case 'R':
            r = o.OnRButtonDown(p);
            break;
        case 'r':
            r = o.OnRButtonUp(p);
            break;
        }
        EXPECT_EQ(r, steps[i].result) << what << " step " << i;
    }
}

TEST(DrawObjCreate, CreationSequences)
{
    {
        CRectObj o(1);  // dragged up and left
        RunSteps(o, {{'M', 0, 0, -1}, {'D', 50, 50, 0}, {'M', 20, 30, 0}, {'U', 10, 10, 1}, {'R', 0, 0, -1}}, "rect");
        ASSERT_EQ(o.GetPointCount(), 8u);
        EXPECT_EQ(o.GetPoints()[0].x, 10);
        EXPECT_EQ(o.GetPoints()[0].y, 10);
        EXPECT_EQ(o.GetPoints()[4].x, 50);
        EXPECT_EQ(o.GetPoints()[2].x, 50);
        EXPECT_EQ(o.GetPoints()[1].x, 30);  // middle of the top edge
        EXPECT_FALSE(o.IsCreating());
    }
    {
        CArrowObj o(1);
        RunSteps(o, {{'D', 1, 1, 0}, {'M', 5, 5, 0}, {'U', 9, 8, 1}, {'R', 0, 0, -1}}, "arrow");
        EXPECT_EQ(o.GetPoints()[1].x, 9);
    }
    {
        CPolyObj o(1);  // dropped after one click
        RunSteps(o, {{'D', 0, 0, 0}, {'M', 5, 5, 0}, {'R', 5, 5, -1}}, "poly one click");
    }
    {
        CPolyObj o(1);  // kept after two clicks
        RunSteps(o,
                 {{'D', 0, 0, 0}, {'M', 9, 9, 0}, {'D', 10, 0, 0}, {'U', 10, 0, 0}, {'R', 10, 0, 1}, {'r', 0, 0, -1}},
                 "poly two clicks");
        EXPECT_EQ(o.GetPointCount(), 2u);
        EXPECT_EQ(o.GetPoints()[1].x, 10);
    }
    {
        CPenObj o(1);  // 25 clicks grow the array past its first 10 points
        o.OnLButtonDown(POINT{0, 0});
        for (int i = 1; i < 25; ++i)
            EXPECT_EQ(o.OnLButtonDown(POINT{i, i}), 0);
        EXPECT_EQ(o.GetPointCount(), 26u);
        EXPECT_EQ(o.OnRButtonDown(POINT{0, 0}), 1);
        EXPECT_EQ(o.GetPointCount(), 25u);
        EXPECT_EQ(o.GetPoints()[24].x, 24);
    }
    {
        CTextObj o(1);
        RunSteps(o, {{'D', 0, 0, 1}, {'M', 0, 0, 0}, {'U', 0, 0, 0}, {'R', 0, 0, 1}, {'r', 0, 0, 0}}, "text");
        CIconObj i(2);
        i.SetIcon(1137, POINT{3, 4});
        RunSteps(i, {{'D', 0, 0, 1}, {'M', 0, 0, 1}, {'U', 0, 0, 1}, {'R', 0, 0, -1}, {'r', 0, 0, -1}}, "icon");
        EXPECT_EQ(i.GetPoints()[4].x, 35);
    }
}

int g_boxes = 0;
CPencilObj* g_reenter = nullptr;
HHOOK g_boxHook = nullptr;
std::string g_boxCaption, g_boxTexts;
// Counts the message boxes shown, keeps their caption and texts, and
// answers each with OK.
LRESULT CALLBACK CountingBox(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_ACTIVATE) {
        HWND box = HWND(wp);
        char text[128];
        GetWindowText(box, text, sizeof text);
        g_boxCaption = text;
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            GetWindowText(c, text, sizeof text);
            g_boxTexts += std::string(text) + "|";
        }
        ++g_boxes;
        // A move that arrives while the box is open ends the stroke too.
        if (g_reenter) {
            EXPECT_EQ(g_reenter->OnMouseMove(POINT{-1000, -1000}), 1);
        }
        PostMessage(box, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(g_boxHook, code, wp, lp);
}

TEST(DrawObjCreate, PencilSpacingAndLength)
{
    CPencilObj o(1);
    EXPECT_EQ(o.OnMouseMove(POINT{1, 1}), 0);  // not creating
    EXPECT_EQ(o.OnLButtonDown(POINT{0, 0}), 0);
    EXPECT_EQ(o.OnMouseMove(POINT{3, 2}), 0);  // |dx| + |dy| = 5: ignored
    EXPECT_EQ(o.GetPointCount(), 1u);
    EXPECT_EQ(o.OnMouseMove(POINT{3, 3}), 0);  // 6: added
    EXPECT_EQ(o.GetPointCount(), 2u);
    for (int i = 2; i < 451; ++i)
        ASSERT_EQ(o.OnMouseMove(POINT{3 + 10 * i, 3}), 0);
    EXPECT_EQ(o.GetPointCount(), 451u);
    g_boxes = 0;
    g_reenter = &o;
    g_boxHook = SetWindowsHookEx(WH_CBT, CountingBox, nullptr, GetCurrentThreadId());
    EXPECT_EQ(o.OnMouseMove(POINT{0, 900}), 1);
    UnhookWindowsHookEx(g_boxHook);
    g_reenter = nullptr;
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_boxCaption, "System Tip");
    EXPECT_NE(g_boxTexts.find("You are draw too long|"), std::string::npos) << g_boxTexts;
    EXPECT_EQ(o.OnLButtonUp(POINT{7, 7}), 1);
    EXPECT_EQ(o.GetPointCount(), 451u);
    EXPECT_EQ(o.GetPoints()[450].x, 7);
}

// ---- handles, bounds, hit tests -------------------------------------------

TEST(DrawObjGeometry, MoveHandleTable)
{
    struct Case {
        int handle, dx, dy;
        RECT expect;  // points 0 and 4 as (x0, y0, x4, y4)
    } cases[] = {
        {0, 5, 5, {15, 15, 50, 50}}, {1, 0, -5, {10, 5, 50, 50}},   {2, 5, -5, {10, 5, 55, 50}},
        {3, 7, 0, {10, 10, 57, 50}}, {4, -1, -1, {10, 10, 49, 49}}, {5, 0, 9, {10, 10, 50, 59}},
        {6, -3, 4, {7, 10, 50, 54}}, {7, -2, 0, {8, 10, 50, 50}},   {0, 100, 0, {110, 10, 50, 50}},  // crossed
        {8, 5, 5, {10, 10, 50, 50}}, {-1, 5, 5, {10, 10, 50, 50}},
    };
    for (const Case& c : cases) {
        CRectObj o(1);
        o.SetPosition(RECT{10, 10, 50, 50});
        o.MoveHandle(c.handle, c.dx, c.dy);
        const POINT* p = o.GetPoints();
        EXPECT_EQ((RECT{p[0].x, p[0].y, p[4].x, p[4].y}).left, c.expect.left) << c.handle;
        EXPECT_EQ(p[0].y, c.expect.top) << c.handle;
        EXPECT_EQ(p[4].x, c.expect.right) << c.handle;
        EXPECT_EQ(p[4].y, c.expect.bottom) << c.handle;
        EXPECT_EQ(p[1].x, p[0].x + (p[4].x - p[0].x) / 2) << c.handle;  // rebuilt
    }
    CTextObj t(1);
    t.SetPosition(RECT{0, 0, 100, 40});
    t.MoveHandle(5, 0, 20);
    LOGFONT lf;
    t.GetFont(&lf);
    EXPECT_EQ(lf.lfHeight, 60);
    CLineObj line(1);
    Bytes b = Outlined(0, 0, 1, 0, 0, 10, 10);
    line.SetData(b.data(), DWORD(b.size()));
    line.MoveHandle(1, 5, -5);
    EXPECT_EQ(line.GetPoints()[1].x, 15);
    EXPECT_EQ(line.GetPoints()[1].y, 5);
    CIconObj icon(1);
    icon.SetIcon(1, POINT{0, 0});
    icon.MoveHandle(4, 50, 50);
    EXPECT_EQ(icon.GetPoints()[4].x, 32);
}

TEST(DrawObjGeometry, HandleSquaresCursorsAndBounds)
{
    CRectObj r(1);
    r.SetPosition(RECT{10, 10, 50, 50});
    struct {
        POINT p;
        int handle;
    } hits[] = {{{5, 5}, 0},   {{14, 14}, 0}, {{15, 10}, -1}, {{25, 10}, 1}, {{35, 10}, -1},
                {{4, 10}, -1}, {{10, 25}, 7}, {{30, 30}, -1}, {{54, 54}, 4}, {{55, 55}, -1}};
    for (auto& h : hits)
        EXPECT_EQ(r.HitTestHandle(h.p), h.handle) << h.p.x << "," << h.p.y;
    CIconObj icon(1);
    icon.SetIcon(1, POINT{10, 10});
    EXPECT_EQ(icon.HitTestHandle(POINT{10, 10}), -1);

    int kinds[8] = {4, 2, 5, 3, 4, 2, 5, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.GetHandleCursor(i), kinds[i]) << i;
    EXPECT_EQ(r.GetHandleCursor(8), 0);
    r.MoveHandle(0, 100, 0);  // crossed: (x0 - x4)(y0 - y4) < 0
    EXPECT_EQ(r.GetHandleCursor(0), 5);
    EXPECT_EQ(r.GetHandleCursor(2), 4);
    EXPECT_EQ(icon.GetHandleCursor(0), 0);
    CPolyObj poly(1);
    Bytes pb = Points(0, 0, 1, {{0, 0}, {10, 0}, {5, 10}});
    poly.SetData(pb.data(), DWORD(pb.size()));
    EXPECT_EQ(poly.GetHandleCursor(2), 4);

    CRectObj s(1);
    s.SetPosition(RECT{10, 10, 50, 50});
    RECT b;
    s.GetBoundRect(&b);
    EXPECT_TRUE(EqualRect(&b, &(const RECT&)RECT{9, 9, 51, 51}));
    RECT dirty = s.UpdateBoundRect(nullptr);
    EXPECT_TRUE(EqualRect(&dirty, &(const RECT&)RECT{-10, -10, 51, 51}));
    s.Offset(100, 0);
    dirty = s.UpdateBoundRect(nullptr);
    EXPECT_TRUE(EqualRect(&dirty, &(const RECT&)RECT{-1, -1, 151, 61}));
    poly.GetBoundRect(&b);
    EXPECT_TRUE(EqualRect(&b, &(const RECT&)RECT{-1, -1, 11, 11}));
    CRectObj none(1);
    none.GetBoundRect(&b);
    EXPECT_TRUE(IsRectEmpty(&b));
    EXPECT_FALSE(none.HitTest(POINT{0, 0}));
}

// Point lists keep their bounds between paints: asked before and after each
// change, the bounds must be those of the points as they are now.
TEST(DrawObjGeometry, PointListBoundsFollowEveryChange)
{
    auto truth = [](CDrawObj& o) {
        const POINT* p = o.GetPoints();
        RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
        for (DWORD i = 1; i < o.GetPointCount(); ++i) {
            r.left = std::min(r.left, p[i].x), r.right = std::max(r.right, p[i].x);
            r.top = std::min(r.top, p[i].y), r.bottom = std::max(r.bottom, p[i].y);
        }
        InflateRect(&r, 1, 1);
        return r;
    };
    struct Case {
        const char* what;
        std::function<void(CPointListObj&)> change;
    } cases[] = {
        {"offset", [](CPointListObj& o) { o.Offset(30, -7); }},
        {"middle handle", [](CPointListObj& o) { o.MoveHandle(1, 0, 90); }},
        {"new data", [](CPointListObj& o) {
             Bytes b = Points(0, 0, 1, {{-5, 2}, {8, 8}});
             o.SetData(b.data(), DWORD(b.size()));
         }},
        {"right click drops the rubber band", [](CPointListObj& o) {
             o.OnLButtonDown(POINT{200, 200});
             o.OnMouseMove(POINT{300, 250});
             o.OnRButtonDown(POINT{300, 250});
         }},
    };
    for (const Case& c : cases) {
        CPolyObj o(1);
        Bytes b = Points(0, 0, 1, {{0, 0}, {10, 0}, {5, 10}});
        o.SetData(b.data(), DWORD(b.size()));
        RECT r;
        o.GetBoundRect(&r);  // kept from here on
        c.change(o);
        o.GetBoundRect(&r);
        RECT want = truth(o);
        EXPECT_TRUE(EqualRect(&r, &want)) << c.what << ": " << r.left << "," << r.top << "," << r.right << ","
                                          << r.bottom;
    }
    // A pencil stroke asked while it is being drawn, and after.
    CPencilObj pencil(1);
    pencil.OnLButtonDown(POINT{0, 0});
    RECT r;
    for (int i = 1; i <= 5; ++i) {
        pencil.OnMouseMove(POINT{20 * i, 7 * i});
        pencil.GetBoundRect(&r);
        RECT want = truth(pencil);
        EXPECT_TRUE(EqualRect(&r, &want)) << "pencil point " << i;
    }
    pencil.OnLButtonUp(POINT{-40, 300});
    pencil.GetBoundRect(&r);
    RECT want = truth(pencil);
    EXPECT_TRUE(EqualRect(&r, &want)) << "pencil up";
}

TEST(DrawObjGeometry, SegmentAndRectangleTests)
{
    struct {
        RECT r;
        POINT a, b;
        int w;
        BOOL hit;
        const char* what;
    } seg[] = {
        {{0, 0, 100, 100}, {10, 10}, {20, 20}, 1, TRUE, "contained"},
        {{200, 200, 210, 210}, {10, 10}, {20, 20}, 1, FALSE, "boxes apart"},
        {{0, 9, 100, 11}, {10, 10}, {50, 10}, 1, TRUE, "horizontal through"},
        {{30, 0, 40, 5}, {0, 0}, {100, 50}, 1, FALSE, "box overlap, line passes below"},
        {{19, 9, 22, 12}, {0, 0}, {100, 50}, 1, TRUE, "shallow line crosses"},
        {{9, 19, 12, 22}, {0, 0}, {50, 100}, 1, TRUE, "steep line crosses"},
        {{45, 0, 55, 12}, {0, 0}, {100, 50}, 1, FALSE, "steep r, shallow line misses"},
        {{45, 0, 55, 12}, {0, 0}, {100, 50}, 30, TRUE, "wide pen reaches"},
    };
    for (auto& s : seg)
        EXPECT_EQ(SegmentTouchesRect(s.r, s.a, s.b, s.w), s.hit) << s.what;

    CLineObj line(1);
    Bytes b = Outlined(0, 0, 1, 0, 0, 100, 50);
    line.SetData(b.data(), DWORD(b.size()));
    EXPECT_TRUE(line.HitTest(POINT{50, 25}));
    EXPECT_FALSE(line.HitTest(POINT{50, 35}));
    EXPECT_FALSE(CLineObj(1).Intersects(RECT{0, 0, 10, 10}));

    CPolyObj tri(1);  // a triangle: the rectangle test uses its area
    Bytes pb = Points(0, 0, 1, {{0, 0}, {100, 0}, {0, 100}});
    tri.SetData(pb.data(), DWORD(pb.size()));
    EXPECT_TRUE(tri.Intersects(RECT{10, 10, 20, 20}));
    EXPECT_FALSE(tri.Intersects(RECT{80, 80, 90, 90}));   // in the box, outside the triangle
    EXPECT_TRUE(tri.Intersects(RECT{-5, -5, 200, 200}));  // contains it
    EXPECT_TRUE(tri.HitTest(POINT{80, 80}));              // a click uses the box
    CRectfillObj fill(1);
    fill.SetPosition(RECT{0, 0, 10, 10});
    EXPECT_TRUE(fill.Intersects(RECT{10, 10, 20, 20}));  // grown bounds touch
    EXPECT_FALSE(fill.Intersects(RECT{12, 12, 20, 20}));
}

}  // namespace
