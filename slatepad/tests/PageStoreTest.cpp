// The page store and the whiteboard document file: a hand-laid fixture both
// ways, the count and class-tag escapes, backgrounds, owned files, picture
// sizes, and hostile files.
#include "PageStore.h"

#include "gdiimage.h"
#include "platform_internal.h"
#include "platform_test.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

void U16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void U32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Str(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}
void NewClass(Bytes& b, const std::string& name, uint16_t schema = 0)
{
    U16(b, 0xFFFF);
    U16(b, schema);
    U16(b, uint16_t(name.size()));
    Str(b, name);
}
Bytes LineBlob(int x0, int y0, int x1, int y1)
{
    Bytes b;
    U32(b, 0x000000FF);
    b.push_back(0);
    b.push_back(2);
    for (int v : {x0, y0, x1, y1})
        U32(b, uint32_t(v));
    return b;
}
void Record(Bytes& b, uint8_t type, uint32_t id, const Bytes& blob)
{
    b.push_back(type);
    U32(b, id);
    U32(b, uint32_t(blob.size()));
    b.insert(b.end(), blob.begin(), blob.end());
}

// The store hands out Windows paths ("C:\\...\\temp\\..."): the file's path here.
std::string Local(std::string p)
{
    if (p.size() >= 2 && p[1] == ':')
        p.erase(0, 2);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(Local(path), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const Bytes& b)
{
    std::ofstream(Local(path), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A 24-bit BMP of w x h.
Bytes Bmp(int w, int h)
{
    int stride = (w * 3 + 3) & ~3;
    Bytes b;
    Str(b, "BM");
    U32(b, uint32_t(54 + stride * h));
    U32(b, 0);
    U32(b, 54);
    U32(b, 40);
    U32(b, uint32_t(w));
    U32(b, uint32_t(h));
    U16(b, 1);
    U16(b, 24);
    for (int i = 0; i < 6; ++i)
        U32(b, 0);
    b.resize(b.size() + size_t(stride * h), 0x80);
    return b;
}

// Every test runs in its own program folder, with its temporary folder.
class PageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::path(::testing::TempDir()) /
            ("gwb_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(getpid()));  // copies of this suite may run side by side
        fs::remove_all(m_home);
        fs::create_directories(Temp());
        setenv("VELMORA_HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VELMORA_HOME");
        fs::remove_all(m_home);
    }
    std::string P(const std::string& name) const { return (m_home / name).string(); }
    // This process's temporary folder.
    fs::path Temp() const { return m_home / "temp" / std::to_string(getpid()); }
    std::string T(const std::string& name) const { return (Temp() / name).string(); }
    std::vector<fs::path> TempFiles() const
    {
        std::vector<fs::path> v;
        for (auto& e : fs::directory_iterator(Temp()))
            v.push_back(e.path());
        return v;
    }
    fs::path m_home;
};

// Three pages: page 0 a line and a rectangle over a BMP background; page 1
// a second line (short class tag) and no background; page 2 empty with a
// 3-byte background that is still extracted.
Bytes Fixture(const Bytes& bmp)
{
    Bytes b;
    Str(b, "WBDOC");
    U32(b, 3);
    U16(b, 2);
    NewClass(b, "CLineObj");                     // index 1
    Record(b, 1, 0x11, LineBlob(1, 2, 30, 40));  // object 2
    NewClass(b, "CRectObj");                     // index 3
    Record(b, 3, 0x12, LineBlob(5, 5, 25, 15));  // object 4
    U16(b, 1);
    U16(b, 0x8001);                             // CLineObj again
    Record(b, 1, 0x13, LineBlob(-7, 0, 0, 7));  // object 5
    U16(b, 0);
    U32(b, uint32_t(bmp.size()));
    b.insert(b.end(), bmp.begin(), bmp.end());
    U32(b, 0);
    U32(b, 3);
    Str(b, "xyz");
    return b;
}

CDrawObj* MakeFromBlob(DWORD type, DWORD id, const Bytes& blob)
{
    CDrawObj* o = CreateDrawObjByType(type, id);
    o->SetData(blob.data(), DWORD(blob.size()));
    return o;
}

TEST_F(PageStoreTest, HandLaidFileEqualsASaveAndLoadsBack)
{
    Bytes bmp = Bmp(30, 20);
    WriteAll(P("bg0.bmp"), bmp);
    WriteAll(P("bg2.bin"), Bytes{'x', 'y', 'z'});
    std::string p0 = P("bg0.bmp"), p2 = P("bg2.bin");
    char* paths[3] = {p0.data(), nullptr, p2.data()};
    CWBPageStore store;
    ASSERT_TRUE(store.OpenFiles(3, paths));
    EXPECT_TRUE(store.OwnsBackgrounds());  // several paths: the flag keeps its value
    SIZE sz;
    store.GetPageSize(&sz);
    EXPECT_EQ(sz.cx, 30);
    EXPECT_EQ(sz.cy, 20);
    store.AddObject(0, MakeFromBlob(1, 0x11, LineBlob(1, 2, 30, 40)));
    store.AddObject(0, MakeFromBlob(3, 0x12, LineBlob(5, 5, 25, 15)));
    store.AddObject(1, MakeFromBlob(1, 0x13, LineBlob(-7, 0, 0, 7)));
    CDrawObj* stray = MakeFromBlob(1, 0x99, LineBlob(0, 0, 1, 1));
    store.AddObject(3, stray);  // out of range: not taken
    store.AddObject(-1, stray);
    delete stray;
    ASSERT_TRUE(store.SaveToFile(P("doc.gwb").c_str()));
    Bytes want = Fixture(bmp);
    EXPECT_EQ(ReadAll(P("doc.gwb")), want);
    EXPECT_EQ(store.GetObjectCount(), 3);
    EXPECT_EQ(store.GetDataSize(), 66);

    WriteAll(P("fixture.gwb"), want);
    CWBPageStore back;
    std::string f = P("fixture.gwb");
    char* one[1] = {f.data()};
    ASSERT_TRUE(back.OpenFiles(1, one));
    ASSERT_EQ(back.GetPageCount(), 3);
    EXPECT_EQ(back.GetObjectCount(), 3);
    CDrawObj* rect = back.FindObject(0, 0x12);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetType(), 3u);
    EXPECT_EQ(rect->GetPoints()[4].x, 25);
    ASSERT_NE(back.FindObject(1, 0x13), nullptr);
    EXPECT_EQ(back.FindObject(0, 0x13), nullptr);
    char* bg[3] = {};
    back.GetBackgroundPaths(bg, 3);
    EXPECT_EQ(back.GetBackgroundCount(), 2);
    EXPECT_STREQ(bg[1], "");
    EXPECT_EQ(ReadAll(bg[0]), bmp);
    EXPECT_EQ(ReadAll(bg[2]), (Bytes{'x', 'y', 'z'}));
    // Extracted into the temporary folder, named tick then page, no extension.
    for (int i : {0, 2}) {
        fs::path p(Local(bg[i]));
        EXPECT_EQ(fs::canonical(p.parent_path()), fs::canonical(Temp()));
        EXPECT_EQ(p.extension(), "");
        std::string name = p.filename().string();
        EXPECT_EQ(name.back(), char('0' + i));
    }
    back.GetPageSize(&sz);
    EXPECT_EQ(sz.cx, 30);
    // Saved again, byte for byte the same.
    ASSERT_TRUE(back.SaveToFile(P("again.gwb").c_str()));
    EXPECT_EQ(ReadAll(P("again.gwb")), want);
    CDrawObj* taken = back.RemoveObject(0, 0x11);
    ASSERT_NE(taken, nullptr);
    delete taken;
    EXPECT_EQ(back.RemoveObject(0, 0x11), nullptr);
    EXPECT_EQ(back.RemoveObject(7, 0x12), nullptr);
    // Opened from a document outside the temporary folder: the board does
    // not own the folder's other files, but what its load extracted is its own.
    back.Clear();
    EXPECT_TRUE(TempFiles().empty());
    // A store that owns its files deletes what it extracted.
    fs::remove_all(Temp());
    fs::create_directories(Temp());
    CWBPageStore owner;
    ASSERT_TRUE(owner.LoadFromFile(f.c_str()));
    EXPECT_EQ(TempFiles().size(), 2u);
    owner.Clear();
    EXPECT_TRUE(TempFiles().empty());
}

// A text object in Chinese, saved to a document named in Chinese and
// loaded back, in either code page: the text comes back byte for byte; a face
// name filling its 32-byte field is cut on a whole character.
TEST_F(PageStoreTest, ChineseTextObjectsComeBackInEachCodePage)
{
    auto times = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        UINT cp;
        std::string face;  // UTF-8, 32 bytes in the code page
        size_t kept;       // bytes of it kept in 31
    } cases[] = {{936, times("宋", 16), 30}, {65001, "xx" + times("宋", 10), 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        PlatformTest_SetCodePage(c.cp);
        const std::string text = velmora::Utf8ToAcp("会议室\r\n張三：你好"), face = velmora::Utf8ToAcp(c.face);
        ASSERT_EQ(face.size(), 32u);
        Bytes blob;
        U32(blob, 0x000000FF);
        for (uint32_t v : {uint32_t(-16), 0u, 0u, 0u, 400u})
            U32(blob, v);
        for (int i = 0; i < 8; ++i)
            blob.push_back(i == 3 ? 134 : 0);  // GB2312_CHARSET
        Str(blob, face);  // no terminator
        U16(blob, uint16_t(text.size()));
        for (int v : {10, 20, 200, 60})
            U32(blob, uint32_t(v));
        Str(blob, text);
        CWBPageStore store;
        ASSERT_TRUE(store.CreatePages(1, 5));
        store.AddObject(0, MakeFromBlob(10, 0x21, blob));
        std::string file = P("") + velmora::Utf8ToAcp("会议室.gwb");
        ASSERT_TRUE(store.SaveToFile(file.c_str()));
        EXPECT_TRUE(fs::exists(m_home / "会议室.gwb"));
        CWBPageStore back;
        ASSERT_TRUE(back.LoadFromFile(file.c_str()));
        CDrawObj* o = back.FindObject(0, 0x21);
        ASSERT_NE(o, nullptr);
        Bytes got(o->GetData(nullptr, 0));
        ASSERT_EQ(o->GetData(got.data(), DWORD(got.size())), DWORD(got.size()));
        ASSERT_EQ(got.size(), 82 + text.size());
        EXPECT_EQ(std::string(got.begin() + 82, got.end()), text);
        std::string faceBack(reinterpret_cast<const char*>(&got[32]), 32);
        EXPECT_EQ(faceBack.substr(0, faceBack.find('\0')), face.substr(0, c.kept));
        fs::remove(m_home / "会议室.gwb");
    }
    PlatformTest_SetCodePage(CP_ACP);
}

// Pages are walked only under the store's lock, in either direction, until
// the callback says stop.
TEST_F(PageStoreTest, ForEachObjectWalksAPage)
{
    CWBPageStore s;
    ASSERT_TRUE(s.CreatePages(2, 0));
    for (DWORD id : {1u, 2u, 3u})
        s.AddObject(0, MakeFromBlob(1, id, LineBlob(0, 0, int(id), int(id))));
    struct {
        int page;
        BOOL fromNewest;
        size_t stopAfter;
        BOOL result;
        std::vector<DWORD> seen;
    } cases[] = {
        {0, FALSE, 9, TRUE, {1, 2, 3}}, {0, TRUE, 9, TRUE, {3, 2, 1}}, {0, TRUE, 2, TRUE, {3, 2}},
        {0, FALSE, 1, TRUE, {1}},       {1, FALSE, 9, TRUE, {}},       {2, FALSE, 9, FALSE, {}},
        {-1, TRUE, 9, FALSE, {}},
    };
    for (auto& c : cases) {
        std::vector<DWORD> seen;
        BOOL r = s.ForEachObject(
            c.page,
            [&](CDrawObj* o) {
                seen.push_back(o->GetId());
                return seen.size() < c.stopAfter;
            },
            c.fromNewest);
        EXPECT_EQ(r, c.result) << c.page;
        EXPECT_EQ(seen, c.seen) << c.page << " " << c.fromNewest;
    }
}

TEST_F(PageStoreTest, CountEscapeAndBigClassTag)
{
    CWBPageStore store;
    ASSERT_TRUE(store.CreatePages(1, 0));
    const int kLines = 70000;
    for (int i = 0; i < kLines; ++i)
        store.AddObject(0, MakeFromBlob(1, DWORD(i + 1), LineBlob(i, 0, i, 10)));
    store.AddObject(0, MakeFromBlob(3, 0xA00001, LineBlob(0, 0, 5, 5)));
    store.AddObject(0, MakeFromBlob(3, 0xA00002, LineBlob(1, 1, 6, 6)));
    ASSERT_TRUE(store.SaveToFile(P("big.gwb").c_str()));
    Bytes f = ReadAll(P("big.gwb"));
    // The count: u16 0xFFFF then u32 70,002.
    Bytes head;
    Str(head, "WBDOC");
    U32(head, 1);
    U16(head, 0xFFFF);
    U32(head, kLines + 2);
    ASSERT_GE(f.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin()));
    // 70,000 lines: one full class record, then short tags; the rectangle
    // class gets index 70,002, so its second object needs the big tag.
    size_t firstLine = head.size() + 2 + 2 + 2 + 8 + 31;
    size_t rectClass = firstLine + size_t(kLines - 1) * (2 + 31);
    Bytes cls;
    NewClass(cls, "CRectObj");
    ASSERT_GE(f.size(), rectClass + cls.size());
    EXPECT_TRUE(std::equal(cls.begin(), cls.end(), f.begin() + long(rectClass)));
    size_t bigTag = rectClass + cls.size() + 31;
    Bytes tag;
    U16(tag, 0x7FFF);
    U32(tag, 0x80000000u | 70002u);
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), f.begin() + long(bigTag)));
    EXPECT_EQ(f.size(), bigTag + tag.size() + 31 + 4);  // one empty background record

    CWBPageStore back;
    ASSERT_TRUE(back.LoadFromFile(P("big.gwb").c_str()));
    EXPECT_EQ(back.GetObjectCount(), kLines + 2);
    ASSERT_NE(back.FindObject(0, 0xA00002), nullptr);
    EXPECT_EQ(back.FindObject(0, 0xA00002)->GetType(), 3u);
}

