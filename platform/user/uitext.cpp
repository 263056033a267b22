// The system's own texts of the standard dialogs and the message box in the
// two languages the program ships: English and Simplified Chinese.
#include "controls_internal.h"

namespace veluser {

namespace {

struct Texts {
  const char* en;
  const char* zh;
};

// In the order of UiText.
constexpr Texts kTexts[] = {
    {"OK", "确定"},
    {"Cancel", "取消"},
    {"&Yes", "是(&Y)"},
    {"&No", "否(&N)"},
    {"&Abort", "中止(&A)"},
    {"&Retry", "重试(&R)"},
    {"&Ignore", "忽略(&I)"},
    {"&Try Again", "重试(&T)"},
    {"&Continue", "继续(&C)"},
    {"Help", "帮助"},
    {"Error", "错误"},
    {"Open", "打开"},
    {"Save As", "另存为"},
    {"Look &in:", "查找范围(&I):"},
    {"File &name:", "文件名(&N):"},
    {"Files of &type:", "文件类型(&T):"},
    {"&Open", "打开(&O)"},
    {"&Save", "保存(&S)"},
    {"All Files (*.*)", "所有文件 (*.*)"},
    {" already exists.\nDo you want to replace it?", " 已存在。\n要替换它吗?"},
    {"\nFile not found.\nPlease verify the correct file name was given.", "\n找不到文件。\n请检查文件名是否正确。"},
    {"Color", "颜色"},
    {"&Basic colours:", "基本颜色(&B):"},
    {"&Red:", "红(&R):"},
    {"&Green:", "绿(&G):"},
    {"Bl&ue:", "蓝(&U):"},
    {"Font", "字体"},
    {"&Font:", "字体(&F):"},
    {"Font st&yle:", "字形(&Y):"},
    {"&Size:", "大小(&S):"},
    {"Sample", "示例"},
    {"Effects", "效果"},
    {"Stri&keout", "删除线(&K)"},
    {"&Underline", "下划线(&U)"},
    {"&Color:", "颜色(&C):"},
    {"Browse for Folder", "浏览文件夹"},
};
static_assert(sizeof kTexts / sizeof kTexts[0] == size_t(UiText::kCount), "one entry for each UiText");

}  // namespace

const char* UiTextOf(UiText id, LANGID lang) {
  if (!lang) lang = GetThreadUILanguage();
  const Texts& t = kTexts[size_t(id)];
  return lang == MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED) ? t.zh : t.en;
}

}  // namespace veluser
