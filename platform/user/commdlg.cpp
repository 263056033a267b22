// Common dialogs: file open and save, colour, font, and folder choice. Each is a
// template run by the dialog manager, so hooks and tests reach its controls
// by the ids Windows gives them (edt1, lst1, cmb1; COLOR_RED...; the folder
// list), and every string handed back is bounded by the caller's buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg.h"
#include "controls_internal.h"
#include "shlobj.h"

struct _ITEMIDLIST {
  char path[1];
};

namespace veluser {

namespace {

DWORD g_error = 0;

INT_PTR Run(HWND owner, const DLGDEF& d, DLGPROC proc, LPARAM param) {
  std::vector<BYTE> t(BuildDialogTemplate(&d, nullptr, 0));
  BuildDialogTemplate(&d, t.data(), (DWORD)t.size());
  return DialogBoxIndirectParamA(nullptr, (LPCDLGTEMPLATE)t.data(), owner, proc, param);
}

// title: UTF-8, as every string of a DLGDEF (a caller's code-page title is converted first).
DLGDEF Frame(const char* title, short cx, short cy, const std::vector<DLGITEMDEF>& items) {
  DLGDEF d{};
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  d.cx = cx, d.cy = cy;
  d.title = title;
  d.fontFace = "MS Sans Serif";
  d.pointSize = 8;
  d.items = items.data();
  d.itemCount = (int)items.size();
  return d;
}

char SepOf(const std::string& dir) { return dir.find('\\') != std::string::npos ? '\\' : '/'; }

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char sep = SepOf(dir);
  return dir.back() == sep ? dir + name : dir + sep + name;
}

std::string Parent(const std::string& dir) {
  char sep = SepOf(dir);
  size_t end = dir.size();
  while (end > 1 && dir[end - 1] == sep) --end;
  size_t p = dir.rfind(sep, end - 1);
  if (p == std::string::npos) return dir;
  if (p == 0 || (p == 2 && dir[1] == ':')) return dir.substr(0, p + 1);
  return dir.substr(0, p);
}

bool IsDir(const std::string& p) {
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Absolute(const std::string& p) {
  return !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':'));
}

bool Match(const char* pat, const char* s) {
  if (*pat == 0) return *s == 0;
  if (*pat == '*') return Match(pat + 1, s) || (*s && Match(pat, s + 1));
  if (*s && (*pat == '?' || tolower((unsigned char)*pat) == tolower((unsigned char)*s))) return Match(pat + 1, s + 1);
  return false;
}

bool MatchAny(const std::string& patterns, const std::string& name) {
  size_t a = 0;
  while (a <= patterns.size()) {
    size_t b = patterns.find(';', a);
    if (b == std::string::npos) b = patterns.size();
    std::string p = patterns.substr(a, b - a);
    while (!p.empty() && p[0] == ' ') p.erase(0, 1);
    if (p == "*.*" || p == "*" || Match(p.c_str(), name.c_str())) return true;
    a = b + 1;
  }
  return false;
}

// Sub-folders (and files matching the patterns, when asked) of a folder, sorted.
void List(const std::string& dir, const std::string* patterns, std::vector<std::string>& dirs,
          std::vector<std::string>& files) {
  dirs.clear();
  files.clear();
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Join(dir, "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string n = fd.cFileName;
    if (n == "." || n == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) dirs.push_back(n);
    else if (patterns && MatchAny(*patterns, n)) files.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  auto less = [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
  std::sort(dirs.begin(), dirs.end(), less);
  std::sort(files.begin(), files.end(), less);
}

// A path as this system writes it: "C:\\tmp\\x" (the kernel's form of a
// Linux path) shows as "/tmp/x"; a relative path keeps its form.
std::string LinuxForm(std::string p) {
  if (p.size() >= 2 && isalpha((unsigned char)p[0]) && p[1] == ':') p.erase(0, 2);
  else if (p.empty() || p[0] != '\\') return p;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p.empty() ? "/" : p;
}

std::string CurrentDir() {
  char buf[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof(buf), buf);
  return buf[0] ? LinuxForm(buf) : ".";
}

// ---- files ---------------------------------------------------------------------------------------------

struct FileState {
  OPENFILENAMEA* ofn;
  bool save;
  std::string dir;
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns
  std::vector<std::string> dirs, files;
};

void Fill(HWND dlg, FileState* s) {
  int f = (int)SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0);
  std::string pat = f >= 0 && f < (int)s->filters.size() ? s->filters[f].second : "*.*";
  List(s->dir, &pat, s->dirs, s->files);
  HWND lb = GetDlgItem(dlg, lst1);
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM) "[..]");
  for (auto& d : s->dirs) SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)("[" + d + "]").c_str());
  for (auto& n : s->files) SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)n.c_str());
  SetDlgItemTextA(dlg, stc1, s->dir.c_str());
}

