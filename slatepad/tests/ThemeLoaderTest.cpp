// The theme loader's rules through a provider the test controls: which
// system versions load the theme library, opening and closing a theme, the
// wrappers without a theme, and the resource names of theme files.
#include "ThemeLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct FakeState {
    DWORD major = 5, minor = 1;
    bool library = true, active = true, hasOpen = true, fileLoads = true;
    int loads = 0, frees = 0, opens = 0, closes = 0, fileFrees = 0;
    std::string file, bitmapName;
};

class FakeProvider : public IThemeProvider {
public:
    explicit FakeProvider(FakeState& s) : s(s) {}
    void GetVersion(DWORD* major, DWORD* minor) override
    {
        *major = s.major;
        *minor = s.minor;
    }
    bool LoadLibrary() override { return ++s.loads, s.library; }
    void FreeLibrary() override { ++s.frees; }
    bool IsThemeActive(BOOL* r) override { return *r = s.active, true; }
    bool OpenThemeData(HWND, const WCHAR*, HTHEME* r) override
    {
        if (!s.hasOpen)
            return false;
        ++s.opens;
        *r = (HTHEME)0x1234;
        return true;
    }
    bool CloseThemeData(HTHEME) override { return ++s.closes, true; }
    bool DrawThemeBackground(HTHEME, HDC, int, int, const RECT*) override { return true; }
    bool GetThemeColor(HTHEME, int, int, int, COLORREF* out) override { return *out = RGB(1, 2, 3), true; }
    bool GetThemeEnumValue(HTHEME, int, int, int, int* out) override { return *out = 0, true; }
    bool GetThemeInt(HTHEME, int, int, int, int* out) override { return *out = 4, true; }
    bool GetThemeMargins(HTHEME, int, int, int, MARGINS*) override { return true; }
    bool GetThemeFilename(HTHEME, int, int, int, WCHAR* buf, int) override { return buf[0] = u'x', buf[1] = 0, true; }
    bool GetCurrentThemeName(WCHAR* file, int, WCHAR*, int, WCHAR*, int, HRESULT* hr) override
    {
        std::u16string name = u"C:\\Themes\\Luna.msstyles";
        std::copy(name.begin(), name.end(), file);
        file[name.size()] = 0;
        *hr = S_OK;
        return true;
    }
    HMODULE LoadThemeFile(const char* path) override
    {
        s.file = path;
        return s.fileLoads ? (HMODULE)0x99 : nullptr;
    }
    void FreeThemeFile(HMODULE) override { ++s.fileFrees; }
    HBITMAP LoadBitmapFrom(HMODULE, const char* name) override
    {
        s.bitmapName = name;
        return (HBITMAP)0x77;
    }
    FakeState& s;
};

HWND SomeWindow()
{
    return (HWND)0x10;  // the fake never looks at it
}

TEST(ThemeLoader, VersionsThatLoadTheLibrary)
{
    struct Case {
        DWORD major, minor;
        bool loads;
    } cases[] = {{5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, false}, {6, 1, true}, {10, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        FakeState s;
        s.major = c.major;
        s.minor = c.minor;
        {
            CThemeLoader loader(std::make_unique<FakeProvider>(s));
            EXPECT_EQ(c.loads, loader.HasLibrary());
            EXPECT_EQ(c.loads, loader.OpenTheme(SomeWindow(), u"SPIN") != FALSE);
            int v = -1;
            EXPECT_EQ(c.loads, loader.GetInt(3, 0, 2401, &v) != FALSE);
        }
        EXPECT_EQ(c.loads ? 1 : 0, s.loads);
        EXPECT_EQ(c.loads ? 1 : 0, s.frees);
        EXPECT_EQ(c.loads ? 1 : 0, s.closes);  // the destructor closes the theme
    }
}

TEST(ThemeLoader, OpeningAndClosing)
{
    FakeState s;
    CThemeLoader loader(std::make_unique<FakeProvider>(s));
    EXPECT_FALSE(loader.OpenTheme(NULL, u"SPIN"));
    ASSERT_TRUE(loader.OpenTheme(SomeWindow(), u"SPIN"));
    EXPECT_EQ("C:\\Themes\\Luna.msstyles", s.file);
    // A second open leaves the first theme alone.
    EXPECT_FALSE(loader.OpenTheme(SomeWindow(), u"SPIN"));
    EXPECT_EQ(1, s.opens);
    EXPECT_EQ(0, s.closes);
    EXPECT_EQ((HBITMAP)0x77, loader.LoadBitmap(u"Blue\\Spin.Left.bmp"));
    EXPECT_EQ("Blue_Spin_Left_bmp", s.bitmapName);
    loader.CloseTheme();
    EXPECT_EQ(1, s.closes);
    EXPECT_EQ(1, s.fileFrees);
    EXPECT_EQ(nullptr, loader.LoadBitmap(u"x"));
    COLORREF c = 0;
    EXPECT_FALSE(loader.GetColor(3, 1, 3819, &c));

    // Theming switched off, no theme for the class, or an unloadable file: no theme.
    for (int what = 0; what < 3; ++what) {
        FakeState t;
        t.active = what != 0;
        t.hasOpen = what != 1;
        t.fileLoads = what != 2;
        CThemeLoader other(std::make_unique<FakeProvider>(t));
        EXPECT_FALSE(other.OpenTheme(SomeWindow(), u"SPIN")) << what;
        EXPECT_FALSE(other.HasTheme()) << what;
    }
}

TEST(ThemeLoader, TheLibrarysOwnProviderHasNoTheme)
{
    CThemeLoader loader;
    EXPECT_FALSE(loader.HasLibrary());
    EXPECT_FALSE(loader.OpenTheme(SomeWindow(), u"SPIN"));
    WCHAR buf[16] = {};
    EXPECT_FALSE(loader.GetCurrentThemeName(buf, 16, buf, 16, buf, 16));
    EXPECT_EQ("a_b_c_d", CThemeLoader::ResourceName(u"a\\b.c\\d"));
}

}  // namespace
