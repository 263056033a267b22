// Language texts and GUID text helpers shared by the modules.
#include "GuidText.h"
#include "LangText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(SharedServices, LangTextsAndGuids)
{
    std::string dir = ::testing::TempDir();
    std::string file = dir + "/slate_lang.ini";
    std::ofstream(file) << "[StrInfo]\nA=one\\ntwo\nEmpty=\nCTRL_IDD5_Title=Caption\n";
    EXPECT_EQ(LoadLangTextFrom(file.c_str(), "A"), "one\ntwo");
    EXPECT_EQ(LoadLangTextFrom(file.c_str(), "Missing"), "Not found");
    EXPECT_EQ(LoadLangTextFrom((dir + "/nothing.ini").c_str(), "A"), "Not found");
    // Only a backslash followed by 'n' is a line break; other backslashes stay.
    struct {
        const char* stored;
        const char* shown;
    } breaks[] = {{"\\n", "\n"},         {"a\\nb\\nc", "a\nb\nc"}, {"a\\\\nb", "a\\\nb"},
                  {"C:\\dir\\", "C:\\dir\\"}, {"end\\", "end\\"},     {"\\x\\n", "\\x\n"}};
    for (auto& b : breaks) {
        std::ofstream(dir + "/breaks.ini") << "[StrInfo]\nK=" << b.stored << "\n";
        EXPECT_EQ(LoadLangTextFrom((dir + "/breaks.ini").c_str(), "K"), b.shown) << b.stored;
    }
    GUID g;
    const char* text = "0123abcd-4567-89ef-0123-456789abcdef";
    ASSERT_TRUE(StringToGuid(text, &g));
    char back[37];
    ASSERT_TRUE(GuidToString(&g, back));
    EXPECT_STREQ(back, text);
    struct {
        const char* text;
    } bad[] = {{"0123abcd-4567-89ef-0123-456789abcde"}, {"0123abcd-4567-89ef-0123-456789abcdefX"},
               {"0123abcd_4567-89ef-0123-456789abcdef"}, {"zz23abcd-4567-89ef-0123-456789abcdef"}, {""}};
    for (auto& b : bad)
        EXPECT_FALSE(StringToGuid(b.text, &g)) << b.text;
    EXPECT_FALSE(StringToGuid(nullptr, &g));
}

}  // namespace