void Go(HWND dlg, FileState* s, const std::string& dir) {
  s->dir = dir;
  Fill(dlg, s);
}

// The list item as a folder path, or empty for a file.
std::string FolderOf(FileState* s, int i) {
  if (i == 0) return Parent(s->dir);
  if (i > 0 && i <= (int)s->dirs.size()) return Join(s->dir, s->dirs[i - 1]);
  return {};
}

bool Finish(HWND dlg, FileState* s) {
  char text[MAX_PATH * 2];
  GetDlgItemTextA(dlg, edt1, text, sizeof(text));
  std::string name = LinuxForm(text);
  if (name.empty()) {
    int i = (int)SendDlgItemMessageA(dlg, lst1, LB_GETCURSEL, 0, 0);
    std::string folder = FolderOf(s, i);
    if (!folder.empty()) Go(dlg, s, folder);
    return false;
  }
  std::string full = Absolute(name) ? name : Join(s->dir, name);
  if (IsDir(full)) {
    Go(dlg, s, full);
    SetDlgItemTextA(dlg, edt1, "");
    return false;
  }
  OPENFILENAMEA* o = s->ofn;
  char sep = SepOf(full);
  size_t off = full.find_last_of(sep == '\\' ? "\\" : "/");
  off = off == std::string::npos ? 0 : off + 1;
  if (s->save && o->lpstrDefExt && o->lpstrDefExt[0] && full.find('.', off) == std::string::npos)
    full += std::string(".") + o->lpstrDefExt;
  std::string title = full.substr(off);
  char title_buf[64];
  GetWindowTextA(dlg, title_buf, sizeof(title_buf));
  if (s->save && (o->Flags & OFN_OVERWRITEPROMPT) && Exists(full)) {
    std::string q = title + velmora::Utf8ToAcp(UiTextOf(UiText::kAlreadyExists));
    if (MessageBoxA(dlg, q.c_str(), title_buf, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return false;
  }
  if (!s->save && (o->Flags & OFN_FILEMUSTEXIST) && !Exists(full)) {
    std::string q = title + velmora::Utf8ToAcp(UiTextOf(UiText::kFileNotFound));
    MessageBoxA(dlg, q.c_str(), title_buf, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (full.size() + 1 > o->nMaxFile) {
    // Too small: the size needed goes in the buffer's first two bytes, as Windows does.
    if (o->lpstrFile && o->nMaxFile >= 2) {
      WORD need = (WORD)std::min<size_t>(full.size() + 1, 0xFFFF);
      memcpy(o->lpstrFile, &need, sizeof(need));
    }
    g_error = FNERR_BUFFERTOOSMALL;
    EndDialog(dlg, FALSE);
    return true;
  }
  memcpy(o->lpstrFile, full.c_str(), full.size() + 1);
  o->nFileOffset = (WORD)off;
  size_t dot = full.rfind('.');
  o->nFileExtension = (WORD)(dot != std::string::npos && dot >= off ? dot + 1 : 0);
  if (o->lpstrFileTitle && o->nMaxFileTitle) CopyOut(title, o->lpstrFileTitle, (int)o->nMaxFileTitle);
  int f = (int)SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0);
  if (f >= 0) o->nFilterIndex = (DWORD)f + 1;
  EndDialog(dlg, TRUE);
  return true;
}

INT_PTR CALLBACK FileProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = (FileState*)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG: {
      s = (FileState*)lp;
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      for (auto& f : s->filters) SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, (LPARAM)f.first.c_str());
      int fi = (int)s->ofn->nFilterIndex - 1;
      SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, fi >= 0 && fi < (int)s->filters.size() ? fi : 0, 0);
      if (s->ofn->lpstrFile && s->ofn->nMaxFile && s->ofn->lpstrFile[0]) {
        std::string init = LinuxForm(std::string(s->ofn->lpstrFile, strnlen(s->ofn->lpstrFile, s->ofn->nMaxFile)));
        char sep = SepOf(init);
        size_t p = init.rfind(sep);
        if (p != std::string::npos && Absolute(init)) {
          if (IsDir(init.substr(0, p + 1))) s->dir = init.substr(0, p == 0 ? 1 : p);
          init = init.substr(p + 1);
        }
        SetDlgItemTextA(dlg, edt1, init.c_str());
      }
      Fill(dlg, s);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: Finish(dlg, s); return TRUE;
        case IDCANCEL: EndDialog(dlg, FALSE); return TRUE;
        case cmb1:
          if (HIWORD(wp) == CBN_SELCHANGE) Fill(dlg, s);
          return TRUE;
        case lst1: {
          int i = (int)SendDlgItemMessageA(dlg, lst1, LB_GETCURSEL, 0, 0);
          std::string folder = FolderOf(s, i);
          int fi = i - 1 - (int)s->dirs.size();
          if (HIWORD(wp) == LBN_SELCHANGE && folder.empty() && fi >= 0 && fi < (int)s->files.size())
            SetDlgItemTextA(dlg, edt1, s->files[fi].c_str());
          if (HIWORD(wp) == LBN_DBLCLK) {
            if (!folder.empty()) Go(dlg, s, folder);
            else Finish(dlg, s);
          }
          return TRUE;
        }
      }
      return FALSE;
  }
  return FALSE;
}

