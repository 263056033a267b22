// Language texts of the toolkit: every key its code asks for is in both
// shipped files, and a damaged language file gives the fallback texts.
#include <regex>
#include <sstream>

#include "PromptDlg.h"
#include "SkinTestSupport.h"

using namespace skintest;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(SkinLanguageKeys, EveryKeyTheToolkitAsksForIsInBothFiles) {
  std::set<std::string> keys;
  const std::regex call(R"re((?:LoadLangText|SkinText)\("([A-Za-z0-9_]+)"\))re");
  fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "skin";
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".cpp") continue;
    std::string text = Slurp(e.path());
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) keys.insert((*it)[1]);
  }
  // The prompt box relabels its template's buttons.
  keys.insert({"CTRL_IDD159_1", "CTRL_IDD159_2", "CTRLS_Zel"});
  ASSERT_GE(keys.size(), 7u) << "the scan found too few keys";
  for (const char* file : {"English.ini", "SimplifiedChinese.ini"}) {
    for (const std::string& key : keys) {
      char buf[1000] = {};
      ::GetPrivateProfileString("StrInfo", key.c_str(), "\x01", buf, sizeof buf, LangFile(file).c_str());
      EXPECT_STRNE("\x01", buf) << file << " lacks " << key;
      EXPECT_EQ(nullptr, std::strchr(buf, '%')) << file << " " << key;
    }
  }
}

class DamagedLanguageTest : public SkinTest {};

TEST_F(DamagedLanguageTest, PromptBoxFallsBackToNotFoundAndTemplateTexts) {
  fs::path dir = fs::path(::testing::TempDir()) / "velskin_lang";
  fs::create_directories(dir);
  struct Case { const char* name; std::string body; const char* ok; const char* cancel; };
  const Case cases[] = {
      {"nostrinfo.ini", "[ClientInfo]\nLanguage=English\n", "Not found", "Not found"},
      {"long.ini", "[StrInfo]\nCTRLS_POPOK=" + std::string(1200, 'x') + "\nCTRLS_POPCANCEL=Stop\n", nullptr, "Stop"},
      {"missing.ini", "", "Not found", "Not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / c.name;
    if (!c.body.empty()) std::ofstream(file) << c.body;
    UseLanguage(file.string());
    CTestParent owner;
    ASSERT_TRUE(owner.Make(0, 0, 300, 200));
    auto* box = new CPromptDlg("T", "M", 0, 1, &owner);
    ASSERT_TRUE(box->Create(IDD_PROMPT, &owner));
    box->SetModal(FALSE);
    PlatformTest_RunUntilIdle();
    char ok[1100] = {}, cancel[100] = {};
    ::GetDlgItemText(box->m_hWnd, IDOK, ok, sizeof ok);
    ::GetDlgItemText(box->m_hWnd, IDCANCEL, cancel, sizeof cancel);
    if (c.ok)
      EXPECT_STREQ(c.ok, ok);
    else
      EXPECT_EQ(999u, std::strlen(ok));
    EXPECT_STREQ(c.cancel, cancel);
    owner.DestroyWindow();
    PlatformTest_RunUntilIdle();
  }
}

}  // namespace