TEST_F(PageStoreTest, EmptyStoreCreatePagesAndOwnedFiles)
{
    CWBPageStore empty;
    ASSERT_TRUE(empty.SaveToFile(P("empty.gwb").c_str()));
    EXPECT_EQ(fs::file_size(P("empty.gwb")), 0u);
    CWBPageStore e2;
    EXPECT_FALSE(e2.LoadFromFile(P("empty.gwb").c_str()));
    EXPECT_FALSE(e2.SaveToFile(nullptr));

    CWBPageStore s;
    ASSERT_TRUE(s.CreatePages(3, 5));
    char* bg[3] = {};
    s.GetBackgroundPaths(bg, 3);
    EXPECT_EQ(s.GetBackgroundCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::string(bg[i]).find("_" + std::to_string(i) + "_"), std::string::npos) << bg[i];

    // Only a file directly in the temporary folder is the board's to delete.
    Bytes bmp = Bmp(4, 4);
    WriteAll(T("a.bmp"), bmp);
    WriteAll(P("template.bmp"), bmp);  // its path starts like the temp folder
    fs::create_directories(Temp() / "sub");
    WriteAll(T("sub/b.bmp"), bmp);
    WriteAll(P("temp/c.bmp"), bmp);  // another process's place
    struct {
        std::string path;
        bool owned;
    } cases[] = {{T("a.bmp"), true}, {P("template.bmp"), false}, {T("sub/b.bmp"), false}, {P("temp/c.bmp"), false}};
    for (auto& c : cases) {
        CWBPageStore o;
        char* one[1] = {c.path.data()};
        ASSERT_TRUE(o.OpenFiles(1, one)) << c.path;
        EXPECT_EQ(bool(o.OwnsBackgrounds()), c.owned) << c.path;
        o.Clear();
        EXPECT_EQ(fs::exists(c.path), !c.owned) << c.path;
    }
    // Two picture files: the flag keeps its value, but user files elsewhere
    // are never deleted.
    std::string a = P("template.bmp"), b = T("sub/b.bmp");
    char* two[2] = {a.data(), b.data()};
    CWBPageStore t;
    ASSERT_TRUE(t.OpenFiles(2, two));
    t.Clear();
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    std::string missing = P("nothing.bmp");
    char* bad[1] = {missing.data()};
    EXPECT_FALSE(t.OpenFiles(1, bad));
}