BOOL FileDialog(OPENFILENAMEA* o, bool save) {
  g_error = 0;
  if (!o || o->lStructSize < sizeof(OPENFILENAMEA) - sizeof(LPCSTR) - sizeof(LPOFNHOOKPROC) - sizeof(LPARAM)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!o->lpstrFile || o->nMaxFile == 0) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  FileState s{o, save, o->lpstrInitialDir && o->lpstrInitialDir[0] ? LinuxForm(o->lpstrInitialDir) : CurrentDir(),
              {}, {}, {}};
  for (const char* p = o->lpstrFilter; p && *p;) {
    std::string name = p;
    p += name.size() + 1;
    std::string pat = *p ? p : "*.*";
    if (*p) p += pat.size() + 1;
    s.filters.emplace_back(name, pat);
  }
  if (s.filters.empty()) s.filters.emplace_back(velmora::Utf8ToAcp(UiTextOf(UiText::kAllFiles)), "*.*");
  std::vector<DLGITEMDEF> items = {
      {"Static", UiTextOf(UiText::kLookIn), IDC_STATIC, SS_LEFT, 0, 7, 7, 40, 8},
      {"Static", "", stc1, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 50, 7, 203, 8},
      {"ListBox", "", lst1, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 7, 20, 246, 80},
      {"Static", UiTextOf(UiText::kFileName), IDC_STATIC, SS_LEFT, 0, 7, 106, 45, 8},
      {"Edit", "", edt1, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 55, 104, 140, 12},
      {"Static", UiTextOf(UiText::kFilesOfType), IDC_STATIC, SS_LEFT, 0, 7, 122, 46, 8},
      {"ComboBox", "", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 55, 120, 140, 60},
      {"Button", save ? UiTextOf(UiText::kSave) : UiTextOf(UiText::kOpen), IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 203,
       103, 50, 14},
      {"Button", UiTextOf(UiText::kCancel), IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 203, 120, 50, 14},
  };
  // The name edit comes first in the tab order, as on Windows.
  std::rotate(items.begin(), items.begin() + 3, items.begin() + 5);
  std::string title = o->lpstrTitle ? velmora::AcpToUtf8(o->lpstrTitle)
                      : save        ? UiTextOf(UiText::kSaveTitle)
                                    : UiTextOf(UiText::kOpenTitle);
  return Run(o->hwndOwner, Frame(title.c_str(), 260, 142, items), FileProc, (LPARAM)&s) == TRUE;
}

