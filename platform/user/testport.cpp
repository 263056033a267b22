// The test port: with VELMORA_TEST_PORT=PATH a program answers, on a Unix
// socket it makes at PATH (owner-only), what a test in another process
// asks about its windows. It only reads: the windows, their rectangles and
// texts, and the items of tree views and list boxes; input reaches the
// program through its screen as a user's does. One line per request:
//   windows      one line per visible window, "W HWND PARENT CLASS ID LEFT
//                TOP RIGHT BOTTOM TEXT", then "."
//   items HWND   one line per item of a tree view (depth first) or list
//                box, "I TEXT", then "."
//   rects HWND   one line per shown item of a tree view (depth first), its
//                label's screen rectangle, "R LEFT TOP RIGHT BOTTOM TEXT",
//                then "." (where a test's pointer clicks an item)
// Texts are UTF-8 with "\\", "\n" and "\r" escaped; handles are hex.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commctrl.h"
#include "platform_internal.h"
#include "windows.h"

namespace veluser {

namespace {

constexpr UINT kAnswerMs = 2000;  // a window whose thread does not answer gives no text

std::string Escaped(const std::string& acp) {
  std::string out;
  for (char c : velmora::AcpToUtf8(acp)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Hex(const void* p) {
  char b[32];
  snprintf(b, sizeof b, "%llx", (unsigned long long)(uintptr_t)p);
  return b;
}

std::string TextOf(HWND w) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, kAnswerMs, &len)) return "";
  std::vector<char> buf(size_t(len) + 1, 0);
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, WPARAM(buf.size()), LPARAM(buf.data()), SMTO_BLOCK, kAnswerMs, &got))
    return "";
  return std::string(buf.data(), std::min<size_t>(size_t(got), len));
}

BOOL CALLBACK Collect(HWND w, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

std::string Windows() {
  std::vector<HWND> tops, all;
  EnumWindows(Collect, LPARAM(&tops));
  for (HWND t : tops) {
    all.push_back(t);
    EnumChildWindows(t, Collect, LPARAM(&all));
  }
  std::string out;
  for (HWND w : all) {
    if (!IsWindowVisible(w)) continue;
    char cls[128] = "";
    GetClassNameA(w, cls, sizeof cls);
    RECT r{};
    GetWindowRect(w, &r);
    out += "W " + Hex(w) + " " + Hex(GetParent(w)) + " " + cls + " " + std::to_string(GetDlgCtrlID(w)) + " " +
           std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom) + " " + Escaped(TextOf(w)) + "\n";
  }
  return out + ".\n";
}

std::string Items(HWND w, bool rects) {
  std::string out;
  char cls[128] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (strcmp(cls, WC_TREEVIEWA) == 0) {
    // Depth first: each item, then its children, then its next sibling.
    std::vector<LPARAM> stack;
    DWORD_PTR item = 0;
    SendMessageTimeoutA(w, TVM_GETNEXTITEM, TVGN_ROOT, 0, SMTO_BLOCK, kAnswerMs, &item);
    while (item || !stack.empty()) {
      if (!item) {
        DWORD_PTR next = 0;
        SendMessageTimeoutA(w, TVM_GETNEXTITEM, TVGN_NEXT, stack.back(), SMTO_BLOCK, kAnswerMs, &next);
        stack.pop_back();
        item = next;
        continue;
      }
      char text[512] = "";
      TVITEMA tv{};
      tv.mask = TVIF_TEXT;
      tv.hItem = HTREEITEM(item);
      tv.pszText = text;
      tv.cchTextMax = sizeof text;
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(w, TVM_GETITEMA, 0, LPARAM(&tv), SMTO_BLOCK, kAnswerMs, &ignored);
      if (!rects) {
        out += "I " + Escaped(text) + "\n";
      } else {
        // In: the item; out: its label's rectangle. A collapsed item has none.
        RECT r{};
        const HTREEITEM asked = HTREEITEM(item);
        memcpy(&r, &asked, sizeof asked);
        DWORD_PTR shown = 0;
        if (SendMessageTimeoutA(w, TVM_GETITEMRECT, TRUE, LPARAM(&r), SMTO_BLOCK, kAnswerMs, &shown) && shown) {
          MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
          out += "R " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                 std::to_string(r.bottom) + " " + Escaped(text) + "\n";
        }
      }
      stack.push_back(LPARAM(item));
      DWORD_PTR child = 0;
      SendMessageTimeoutA(w, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item), SMTO_BLOCK, kAnswerMs, &child);
      item = child;
    }
  } else if (!rects && strcasecmp(cls, "ListBox") == 0) {
    DWORD_PTR count = 0;
    SendMessageTimeoutA(w, LB_GETCOUNT, 0, 0, SMTO_BLOCK, kAnswerMs, &count);
    for (DWORD_PTR i = 0; i < count && i < 10000; i++) {
      DWORD_PTR len = 0;
      SendMessageTimeoutA(w, LB_GETTEXTLEN, i, 0, SMTO_BLOCK, kAnswerMs, &len);
      if (len == DWORD_PTR(LB_ERR) || len > 65536) continue;
      std::vector<char> buf(size_t(len) + 1, 0);
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(w, LB_GETTEXT, i, LPARAM(buf.data()), SMTO_BLOCK, kAnswerMs, &ignored);
      out += "I " + Escaped(buf.data()) + "\n";
    }
  }
  return out + ".\n";
}

HWND WindowOf(const std::string& hex) { return HWND(uintptr_t(strtoull(hex.c_str(), nullptr, 16))); }

void Serve(int listener) {
  for (;;) {
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    std::string pending;
    char buf[256];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) {
      pending.append(buf, size_t(n));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        std::string answer;
        if (line == "windows")
          answer = Windows();
        else if (line.rfind("items ", 0) == 0)
          answer = Items(WindowOf(line.substr(6)), false);
        else if (line.rfind("rects ", 0) == 0)
          answer = Items(WindowOf(line.substr(6)), true);
        else
          answer = "?\n";
        for (size_t at = 0; at < answer.size();) {
          ssize_t w = write(c, answer.data() + at, answer.size() - at);
          if (w <= 0) break;
          at += size_t(w);
        }
      }
    }
    close(c);
  }
}

}  // namespace

void StartTestPort() {
  static bool started = false;
  const char* path = getenv("VELMORA_TEST_PORT");
  if (started || !path || !*path) return;
  started = true;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof a.sun_path) {
    fprintf(stderr, "test port: %s is longer than a socket's path may be (%zu bytes)\n", path, sizeof a.sun_path - 1);
    return;
  }
  strcpy(a.sun_path, path);
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  unlink(path);
  const bool bound = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && chmod(path, 0600) == 0;
  if (!bound || listen(s, 2) != 0) {
    fprintf(stderr, "test port: cannot listen on %s: %s\n", path, strerror(errno));
    close(s);
    return;
  }
  std::thread(Serve, s).detach();
}

}  // namespace veluser