// What happens to the background file between its size being taken and its
// bytes being copied.
std::function<void(const char*)> g_backgroundChange;
void ChangeBackground(const char* path)
{
    if (g_backgroundChange)
        g_backgroundChange(path);
}

TEST_F(PageStoreTest, ABackgroundThatChangesWhileSavedNeverGivesABadDocument)
{
    const Bytes bmp = Bmp(16, 16);
    struct Case {
        const char* name;
        long change;  // bytes added (negative: taken away) during the copy
        bool saved;
    };
    const Case cases[] = {{"unchanged", 0, true}, {"grew", 100, true}, {"shrank", -100, false}};
    PageStoreTest_SetBeforeBackgroundCopy(&ChangeBackground);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pic = P("pic.bmp"), doc = P("d.gwb");
        WriteAll(pic, bmp);
        CWBPageStore s;
        char* one[1] = {const_cast<char*>(pic.c_str())};
        ASSERT_TRUE(s.OpenFiles(1, one));
        g_backgroundChange = nullptr;
        ASSERT_TRUE(s.SaveToFile(doc.c_str()));
        const Bytes before = ReadAll(doc);
        g_backgroundChange = [&](const char* path) {
            if (c.change >= 0) {
                std::ofstream(Local(path), std::ios::binary | std::ios::app) << std::string(size_t(c.change), 'x');
            } else {
                fs::resize_file(Local(path), bmp.size() - size_t(-c.change));
            }
        };
        EXPECT_EQ(bool(s.SaveToFile(doc.c_str())), c.saved);
        g_backgroundChange = nullptr;
        EXPECT_FALSE(fs::exists(doc + ".saving"));
        // Whatever was saved loads, with the bytes the size announced.
        EXPECT_EQ(ReadAll(doc), before);
        CWBPageStore back;
        ASSERT_TRUE(back.LoadFromFile(doc.c_str()));
        char* bg[1] = {};
        back.GetBackgroundPaths(bg, 1);
        ASSERT_TRUE(bg[0]);
        EXPECT_EQ(ReadAll(bg[0]), bmp);
        s.Clear();
        back.Clear();
        fs::remove(doc);
    }
    PageStoreTest_SetBeforeBackgroundCopy(nullptr);
}