// ---- colour ------------------------------------------------------------------------------------------------

constexpr int kGrid = 720, kPreview = 709;
const COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),   RGB(128, 255, 255),
    RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255), RGB(255, 0, 0),     RGB(255, 255, 0),
    RGB(128, 255, 0),   RGB(0, 255, 64),    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192),
    RGB(255, 0, 255),   RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),   RGB(128, 0, 0),
    RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),    RGB(0, 0, 255),     RGB(0, 0, 160),
    RGB(128, 0, 128),   RGB(128, 0, 255),   RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),
    RGB(0, 64, 64),     RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128), RGB(64, 128, 128),
    RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255)};

COLORREF EditsColour(HWND dlg) {
  auto v = [&](int id) { return std::min<UINT>(GetDlgItemInt(dlg, id, nullptr, FALSE), 255); };
  return RGB(v(COLOR_RED), v(COLOR_GREEN), v(COLOR_BLUE));
}

void ShowColour(HWND dlg, COLORREF c) {
  SetDlgItemInt(dlg, COLOR_RED, GetRValue(c), FALSE);
  SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(c), FALSE);
  SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(c), FALSE);
  InvalidateRect(GetDlgItem(dlg, kPreview), nullptr, FALSE);
}

INT_PTR CALLBACK ColourProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* cc = (CHOOSECOLORA*)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      ShowColour(dlg, ((CHOOSECOLORA*)lp)->rgbResult);
      return TRUE;
    case WM_DRAWITEM: {
      auto* d = (DRAWITEMSTRUCT*)lp;
      if (d->CtlID == kPreview) {
        HBRUSH b = CreateSolidBrush(EditsColour(dlg));
        FillRect(d->hDC, &d->rcItem, b);
        DeleteObject(b);
        DrawEdge(d->hDC, &d->rcItem, EDGE_SUNKEN, BF_RECT);
      } else if (d->CtlID == kGrid) {
        int cw = (d->rcItem.right - d->rcItem.left) / 8, ch = (d->rcItem.bottom - d->rcItem.top) / 6;
        for (int i = 0; i < 48; ++i) {
          RECT r{d->rcItem.left + (i % 8) * cw + 2, d->rcItem.top + (i / 8) * ch + 2, 0, 0};
          r.right = r.left + cw - 4, r.bottom = r.top + ch - 4;
          HBRUSH b = CreateSolidBrush(kBasic[i]);
          FillRect(d->hDC, &r, b);
          DeleteObject(b);
          DrawEdge(d->hDC, &r, EDGE_SUNKEN, BF_RECT);
        }
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kGrid: {
          if (HIWORD(wp) != STN_CLICKED) return TRUE;
          DWORD pos = GetMessagePos();
          POINT p{(short)LOWORD(pos), (short)HIWORD(pos)};
          HWND g = GetDlgItem(dlg, kGrid);
          ScreenToClient(g, &p);
          RECT rc;
          GetClientRect(g, &rc);
          int col = p.x * 8 / std::max(1, (int)rc.right), row = p.y * 6 / std::max(1, (int)rc.bottom);
          if (col >= 0 && col < 8 && row >= 0 && row < 6) ShowColour(dlg, kBasic[row * 8 + col]);
          return TRUE;
        }
        case COLOR_RED:
        case COLOR_GREEN:
        case COLOR_BLUE:
          if (HIWORD(wp) == EN_CHANGE) InvalidateRect(GetDlgItem(dlg, kPreview), nullptr, FALSE);
          return TRUE;
        case IDOK:
          cc->rgbResult = EditsColour(dlg);
          EndDialog(dlg, TRUE);
          return TRUE;
        case IDCANCEL: EndDialog(dlg, FALSE); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- folders -------------------------------------------------------------------------------------------------

struct FolderState {
  BROWSEINFOA* bi;
  std::string dir;
  std::vector<std::string> dirs, none;
};

void FillFolders(HWND dlg, FolderState* s) {
  List(s->dir, nullptr, s->dirs, s->none);
  HWND lb = GetDlgItem(dlg, IDC_BROWSE_LIST);
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM) "[..]");
  for (auto& d : s->dirs) SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)("[" + d + "]").c_str());
  SetDlgItemTextA(dlg, IDC_BROWSE_PATH, s->dir.c_str());
  if (s->bi->lpfn) s->bi->lpfn(dlg, BFFM_SELCHANGED, 0, s->bi->lParam);
}

