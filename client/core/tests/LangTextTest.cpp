// Language texts: the lookups, the choice of the language file and the
// files the program ships.
#include "AppGlobals.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class LangTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this process's own: copies of the program may run side by side.
        m_dir = fs::path(::testing::TempDir()) / ("velapp_lang_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "Lng");
        ResetAppGlobals();
        g_strAppDir = (m_dir.string() + "/").c_str();
        g_strMainIni = g_strAppDir + "Velmora.ini";
    }
    void TearDown() override
    {
        ResetAppGlobals();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(m_dir / rel) << text; }
    std::string IniLanguage()
    {
        char buf[100] = {};
        GetPrivateProfileString("ClientInfo", "Language", "", buf, sizeof buf, g_strMainIni);
        return buf;
    }
    fs::path m_dir;
};

TEST_F(LangTextTest, LookupsAndChoice)
{
    std::string longText(1200, 'w');
    Write("Lng/en.ini",
          "[ClientInfo]\nLanguage=English\n[StrInfo]\nTwo=first\\nsecond\nEmpty=\nLong=" + longText +
              "\nCTRL_IDD7_Title=Caption\\nx\nCTRL_IDD7_11=Eleven\nCTRL_IDD7_12=\n");
    Write("Lng/zh.ini", "[ClientInfo]\nLanguage=Simplified Chinese\n[StrInfo]\nTwo=甲\\n乙\n");
    Write("Velmora.ini", "[ClientInfo]\nLanguage=Japanese\n");

    // No file for the language in the main ini: nothing chosen, name kept.
    EXPECT_EQ(std::string(ChooseLanguage("")), "Japanese");
    EXPECT_TRUE(g_strLangFile.IsEmpty());
    EXPECT_EQ(std::string(LoadLangText("Two")), "Not found");

    EXPECT_EQ(std::string(ChooseLanguage("English")), "English");
    EXPECT_EQ(IniLanguage(), "English");
    EXPECT_EQ(std::string(LoadLangText("Two")), "first\nsecond");
    EXPECT_EQ(std::string(LoadLangText("Empty")), "");
    EXPECT_EQ(std::string(LoadLangText("Missing")), "Not found");
    EXPECT_EQ(std::string(LoadLangText("Long")), longText.substr(0, 999));

    // Switching to a language without a file keeps the current file.
    CString before = g_strLangFile;
    EXPECT_EQ(std::string(ChooseLanguage("Japanese")), "Japanese");
    EXPECT_EQ(std::string(g_strLangFile), std::string(before));
    EXPECT_EQ(IniLanguage(), "Japanese");
    // Exact, case-sensitive names.
    ChooseLanguage("english");
    EXPECT_EQ(std::string(g_strLangFile), std::string(before));
    ChooseLanguage("Simplified Chinese");
    EXPECT_EQ(std::string(LoadLangText("Two")), "甲\n乙");
}

// The system's own dialogs speak the language of the texts in use: at start
// (from the main ini) and at each switch; a language without a file keeps
// the current one's.
TEST_F(LangTextTest, TheChoiceSetsTheThreadUiLanguage)
{
    Write("Lng/en.ini", "[ClientInfo]\nLanguage=English\n");
    Write("Lng/zh.ini", "[ClientInfo]\nLanguage=Simplified Chinese\n");
    Write("Velmora.ini", "[ClientInfo]\nLanguage=Simplified Chinese\n");
    const struct {
        const char* choose;
        LANGID ui;
    } cases[] = {
        {"", 0x0804}, {"English", 0x0409}, {"Simplified Chinese", 0x0804}, {"Japanese", 0x0804}, {"English", 0x0409},
    };
    for (const auto& c : cases) {
        ChooseLanguage(c.choose);
        EXPECT_EQ(GetThreadUILanguage(), c.ui) << c.choose;
    }
    SetThreadUILanguage(0);
}

// The main ini keeps its file (and its every byte) when it names the
// chosen language already; another language, or none yet, is written.
TEST_F(LangTextTest, TheMainIniIsWrittenOnlyWhenTheLanguageChanges)
{
    Write("Lng/en.ini", "[ClientInfo]\nLanguage=English\n");
    Write("Lng/zh.ini", "[ClientInfo]\nLanguage=Simplified Chinese\n");
    const std::string ini = g_strMainIni.GetString();
    auto inode = [&] {
        struct stat st = {};
        return ::stat(ini.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char* before;  // the main ini's text; null: no file
        const char* choose;
        bool rewritten;
        const char* after;  // the language the ini names then
    } cases[] = {
        {"[ClientInfo]\nLanguage=English\n; kept\n", "", false, "English"},
        {"[ClientInfo]\nLanguage=English\n; kept\n", "English", false, "English"},
        {"[ClientInfo]\nLanguage=English\n", "Simplified Chinese", true, "Simplified Chinese"},
        {"[ClientInfo]\nLanguage=Japanese\n", "", false, "Japanese"},
        {"[ClientInfo]\nport=1\n", "", true, "English"},
        {nullptr, "English", true, "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(none)") + " / " + c.choose);
        fs::remove(ini);
        if (c.before)
            Write("Velmora.ini", c.before);
        const ino_t was = inode();
        ChooseLanguage(c.choose);
        EXPECT_EQ(IniLanguage(), c.after);
        if (!c.rewritten) {
            EXPECT_EQ(was, inode());
            std::ifstream in(ini);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), c.before);
        } else {
            EXPECT_NE(ino_t(0), inode());
        }
    }
}