TEST_F(PageStoreTest, ExtractedBackgroundsNeverOverwrite)
{
    Bytes fix = Fixture(Bmp(8, 8));
    WriteAll(P("d.gwb"), fix);
    CWBPageStore a, b;
    ASSERT_TRUE(a.LoadFromFile(P("d.gwb").c_str()));
    ASSERT_TRUE(b.LoadFromFile(P("d.gwb").c_str()));  // same tick, same names asked
    char *pa[3] = {}, *pb[3] = {};
    a.GetBackgroundPaths(pa, 3);
    b.GetBackgroundPaths(pb, 3);
    EXPECT_STRNE(pa[0], pb[0]);
    EXPECT_STRNE(pa[2], pb[2]);
    EXPECT_EQ(TempFiles().size(), 4u);
}

// A document of many pages, each with a one-byte background, opened from
// outside the temporary folder: what one load extracts goes when the store is
// cleared or the next document loads. More pages than a board can announce,
// more background files or bytes than the bounds (a small file of 65,535
// one-byte backgrounds among them) make the file bad, and what the load
// wrote goes with it.
TEST_F(PageStoreTest, ExtractedBackgroundsDoNotPileUp)
{
    auto pages = [](uint32_t count, uint32_t bgSize, uint32_t withData) {
        Bytes b;
        Str(b, "WBDOC");
        U32(b, count);
        for (uint32_t i = 0; i < count; ++i)
            U16(b, 0);
        for (uint32_t i = 0; i < count; ++i) {
            U32(b, bgSize);
            for (uint32_t k = 0; k < std::min(bgSize, withData); ++k)
                b.push_back('b');
        }
        return b;
    };
    const uint32_t most = 1024;  // the background files one load may write
    WriteAll(P("many.gwb"), pages(most, 1, 1));
    std::string many = P("many.gwb");
    char* one[1] = {many.data()};
    CWBPageStore s;
    ASSERT_TRUE(s.OpenFiles(1, one));
    EXPECT_FALSE(s.OwnsBackgrounds());
    EXPECT_EQ(TempFiles().size(), most);
    ASSERT_TRUE(s.LoadFromFile(many.c_str()));  // the next document replaces them
    EXPECT_EQ(TempFiles().size(), most);
    s.Clear();
    EXPECT_TRUE(TempFiles().empty());
    ASSERT_TRUE(s.OpenFiles(1, one));
    {
        CWBPageStore gone;  // a store dropped unclean cleans up too
        ASSERT_TRUE(gone.LoadFromFile(many.c_str()));
        EXPECT_EQ(TempFiles().size(), 2 * most);
    }
    EXPECT_EQ(TempFiles().size(), most);
    s.Clear();
    // A file the store did not write stays.
    WriteAll(T("other.bmp"), Bytes{'x'});

    struct Case {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"65,536 pages", pages(65536, 1, 1)},
        {"backgrounds above 1 GiB", pages(2, 0x40000001u, 8)},
        {"one background file too many", pages(most + 1, 1, 1)},
        {"65,535 one-byte backgrounds", pages(65535, 1, 1)},
    };
    for (const Case& c : bad) {
        WriteAll(P("bad.gwb"), c.bytes);
        CWBPageStore b;
        EXPECT_FALSE(b.LoadFromFile(P("bad.gwb").c_str())) << c.what;
        EXPECT_EQ(TempFiles().size(), 1u) << c.what;
    }
    // The largest count a board can show still loads.
    WriteAll(P("max.gwb"), pages(65535, 0, 0));
    CWBPageStore m;
    ASSERT_TRUE(m.LoadFromFile(P("max.gwb").c_str()));
    EXPECT_EQ(m.GetPageCount(), 65535);
}