INT_PTR CALLBACK FolderProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = (FolderState*)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      s = (FolderState*)lp;
      FillFolders(dlg, s);
      if (s->bi->lpfn) s->bi->lpfn(dlg, BFFM_INITIALIZED, 0, s->bi->lParam);
      return TRUE;
    case BFFM_SETSELECTIONA:
      if (wp && lp && IsDir((const char*)lp)) {
        s->dir = LinuxForm((const char*)lp);
        FillFolders(dlg, s);
      }
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDC_BROWSE_LIST:
          if (HIWORD(wp) == LBN_DBLCLK) {
            int i = (int)SendDlgItemMessageA(dlg, IDC_BROWSE_LIST, LB_GETCURSEL, 0, 0);
            if (i == 0) s->dir = Parent(s->dir);
            else if (i > 0 && i <= (int)s->dirs.size()) s->dir = Join(s->dir, s->dirs[i - 1]);
            FillFolders(dlg, s);
          }
          return TRUE;
        case IDOK: {
          int i = (int)SendDlgItemMessageA(dlg, IDC_BROWSE_LIST, LB_GETCURSEL, 0, 0);
          if (i > 0 && i <= (int)s->dirs.size()) s->dir = Join(s->dir, s->dirs[i - 1]);
          EndDialog(dlg, TRUE);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, FALSE); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- fonts -------------------------------------------------------------------------------------------------

