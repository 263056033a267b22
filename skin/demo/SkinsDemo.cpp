#include "SkinsDemo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <tuple>

#include "SkinResources.h"
#include "platform_internal.h"
#include "restable.h"

namespace velskins {

const DemoTexts kEnglish = {
    "Velmora skinned controls",
    {"Alice Zhang - presenter, camera 1, microphone on", "Bob Lee - speaker, camera 2",
     "Carol Wu - attendee, listening only", "Dave Chen - attendee, camera 1", "Eve Lin - chair, camera 1 and 2",
     "Frank Zhou - attendee, microphone muted", "Grace Liu - attendee, camera 1", "Henry Sun - attendee, away",
     "Iris Ma - attendee, camera 1", "Jack Guo - attendee, listening only", "Kate Hu - attendee, camera 2",
     "Leo Xu - attendee, microphone on"},
    {"Weekly review", "Design studio", "Support desk"},
    {{"Alice", "Bob", "Carol", "Dave", "Eve"},
     {"Frank", "Grace", "Henry", "Iris", "Jack"},
     {"Kate", "Leo", "Mia", "Nick", "Olga"}},
    "Volume",
    "Position",
    "Microphone",
    "Speaker",
    "Connecting",
    {"Audio", "Video"},
    {"Microphone and speaker levels are set here.", "Camera, size and frame rate are set here."},
    "Address",
    "http://conf.example.org/room/12",
    "Text colour",
    "OK",
    "Cancel",
};

const DemoTexts kChinese = {
    "Velmora 界面控件",
    {"张伟 - 主讲人，摄像头 1，麦克风已开", "李娜 - 发言人，摄像头 2", "王芳 - 与会者，仅收听",
     "陈刚 - 与会者，摄像头 1", "林静 - 主席，摄像头 1 和 2", "周杰 - 与会者，麦克风已静音", "刘洋 - 与会者，摄像头 1",
     "孙磊 - 与会者，暂时离开", "马丽 - 与会者，摄像头 1", "郭涛 - 与会者，仅收听", "胡敏 - 与会者，摄像头 2",
     "徐亮 - 与会者，麦克风已开"},
    {"每周例会", "设计工作室", "客服中心"},
    {{"张伟", "李娜", "王芳", "陈刚", "林静"},
     {"周杰", "刘洋", "孙磊", "马丽", "郭涛"},
     {"胡敏", "徐亮", "高远", "罗兰", "宋雪"}},
    "音量",
    "进度",
    "麦克风",
    "扬声器",
    "正在连接",
    {"音频", "视频"},
    {"在这里设置麦克风和扬声器的音量。", "在这里设置摄像头、画面大小和帧率。"},
    "地址",
    "http://conf.example.org/room/12",
    "文字颜色",
    "确定",
    "取消",
};

const DemoTexts* DemoTextsFor(const char* lang) {
  if (!lang) return nullptr;
  std::string l(lang);
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  if (l == "en" || l == "english") return &kEnglish;
  if (l == "zh" || l == "chinese") return &kChinese;
  return nullptr;
}

namespace {

const UINT kDemoDlg = 9300;
enum {
  IDC_TITLE = 1000,
  IDC_LIST,
  IDC_TREE,
  IDC_VOLUME_LABEL,
  IDC_VOLUME,
  IDC_POSITION_LABEL,
  IDC_POSITION,
  IDC_MIC_LABEL,
  IDC_MIC,
  IDC_SPEAKER_LABEL,
  IDC_SPEAKER,
  IDC_CONNECTING_LABEL,
  IDC_CONNECTING,
  IDC_TABS,
  IDC_ADDRESS_LABEL,
  IDC_ADDRESS,
  IDC_COLOUR_LABEL,
  IDC_COLOUR,
};

const int kWidth = 600, kHeight = 420, kTitleHeight = 36, kRadius = 12;

// Every item is placed in pixels by OnInitDialog.
const DLGITEMDEF kItems[] = {
    {"Static", "", IDC_TITLE, SS_LEFT, 0, 0, 0, 10, 10},
    {"ListBox", "", IDC_LIST, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP, 0,
     0, 0, 10, 10},
    {WC_TREEVIEW, "", IDC_TREE, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP, 0, 0, 0, 10,
     10},
    {"Static", "", IDC_VOLUME_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {TRACKBAR_CLASS, "", IDC_VOLUME, TBS_NOTICKS | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Static", "", IDC_POSITION_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {TRACKBAR_CLASS, "", IDC_POSITION, TBS_NOTICKS | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Static", "", IDC_MIC_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {PROGRESS_CLASS, "", IDC_MIC, WS_BORDER, 0, 0, 0, 10, 10},
    {"Static", "", IDC_SPEAKER_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {PROGRESS_CLASS, "", IDC_SPEAKER, WS_BORDER, 0, 0, 0, 10, 10},
    {"Static", "", IDC_CONNECTING_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {PROGRESS_CLASS, "", IDC_CONNECTING, WS_BORDER, 0, 0, 0, 10, 10},
    {WC_TABCONTROL, "", IDC_TABS, WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Static", "", IDC_ADDRESS_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_ADDRESS, ES_AUTOHSCROLL | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Static", "", IDC_COLOUR_LABEL, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 10, 10},
};
const DLGDEF kDemo = {
    WS_POPUP | DS_SETFONT, 0, 0, 0, 400, 280, "", "Tahoma", 9, kItems, (int)(sizeof kItems / sizeof kItems[0]), NULL};

void RegisterDemoTemplate() {
  static ResourceTable* table = new ResourceTable;  // lives until exit
  static const bool once = (table->Dialog(kDemoDlg, kDemo), true);
  (void)once;
}

// The dialog's skin: the title band over the window body, cut round at the
// corners (alpha 0 outside), in the colours of the generated skins.
HBITMAP DemoBackground() {
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  if (!bmp) return NULL;
  auto* px = static_cast<uint32_t*>(bits);
  auto mix = [](int a, int b, double t) { return (uint32_t)(a + (b - a) * t + 0.5); };
  auto rgb = [&](const int* top, const int* bottom, double t) {
    return 0xFF000000u | mix(top[0], bottom[0], t) << 16 | mix(top[1], bottom[1], t) << 8 | mix(top[2], bottom[2], t);
  };
  const int titleTop[3] = {78, 108, 156}, titleBottom[3] = {52, 78, 120};
  const int bodyTop[3] = {238, 242, 247}, bodyBottom[3] = {222, 229, 238};
  const uint32_t edge = 0xFF788AA8u;
  auto inside = [](int x, int y) {
    double cx = x + 0.5, cy = y + 0.5;
    double ex = std::clamp(cx, (double)kRadius, (double)(kWidth - kRadius));
    double ey = std::clamp(cy, (double)kRadius, (double)(kHeight - kRadius));
    return (cx - ex) * (cx - ex) + (cy - ey) * (cy - ey) <= (double)kRadius * kRadius;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t& p = px[(size_t)y * kWidth + x];
      if (!inside(x, y)) {
        p = 0;
        continue;
      }
      bool border = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1 || !inside(x - 1, y) || !inside(x + 1, y) ||
                    !inside(x, y - 1) || !inside(x, y + 1) || y == kTitleHeight - 1;
      if (border)
        p = edge;
      else if (y < kTitleHeight)
        p = rgb(titleTop, titleBottom, (double)y / (kTitleHeight - 1));
      else
        p = rgb(bodyTop, bodyBottom, (double)(y - kTitleHeight) / (kHeight - kTitleHeight - 1));
    }
  return bmp;
}

}  // namespace

CSkinsDemoDlg::CSkinsDemoDlg(const DemoTexts& texts, CWnd* pParent) : CSkinDialog(kDemoDlg, pParent), m_t(texts) {
  RegisterDemoTemplate();
}

CSkinsDemoDlg::~CSkinsDemoDlg() {
  if (m_hWnd) DestroyWindow();
  if (m_hScrollSkin) ::DeleteObject(m_hScrollSkin);  // the frames never free it
}

BOOL CSkinsDemoDlg::CreateModeless(CWnd* pParent) { return Create(kDemoDlg, pParent); }

BOOL CSkinsDemoDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  CBitmap* background = new CBitmap;
  background->Attach(DemoBackground());
  AttachBitmap(background);
  SetWindowText(velmora::AcpLiteral(m_t.title));

  struct Place {
    int id, x, y, w, h;
  } const places[] = {
      {IDC_TITLE, 18, 9, 400, 20},
      {IDC_LIST, 20, 50, 270, 160},
      {IDC_TREE, 310, 50, 270, 160},
      {IDC_VOLUME_LABEL, 20, 226, 80, 18},
      {IDC_VOLUME, 104, 227, 70, 15},
      {IDC_POSITION_LABEL, 310, 226, 80, 18},
      {IDC_POSITION, 394, 227, 186, 15},
      {IDC_MIC_LABEL, 20, 258, 80, 18},
      {IDC_MIC, 104, 262, 65, 7},
      {IDC_SPEAKER_LABEL, 190, 258, 70, 18},
      {IDC_SPEAKER, 264, 262, 65, 7},
      {IDC_CONNECTING_LABEL, 350, 258, 90, 18},
      {IDC_CONNECTING, 444, 262, 65, 7},
      {IDC_TABS, 20, 290, 270, 110},
      {IDC_ADDRESS_LABEL, 310, 292, 80, 18},
      {IDC_ADDRESS, 394, 290, 186, 24},
      {IDC_COLOUR_LABEL, 310, 328, 80, 18},
      {IDOK, 450, 376, 55, 22},
      {IDCANCEL, 516, 376, 55, 22},
  };
  for (const Place& p : places) ::MoveWindow(::GetDlgItem(m_hWnd, p.id), p.x, p.y, p.w, p.h, FALSE);

  m_title.SubclassDlgItem(IDC_TITLE, this);
  m_title.SetFontBold();
  m_title.SetAlignLeft();
  m_title.SetTextColor(RGB(255, 255, 255));
  m_title.SetWindowText(velmora::AcpLiteral(m_t.title));
  const struct {
    CTransparentStatic* label;
    int id;
    const char* text;
  } labels[] = {{&m_lblVolume, IDC_VOLUME_LABEL, velmora::AcpLiteral(m_t.volume)},
                {&m_lblPosition, IDC_POSITION_LABEL, velmora::AcpLiteral(m_t.position)},
                {&m_lblMicrophone, IDC_MIC_LABEL, velmora::AcpLiteral(m_t.microphone)},
                {&m_lblSpeaker, IDC_SPEAKER_LABEL, velmora::AcpLiteral(m_t.speaker)},
                {&m_lblConnecting, IDC_CONNECTING_LABEL, velmora::AcpLiteral(m_t.connecting)},
                {&m_lblAddress, IDC_ADDRESS_LABEL, velmora::AcpLiteral(m_t.address)},
                {&m_lblColour, IDC_COLOUR_LABEL, velmora::AcpLiteral(m_t.colour)}};
  for (const auto& l : labels) {
    l.label->SubclassDlgItem(l.id, this);
    l.label->SetAlignLeft();
    l.label->SetTextColor(RGB(40, 52, 72));
    l.label->SetWindowText(l.text);
  }

  // A list box and a tree under skinned scroll bars.
  m_hScrollSkin = (HBITMAP)::LoadImage(NULL, "skins\\ZelBG\\Zel_BAR.bmp", IMAGE_BITMAP, 0, 0,
                                       LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE);
  m_list.SubclassDlgItem(IDC_LIST, this);
  for (const char* name : m_t.names) m_list.AddString(velmora::AcpLiteral(name));
  m_list.SendMessage(LB_SETHORIZONTALEXTENT, 420);
  m_tree.SubclassDlgItem(IDC_TREE, this);
  for (int r = 0; r < 3; ++r) {
    HTREEITEM room = m_tree.InsertItem(velmora::AcpLiteral(m_t.rooms[r]));
    for (const char* person : m_t.people[r]) m_tree.InsertItem(velmora::AcpLiteral(person), room);
    m_tree.Expand(room, TVE_EXPAND);
  }
  AttachSkinScrollBars(&m_list, m_hScrollSkin);
  AttachSkinScrollBars(&m_tree, m_hScrollSkin);

  // Both slider configurations.
  m_volume.SubclassDlgItem(IDC_VOLUME, this);
  m_volume.SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);
  m_volume.SetChannelBitmaps(IDB_SLIDER_AFTER, IDB_SLIDER_BEFORE);
  m_volume.EnablePercentTip(TRUE);
  m_volume.SetStretchMode(FALSE);
  m_volume.SetMargin(4);
  m_volume.SetRange(0, 100);
  m_volume.SetPos(60);
  m_position.SubclassDlgItem(IDC_POSITION, this);
  m_position.SetThumbBitmap(IDB_POSITION_THUMB, 9, 11);
  m_position.SetChannelBitmaps(IDB_POSITION_AFTER, IDB_POSITION_BEFORE);
  m_position.SetStretchMode(TRUE);
  m_position.SetMargin(3);
  m_position.SetWindowPos(NULL, 0, 0, 186, 15, SWP_NOMOVE | SWP_NOZORDER);
  m_position.SetRange(0, 1000);
  m_position.SetPos(350);

  // Two level meters and one with moving stripes.
  for (auto [meter, id, pos] : {std::tuple{&m_microphone, IDC_MIC, 72}, std::tuple{&m_speaker, IDC_SPEAKER, 38}}) {
    meter->SubclassDlgItem(id, this);
    meter->SetBarColor(RGB(0, 0, 0));
    meter->SetRange32(0, 100);
    meter->SetPos(pos);
  }
  m_connecting.SubclassDlgItem(IDC_CONNECTING, this);
  m_connecting.SetIndeterminate(TRUE);

  // A page tab control with two pages.
  m_tabs.SubclassDlgItem(IDC_TABS, this);
  LPCTSTR pageClass = AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
  for (int i = 0; i < 2; ++i) {
    m_pages[i].CreateEx(0, pageClass, "", WS_CHILD, CRect(0, 0, 262, 76), &m_tabs, 0);
    HWND text = ::CreateWindowEx(0, "Static", velmora::AcpLiteral(m_t.pages[i]), WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 246, 60,
                                 m_pages[i].m_hWnd, NULL, NULL, NULL);
    ::SendMessage(text, WM_SETFONT, (WPARAM)GetFont()->m_hObject, FALSE);
    m_tabs.AddPage(&m_pages[i], velmora::AcpLiteral(m_t.tabs[i]));
  }
  m_pages[1].ShowWindow(SW_HIDE);  // every page added shows: the second waits for its tab

  // A bordered edit, subclassed after creation: a frame change gives it its frame.
  m_address.SubclassDlgItem(IDC_ADDRESS, this);
  m_address.SetWindowPos(NULL, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  m_address.SetWindowText(m_t.url);

  // The colour picker, made here as the chat panel makes it.
  m_colour.CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW)), "", WS_CHILD | WS_VISIBLE,
                    CRect(394, 324, 440, 350), this, IDC_COLOUR);
  m_colour.SetColor(RGB(0, 0, 255));

  const COLORREF red = RGB(255, 0, 0);
  for (auto [button, id, text] : {std::tuple{&m_ok, IDOK, velmora::AcpLiteral(m_t.ok)}, std::tuple{&m_cancel, IDCANCEL, velmora::AcpLiteral(m_t.cancel)}}) {
    button->SubclassDlgItem(id, this);
    button->SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"),
                       red);
    button->SetWindowText(text);
    button->SetTransparent(TRUE);
  }
  CenterWindow();  // at its skin's size
  return TRUE;
}

}  // namespace velskins