TEST_F(PageStoreTest, PictureSizes)
{
    HBITMAP bmp = nullptr;
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = 40;
        bi.bmiHeader.biHeight = 25;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits;
        bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    ASSERT_TRUE(velmora::SaveBitmapJpeg(bmp, P("p.jpg").c_str(), 80));
    DeleteObject(bmp);
    WriteAll(P("p.bmp"), Bmp(30, 20));
    WriteAll(P("p.gif"), Bytes{0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                               0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                               0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    Bytes ico;
    U16(ico, 0);
    U16(ico, 1);
    U16(ico, 1);
    ico.insert(ico.end(), {16, 16, 0, 0});
    U16(ico, 1);
    U16(ico, 32);
    U32(ico, 40 + 16 * 16 * 4 + 16 * 4);
    U32(ico, 22);
    U32(ico, 40);
    U32(ico, 16);
    U32(ico, 32);
    U16(ico, 1);
    U16(ico, 32);
    for (int i = 0; i < 6; ++i)
        U32(ico, 0);
    ico.resize(ico.size() + 16 * 16 * 4 + 16 * 4, 0);
    WriteAll(P("p.ico"), ico);
    Bytes emf;
    U32(emf, 1);
    U32(emf, 88);
    for (int v : {0, 0, 95, 47})
        U32(emf, uint32_t(v));  // bounds
    for (int v : {0, 0, 2540, 1270})
        U32(emf, uint32_t(v));  // frame in 0.01 mm
    U32(emf, 0x464D4520);
    emf.resize(88, 0);
    WriteAll(P("p.emf"), emf);
    Bytes wmf;
    U32(wmf, 0x9AC6CDD7);
    U16(wmf, 0);
    for (int v : {0, 0, 1440, 720})
        U16(wmf, uint16_t(v));
    U16(wmf, 1440);
    U32(wmf, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(wmf[i] | (wmf[i + 1] << 8));
    U16(wmf, sum);
    Bytes meta = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    wmf.insert(wmf.end(), meta.begin(), meta.end());
    WriteAll(P("p.wmf"), wmf);
    WriteAll(P("bare.wmf"), meta);  // no placeable header: no size
    struct {
        std::string file;
        int cx, cy;
    } cases[] = {{"p.bmp", 30, 20}, {"p.jpg", 40, 25}, {"p.gif", 1, 1},
                 {"p.ico", 16, 16}, {"p.emf", 96, 48}, {"p.wmf", 96, 48}};
    for (auto& c : cases) {
        SIZE s = {-1, -1};
        ASSERT_TRUE(GetPictureSize(P(c.file).c_str(), &s)) << c.file;
        EXPECT_EQ(s.cx, c.cx) << c.file;
        EXPECT_EQ(s.cy, c.cy) << c.file;
    }
    SIZE s = {7, 7};
    EXPECT_FALSE(GetPictureSize(P("bare.wmf").c_str(), &s));
    EXPECT_FALSE(GetPictureSize(P("none.png").c_str(), &s));
    EXPECT_EQ(s.cx, 7);
    EXPECT_EQ(GetFileExt("C:\\a.b\\Doc.GWB"), "gwb");
    EXPECT_EQ(GetFileExt("noext"), "");
    EXPECT_EQ(GetFileTitleOnly("C:\\x\\y\\name.tar.gz"), "name.tar");
    // Same thread and tick: the counter alone moves. A tick that turns
    // between the two adds 65536, so take a pair within one tick.
    DWORD a = 0, b = 0;
    for (int tries = 0; tries < 100; ++tries) {
        const DWORD t0 = GetTickCount();
        a = NewObjectId();
        b = NewObjectId();
        if (GetTickCount() == t0)
            break;
    }
    EXPECT_EQ(b - a, 1u);
}

}  // namespace

// A serializable class that is no drawing object: a file naming it must
// fail before one is made. Outside the unnamed namespace, as the archive
// operator its macro defines is never called.
class CNotDrawing : public CObject {
    DECLARE_SERIAL(CNotDrawing)
public:
    static inline int s_made = 0;
    CNotDrawing() { ++s_made; }
};
IMPLEMENT_SERIAL(CNotDrawing, CObject, 0)

namespace {

TEST_F(PageStoreTest, HostileFiles)
{
    Bytes good = Fixture(Bmp(8, 8));
    // Cut at every length: never a crash, never a file outside temp.
    for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 37)) {
        WriteAll(P("cut.gwb"), Bytes(good.begin(), good.begin() + long(n)));
        CWBPageStore s;
        s.LoadFromFile(P("cut.gwb").c_str());
    }
    auto load = [&](const Bytes& b) {
        WriteAll(P("h.gwb"), b);
        CWBPageStore s;
        BOOL ok = s.LoadFromFile(P("h.gwb").c_str());
        return std::make_pair(ok, s.GetObjectCount());
    };
    Bytes bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(load(bad).first);

    auto oneObject = [](const std::function<void(Bytes&)>& entry) {
        Bytes b;
        Str(b, "WBDOC");
        U32(b, 1);
        U16(b, 1);
        entry(b);
        U32(b, 0);
        return b;
    };
    Bytes unknown = oneObject([](Bytes& b) {
        NewClass(b, "CFooObj");
        Record(b, 1, 1, LineBlob(0, 0, 1, 1));
    });
    EXPECT_FALSE(load(unknown).first);
    Bytes other = oneObject([](Bytes& b) { NewClass(b, "CNotDrawing"); });
    CNotDrawing::s_made = 0;
    EXPECT_FALSE(load(other).first);
    EXPECT_EQ(CNotDrawing::s_made, 0);
    Bytes schema1 = oneObject([](Bytes& b) {
        NewClass(b, "CLineObj", 1);
        Record(b, 1, 1, LineBlob(0, 0, 1, 1));
    });
    EXPECT_FALSE(load(schema1).first);
    Bytes wrongType = oneObject([](Bytes& b) {
        NewClass(b, "CLineObj");
        Record(b, 3, 1, LineBlob(0, 0, 1, 1));
    });
    EXPECT_FALSE(load(wrongType).first);
    Bytes backRefOut = oneObject([](Bytes& b) { U16(b, 0x0009); });
    EXPECT_FALSE(load(backRefOut).first);
    Bytes hugeBlob = oneObject([](Bytes& b) {
        NewClass(b, "CPencilObj");
        b.push_back(12);
        U32(b, 1);
        U32(b, 0x7FFFFFFF);
    });
    EXPECT_FALSE(load(hugeBlob).first);
    Bytes manyPages;
    Str(manyPages, "WBDOC");
    U32(manyPages, 0x7FFFFFFF);
    EXPECT_FALSE(load(manyPages).first);

    // A null entry and a repeated object are left out of the pages.
    Bytes nullAndRepeat;
    Str(nullAndRepeat, "WBDOC");
    U32(nullAndRepeat, 1);
    U16(nullAndRepeat, 3);
    U16(nullAndRepeat, 0);  // null
    NewClass(nullAndRepeat, "CLineObj");
    Record(nullAndRepeat, 1, 5, LineBlob(0, 0, 1, 1));  // object index 2
    U16(nullAndRepeat, 2);                              // the same object again
    U32(nullAndRepeat, 0);
    auto r = load(nullAndRepeat);
    EXPECT_TRUE(r.first);
    EXPECT_EQ(r.second, 1);
    for (auto& e : fs::directory_iterator(m_home))
        EXPECT_TRUE(e.path().filename() == "temp" || e.path().extension() == ".gwb" || e.path().extension() == ".bmp")
            << e.path();
}

TEST_F(PageStoreTest, DeleteDirectoryRemovesLinksNeverTheirTargets)
{
    // A folder elsewhere, reached through links in the temporary folder.
    fs::path outside = m_home / "outside";
    fs::create_directories(outside / "deep");
    WriteAll((outside / "keep.bmp").string(), Bmp(2, 2));
    WriteAll((outside / "deep" / "keep2.bmp").string(), Bmp(2, 2));
    fs::create_directories(Temp() / "sub");
    WriteAll(T("page.bmp"), Bmp(2, 2));
    WriteAll(T("sub/page2.bmp"), Bmp(2, 2));
    fs::create_directory_symlink(outside, Temp() / "dirlink");
    fs::create_symlink(outside / "keep.bmp", Temp() / "filelink.bmp");
    fs::create_symlink(m_home / "nowhere", Temp() / "dangling");
    EXPECT_TRUE(DeleteDirectory(WBTempFolder().c_str(), TRUE));
    EXPECT_TRUE(fs::is_directory(Temp()));
    EXPECT_TRUE(fs::is_empty(Temp()));
    EXPECT_TRUE(fs::exists(outside / "keep.bmp"));
    EXPECT_TRUE(fs::exists(outside / "deep" / "keep2.bmp"));
    EXPECT_TRUE(DeleteDirectory(WBTempFolder().c_str(), FALSE));
    EXPECT_FALSE(fs::exists(Temp()));
    EXPECT_FALSE(DeleteDirectory(WBTempFolder().c_str(), FALSE));
    // Each process has its own folder under "temp".
    EXPECT_NE(std::string::npos, WBTempFolder().find("temp\\" + std::to_string(getpid()) + "\\"));
}

// The process's own folder is its owner's only; at start the folders of
// ended processes go, those of running ones, the own one and others stay.
TEST_F(PageStoreTest, OwnFolderOwnerOnlyAndEndedProcessesFoldersRemoved)
{
    DeleteDirectory(WBTempFolder().c_str(), FALSE);
    ASSERT_TRUE(EnsureWBTempFolder());
    EXPECT_EQ(fs::status(Temp()).permissions() & fs::perms::all, fs::perms::owner_all);
    // An ended process: a child that exited and was reaped.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::path temp = Temp().parent_path();
    const struct {
        std::string name;
        bool stays;
    } folders[] = {
        {std::to_string(child), false},     // ended
        {std::to_string(getppid()), true},  // running
        {"notes", true},                    // not a process's
        {"0", true},                        // no process has id 0: not ours to judge
    };
    for (const auto& f : folders) {
        fs::create_directories(temp / f.name / "sub");
        WriteAll((temp / f.name / "sub" / "page.bmp").string(), Bmp(2, 2));
    }
    WriteAll(T("mine.bmp"), Bmp(2, 2));
    RemoveDeadProcessFolders();
    for (const auto& f : folders) {
        EXPECT_EQ(fs::exists(temp / f.name), f.stays) << f.name;
        if (f.stays)
            fs::remove_all(temp / f.name);
    }
    EXPECT_TRUE(fs::exists(Temp() / "mine.bmp"));
}

}  // namespace