// The faces the drawing layer realises: Latin faces, the Chinese face (and its
// vertical form, listed unless CF_NOVERTFONTS) and the fixed-metric test face.
// UTF-8 here; the boxes hold them in the code page.
const char* const kFaces[] = {"@宋体", "Arial", "Courier New", "MS Sans Serif", "Tahoma", "Times New Roman",
                              "VelmoraTestFixed", "宋体"};
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
const struct {
  const char* name;
  COLORREF rgb;
} kColours[] = {{"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
                {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
                {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
                {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
                {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
                {"White", RGB(255, 255, 255)}};

struct FontState {
  CHOOSEFONTA* cf;
  std::vector<COLORREF> colours;  // by index of the colour box
  int dpi = 96;
};

bool IsChinese(const std::string& face) { return face.find(velmora::Utf8ToAcp("宋体")) != std::string::npos; }

std::string BoxText(HWND dlg, int id) {
  char buf[LF_FACESIZE * 2] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof(buf));
  return buf;
}

// The size box as tenths of a point; 0 when it holds no usable size.
int TenthsOf(const std::string& text) {
  char* end = nullptr;
  double v = strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  if (text.empty() || !end || *end || !(v >= 1 && v <= 1638)) return 0;
  return (int)(v * 10 + 0.5);
}

// What the boxes and checks say, as a font; false when the size is unusable.
bool Chosen(HWND dlg, FontState* s, LOGFONTA& lf, int& tenths, COLORREF& colour) {
  CHOOSEFONTA* cf = s->cf;
  tenths = TenthsOf(BoxText(dlg, cmb3));
  if (!tenths) return false;
  if (!(cf->Flags & CF_INITTOLOGFONTSTRUCT)) lf = LOGFONTA{};
  std::string face = BoxText(dlg, cmb1);
  int style = (int)SendDlgItemMessageA(dlg, cmb2, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)BoxText(dlg, cmb2).c_str());
  if (style < 0) style = 0;
  lf.lfHeight = -MulDiv(tenths, s->dpi, 720);
  lf.lfWidth = 0;
  lf.lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & 1) ? TRUE : FALSE;
  if (cf->Flags & CF_EFFECTS) {
    lf.lfStrikeOut = IsDlgButtonChecked(dlg, chx1) == BST_CHECKED;
    lf.lfUnderline = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
  }
  lf.lfCharSet = IsChinese(face) ? GB2312_CHARSET : ANSI_CHARSET;
  CopyOut(face, lf.lfFaceName, LF_FACESIZE);
  int c = (int)SendDlgItemMessageA(dlg, cmb4, CB_GETCURSEL, 0, 0);
  colour = c >= 0 && c < (int)s->colours.size() ? s->colours[c] : cf->rgbColors;
  return true;
}

void DrawSample(HWND dlg, FontState* s, const DRAWITEMSTRUCT* d) {
  FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  LOGFONTA lf = *s->cf->lpLogFont;
  int tenths;
  COLORREF colour;
  if (!Chosen(dlg, s, lf, tenths, colour)) return;
  std::string face = lf.lfFaceName;
  if (!face.empty() && face[0] == '@') CopyOut(face.substr(1), lf.lfFaceName, LF_FACESIZE);
  HFONT f = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(d->hDC, f);
  SetBkMode(d->hDC, TRANSPARENT);
  SetTextColor(d->hDC, colour);
  RECT r = d->rcItem;
  std::string text = velmora::Utf8ToAcp(IsChinese(face) ? "AaBb中文字体" : "AaBbYyZz");
  DrawText(d->hDC, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(d->hDC, old);
  DeleteObject(f);
}

void InitFont(HWND dlg, FontState* s) {
  CHOOSEFONTA* cf = s->cf;
  for (const char* f : kFaces)
    if (!(f[0] == '@' && (cf->Flags & CF_NOVERTFONTS)))
      SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, (LPARAM)velmora::Utf8ToAcp(f).c_str());
  for (const char* st : kStyles) SendDlgItemMessageA(dlg, cmb2, CB_ADDSTRING, 0, (LPARAM)st);
  for (int pt : kSizes)
    if (!(cf->Flags & CF_LIMITSIZE) || (pt >= cf->nSizeMin && pt <= cf->nSizeMax))
      SendDlgItemMessageA(dlg, cmb3, CB_ADDSTRING, 0, (LPARAM)std::to_string(pt).c_str());
  std::string face = "MS Sans Serif";
  int tenths = 80, style = 0;
  const LOGFONTA& lf = *cf->lpLogFont;
  if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
    face.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    if (lf.lfHeight) {
      // Whole points where the height allows, else the half point that gives it (14 px: 10.5 pt).
      int h = std::abs((int)lf.lfHeight);
      tenths = MulDiv(h, 72, s->dpi) * 10;
      int half = h * 72 / s->dpi * 10 + 5;
      if (MulDiv(tenths, s->dpi, 720) != h && MulDiv(half, s->dpi, 720) == h) tenths = half;
      tenths = std::max(10, tenths);
    }
    style = (lf.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (lf.lfItalic ? 1 : 0);
    CheckDlgButton(dlg, chx1, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, chx2, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
  }
  int fi = (int)SendDlgItemMessageA(dlg, cmb1, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)face.c_str());
  if (fi >= 0) SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, fi, 0);
  else SetDlgItemTextA(dlg, cmb1, face.c_str());
  SendDlgItemMessageA(dlg, cmb2, CB_SETCURSEL, style, 0);
  char size[16];
  snprintf(size, sizeof(size), tenths % 10 ? "%d.%d" : "%d", tenths / 10, tenths % 10);
  int si = (int)SendDlgItemMessageA(dlg, cmb3, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)size);
  if (si >= 0) SendDlgItemMessageA(dlg, cmb3, CB_SETCURSEL, si, 0);
  else SetDlgItemTextA(dlg, cmb3, size);
  if (cf->Flags & CF_EFFECTS) {
    int pick = -1;
    for (auto& c : kColours) {
      if (c.rgb == cf->rgbColors) pick = (int)s->colours.size();
      s->colours.push_back(c.rgb);
      SendDlgItemMessageA(dlg, cmb4, CB_ADDSTRING, 0, (LPARAM)c.name);
    }
    if (pick < 0) {  // a colour not in the list keeps its own entry
      pick = (int)s->colours.size();
      s->colours.push_back(cf->rgbColors);
      SendDlgItemMessageA(dlg, cmb4, CB_ADDSTRING, 0, (LPARAM) "Custom");
    }
    SendDlgItemMessageA(dlg, cmb4, CB_SETCURSEL, pick, 0);
  }
}