TEST_F(LangTextTest, TwoFilesWithOneLanguageTheSearchOrderDecides)
{
    Write("Lng/a.ini", "[ClientInfo]\nLanguage=English\n[StrInfo]\nK=a\n");
    Write("Lng/b.ini", "[ClientInfo]\nLanguage=English\n[StrInfo]\nK=b\n");
    fs::create_directories(m_dir / "Lng" / "dir.ini");
    CFileFind f;
    BOOL more = f.FindFile(g_strAppDir + "Lng\\*.ini");
    CString first;
    while (more) {
        more = f.FindNextFile();
        if (!f.IsDirectory() && !f.IsDots()) {
            first = f.GetFileName();
            break;
        }
    }
    ChooseLanguage("English");
    EXPECT_EQ(std::string(LoadLangText("K")), first == "a.ini" ? "a" : "b");
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(h, m, w, l);
}

TEST_F(LangTextTest, DialogTextsOnWindows)
{
    PlatformTest_UseHeadlessDisplay();
    Write("Lng/en.ini",
          "[ClientInfo]\nLanguage=English\n[StrInfo]\nCTRL_IDD7_Title=Caption\\nx\n"
          "CTRL_IDD7_11=Eleven\nCTRL_IDD7_12=\n");
    ChooseLanguage("English");
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "VelappLangPlain";
    RegisterClassA(&wc);
    HWND dlg =
        CreateWindowExA(0, "VelappLangPlain", "template", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND c11 = CreateWindowExA(0, "VelappLangPlain", "t11", WS_CHILD, 0, 0, 10, 10, dlg, (HMENU)11, nullptr, nullptr);
    HWND c12 = CreateWindowExA(0, "VelappLangPlain", "t12", WS_CHILD, 0, 0, 10, 10, dlg, (HMENU)12, nullptr, nullptr);
    HWND c13 = CreateWindowExA(0, "VelappLangPlain", "t13", WS_CHILD, 0, 0, 10, 10, dlg, (HMENU)13, nullptr, nullptr);
    CWnd w(dlg);
    LoadDlgLangText(&w, 7);
    char buf[100];
    GetWindowTextA(dlg, buf, sizeof buf);
    EXPECT_STREQ(buf, "Caption\\nx");  // no line-break replacement for windows
    GetWindowTextA(c11, buf, sizeof buf);
    EXPECT_STREQ(buf, "Eleven");
    GetWindowTextA(c12, buf, sizeof buf);
    EXPECT_STREQ(buf, "t12");  // empty value keeps the template text
    GetWindowTextA(c13, buf, sizeof buf);
    EXPECT_STREQ(buf, "t13");
    w.m_hWnd = nullptr;
    DestroyWindow(dlg);
}

// [StrInfo] of a shipped language file: key -> value.
std::map<std::string, std::string> ReadStrInfo(const fs::path& file)
{
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << "missing " << file;
    std::map<std::string, std::string> keys;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[StrInfo]";
            continue;
        }
        size_t eq = line.find('=');
        if (inSection && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

std::string Conversions(const std::string& text)
{
    static const std::regex conv("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcspn%]");
    std::string out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conv); it != std::sregex_iterator(); ++it)
        if (it->str() != "%%")
            out += it->str() + " ";
    return out;
}

TEST(ShippedLanguageFiles, SameKeysAndConversions)
{
    fs::path lng = fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng";
    auto en = ReadStrInfo(lng / "English.ini");
    auto zh = ReadStrInfo(lng / "SimplifiedChinese.ini");
    for (const char* key : {"CTRLS_Zel", "CTRLS_MES8", "CTRLS_MES9", "CTRLS_MES10", "CTRLS_MES11", "CTRLS_MES12",
                            "CTRLS_MES13", "CTRLS_MES14", "CTRLS_MES55", "CTRLS_MES56", "CTRLS_MES57", "CTRLS_MES58"})
        EXPECT_TRUE(en.count(key)) << key;
    for (auto& [k, v] : en) {
        ASSERT_TRUE(zh.count(k)) << "Simplified Chinese lacks " << k;
        EXPECT_EQ(Conversions(v), Conversions(zh[k])) << k;
    }
    for (auto& [k, v] : zh)
        EXPECT_TRUE(en.count(k)) << "English lacks " << k;
    std::ifstream ini(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Velmora.ini");
    std::stringstream s;
    s << ini.rdbuf();
    for (const char* line :
         {"Language=English", "port=7000", "CycleLVInterval=6", "ClientTitle=Velmora", "ModeTCP=0", "AutoLogin=0"})
        EXPECT_NE(s.str().find(line), std::string::npos) << line;
}

}  // namespace
