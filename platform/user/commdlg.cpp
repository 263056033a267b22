// Common dialogs: file open and save, colour, and folder choice. Each is a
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

std::string CurrentDir() {
  char buf[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof(buf), buf);
  return buf[0] ? buf : ".";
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
  std::string name = text;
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
    std::string q = title + " already exists.\nDo you want to replace it?";
    if (MessageBoxA(dlg, q.c_str(), title_buf, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return false;
  }
  if (!s->save && (o->Flags & OFN_FILEMUSTEXIST) && !Exists(full)) {
    std::string q = title + "\nFile not found.\nPlease verify the correct file name was given.";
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
        std::string init(s->ofn->lpstrFile, strnlen(s->ofn->lpstrFile, s->ofn->nMaxFile));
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
  FileState s{o, save, o->lpstrInitialDir && o->lpstrInitialDir[0] ? o->lpstrInitialDir : CurrentDir(), {}, {}, {}};
  for (const char* p = o->lpstrFilter; p && *p;) {
    std::string name = p;
    p += name.size() + 1;
    std::string pat = *p ? p : "*.*";
    if (*p) p += pat.size() + 1;
    s.filters.emplace_back(name, pat);
  }
  if (s.filters.empty()) s.filters.emplace_back("All Files (*.*)", "*.*");
  std::vector<DLGITEMDEF> items = {
      {"Static", "Look &in:", IDC_STATIC, SS_LEFT, 0, 7, 7, 40, 8},
      {"Static", "", stc1, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 50, 7, 203, 8},
      {"ListBox", "", lst1, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 7, 20, 246, 80},
      {"Static", "File &name:", IDC_STATIC, SS_LEFT, 0, 7, 106, 45, 8},
      {"Edit", "", edt1, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 55, 104, 140, 12},
      {"Static", "Files of &type:", IDC_STATIC, SS_LEFT, 0, 7, 122, 46, 8},
      {"ComboBox", "", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 55, 120, 140, 60},
      {"Button", save ? "&Save" : "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 203, 103, 50, 14},
      {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 203, 120, 50, 14},
  };
  // The name edit comes first in the tab order, as on Windows.
  std::rotate(items.begin(), items.begin() + 3, items.begin() + 5);
  const char* title = o->lpstrTitle ? o->lpstrTitle : save ? "Save As" : "Open";
  return Run(o->hwndOwner, Frame(title, 260, 142, items), FileProc, (LPARAM)&s) == TRUE;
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
        s->dir = (const char*)lp;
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
      {"Static", "&Basic colours:", IDC_STATIC, SS_LEFT, 0, 7, 4, 100, 8},
      {"Static", "", kGrid, SS_OWNERDRAW | SS_NOTIFY, 0, 7, 14, 136, 60},
      {"Static", "&Red:", IDC_STATIC, SS_LEFT, 0, 7, 82, 24, 8},
      {"Edit", "", COLOR_RED, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 35, 80, 28, 12},
      {"Static", "&Green:", IDC_STATIC, SS_LEFT, 0, 7, 96, 24, 8},
      {"Edit", "", COLOR_GREEN, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 35, 94, 28, 12},
      {"Static", "Bl&ue:", IDC_STATIC, SS_LEFT, 0, 7, 110, 24, 8},
      {"Edit", "", COLOR_BLUE, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 35, 108, 28, 12},
      {"Static", "", kPreview, SS_OWNERDRAW, 0, 75, 80, 68, 40},
      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 128, 64, 14},
      {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 79, 128, 64, 14},
  };
  return Run(cc->hwndOwner, Frame("Color", 150, 149, items), ColourProc, (LPARAM)cc) == TRUE;
}

LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi) {
  if (!bi) return nullptr;
  FolderState s{bi, CurrentDir(), {}, {}};
  std::vector<DLGITEMDEF> items = {
      {"Static", bi->lpszTitle ? bi->lpszTitle : "", IDC_STATIC, SS_LEFT | SS_NOPREFIX, 0, 7, 7, 186, 16},
      {"Static", "", IDC_BROWSE_PATH, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 7, 26, 186, 8},
      {"ListBox", "", IDC_BROWSE_LIST, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 7, 38, 186, 84},
      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 87, 128, 50, 14},
      {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 143, 128, 50, 14},
  };
  if (Run(bi->hwndOwner, Frame("Browse for Folder", 200, 149, items), FolderProc, (LPARAM)&s) != TRUE)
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