INT_PTR CALLBACK FontProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = (FontState*)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      InitFont(dlg, (FontState*)lp);
      return TRUE;
    case WM_DRAWITEM:
      if (((DRAWITEMSTRUCT*)lp)->CtlID == stc5) DrawSample(dlg, s, (DRAWITEMSTRUCT*)lp);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case cmb1:
        case cmb2:
        case cmb3:
        case cmb4:
        case chx1:
        case chx2: InvalidateRect(GetDlgItem(dlg, stc5), nullptr, FALSE); return TRUE;
        case IDOK: {
          CHOOSEFONTA* cf = s->cf;
          LOGFONTA lf = *cf->lpLogFont;
          int tenths;
          COLORREF colour;
          if (!Chosen(dlg, s, lf, tenths, colour)) {
            MessageBoxA(dlg, "Size must be a number.", "Font", MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dlg, cmb3));
            return TRUE;
          }
          if ((cf->Flags & CF_LIMITSIZE) && (tenths < cf->nSizeMin * 10 || tenths > cf->nSizeMax * 10)) {
            char text[64];
            snprintf(text, sizeof(text), "Size must be between %d and %d points.", cf->nSizeMin, cf->nSizeMax);
            MessageBoxA(dlg, text, "Font", MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dlg, cmb3));
            return TRUE;
          }
          if ((cf->Flags & CF_FORCEFONTEXIST) &&
              SendDlgItemMessageA(dlg, cmb1, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)lf.lfFaceName) < 0) {
            MessageBoxA(dlg, "There is no font with that name.\nChoose a font from the list of fonts.", "Font",
                        MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dlg, cmb1));
            return TRUE;
          }
          *cf->lpLogFont = lf;
          cf->iPointSize = tenths;
          if (cf->Flags & CF_EFFECTS) cf->rgbColors = colour;
          cf->nFontType = (WORD)(SCREEN_FONTTYPE | (lf.lfWeight >= FW_SEMIBOLD ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
                                 (lf.lfItalic ? ITALIC_FONTTYPE : 0));
          EndDialog(dlg, TRUE);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, FALSE); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

}  // namespace veluser

using namespace veluser;

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return FileDialog(ofn, false); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return FileDialog(ofn, true); }
DWORD WINAPI CommDlgExtendedError() { return g_error; }

BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc) {
  g_error = 0;
  if (!cc || cc->lStructSize < sizeof(CHOOSECOLORA) - sizeof(LPCSTR) - sizeof(LPCCHOOKPROC)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::vector<DLGITEMDEF> items = {
      {"Static", UiTextOf(UiText::kBasicColours), IDC_STATIC, SS_LEFT, 0, 7, 4, 100, 8},
      {"Static", "", kGrid, SS_OWNERDRAW | SS_NOTIFY, 0, 7, 14, 136, 60},
      {"Static", UiTextOf(UiText::kRed), IDC_STATIC, SS_LEFT, 0, 7, 82, 24, 8},
      {"Edit", "", COLOR_RED, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 35, 80, 28, 12},
      {"Static", UiTextOf(UiText::kGreen), IDC_STATIC, SS_LEFT, 0, 7, 96, 24, 8},
      {"Edit", "", COLOR_GREEN, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 35, 94, 28, 12},
      {"Static", UiTextOf(UiText::kBlue), IDC_STATIC, SS_LEFT, 0, 7, 110, 24, 8},
      {"Edit", "", COLOR_BLUE, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 35, 108, 28, 12},
      {"Static", "", kPreview, SS_OWNERDRAW, 0, 75, 80, 68, 40},
      {"Button", UiTextOf(UiText::kOk), IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 128, 64, 14},
      {"Button", UiTextOf(UiText::kCancel), IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 79, 128, 64, 14},
  };
  return Run(cc->hwndOwner, Frame(UiTextOf(UiText::kColourTitle), 150, 149, items), ColourProc, (LPARAM)cc) == TRUE;
}

BOOL WINAPI ChooseFontA(LPCHOOSEFONTA cf) {
  g_error = 0;
  if (!cf || cf->lStructSize < sizeof(CHOOSEFONTA)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!cf->lpLogFont) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  FontState s{cf, {}};
  HDC screen = GetDC(nullptr);
  s.dpi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  bool effects = cf->Flags & CF_EFFECTS;
  std::vector<DLGITEMDEF> items = {
      {"Static", UiTextOf(UiText::kFontName), IDC_STATIC, SS_LEFT, 0, 7, 7, 98, 9},
      {"ComboBox", "", cmb1, CBS_SIMPLE | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 7, 16, 98, 76},
      {"Static", UiTextOf(UiText::kFontStyle), IDC_STATIC, SS_LEFT, 0, 110, 7, 74, 9},
      {"ComboBox", "", cmb2, CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP, 0, 110, 16, 74, 76},
      {"Static", UiTextOf(UiText::kFontSize), IDC_STATIC, SS_LEFT, 0, 189, 7, 36, 9},
      {"ComboBox", "", cmb3, CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP, 0, 189, 16, 36, 76},
      {"Button", UiTextOf(UiText::kOk), IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 231, 16, 45, 14},
      {"Button", UiTextOf(UiText::kCancel), IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 231, 32, 45, 14},
      {"Button", UiTextOf(UiText::kSample), grp2, BS_GROUPBOX, 0, 98, 97, 127, 49},
      {"Static", "", stc5, SS_OWNERDRAW, 0, 104, 106, 115, 35},
  };
  if (effects) {
    std::vector<DLGITEMDEF> more = {
        {"Button", UiTextOf(UiText::kEffects), grp1, BS_GROUPBOX, 0, 7, 97, 84, 72},
        {"Button", UiTextOf(UiText::kStrikeout), chx1, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 13, 110, 70, 10},
        {"Button", UiTextOf(UiText::kUnderline), chx2, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 13, 123, 70, 10},
        {"Static", UiTextOf(UiText::kFontColour), IDC_STATIC, SS_LEFT, 0, 13, 137, 30, 9},
        {"ComboBox", "", cmb4, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 13, 147, 70, 100},
    };
    items.insert(items.begin() + 6, more.begin(), more.end());
  }
  return Run(cf->hwndOwner, Frame(UiTextOf(UiText::kFontTitle), 283, effects ? 176 : 153, items), FontProc,
             (LPARAM)&s) == TRUE;
}

LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi) {
  if (!bi) return nullptr;
  FolderState s{bi, CurrentDir(), {}, {}};
  std::string heading = bi->lpszTitle ? velmora::AcpToUtf8(bi->lpszTitle) : "";
  std::vector<DLGITEMDEF> items = {
      {"Static", heading.c_str(), IDC_STATIC, SS_LEFT | SS_NOPREFIX, 0, 7, 7, 186, 16},
      {"Static", "", IDC_BROWSE_PATH, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 7, 26, 186, 8},
      {"ListBox", "", IDC_BROWSE_LIST, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 7, 38, 186, 84},
      {"Button", UiTextOf(UiText::kOk), IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 87, 128, 50, 14},
      {"Button", UiTextOf(UiText::kCancel), IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 143, 128, 50, 14},
  };
  if (Run(bi->hwndOwner, Frame(UiTextOf(UiText::kFolderTitle), 200, 149, items), FolderProc, (LPARAM)&s) != TRUE)
    return nullptr;
  if (bi->pszDisplayName) {
    std::string name = s.dir;
    char sep = SepOf(name);
    size_t p = name.find_last_of(sep);
    if (p != std::string::npos && p + 1 < name.size()) name = name.substr(p + 1);
    CopyOut(name, bi->pszDisplayName, MAX_PATH);
  }
  auto* pidl = (LPITEMIDLIST)malloc(s.dir.size() + 1);
  if (pidl) memcpy(pidl->path, s.dir.c_str(), s.dir.size() + 1);
  return pidl;
}

BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
  if (!pidl || !path) return FALSE;
  size_t n = strlen(pidl->path);
  if (n + 1 > MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  memcpy(path, pidl->path, n + 1);
  return TRUE;
}

void WINAPI ILFree(LPITEMIDLIST pidl) { free(pidl); }
