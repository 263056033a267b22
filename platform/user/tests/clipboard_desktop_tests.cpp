// The desktop's clipboard on the SDL screen under Xvfb: text and pictures
// another X client holds in the CLIPBOARD selection come out of
// GetClipboardData, what the program sets reaches that client through
// XConvertSelection (large data in pieces, INCR), and what a client sends
// wrong or too large is refused without harm.
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../user_internal.h"
#include "commctrl.h"
#include "platform_internal.h"
#include "richedit.h"
#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace usertest;

namespace {

// What the client offers for one target, and how it answers.
struct Offer {
  std::string target;
  std::string bytes;
  int format = 8;           // 32: the bytes are sent as longs (wrong for text and pictures)
  unsigned long claim = 0;  // > 0: announces a transfer in pieces of this size and sends nothing
  bool inPieces = false;    // sends the bytes in pieces (INCR) of 64 KiB
  bool silent = false;      // answers no request at all
  bool stalls = false;      // lists its targets and sends nothing else
  bool trickles = false;    // sends a transfer in pieces of one byte that never ends
  int lateMs = 0;           // answers a request for its bytes this long after it came (a program still making them)
};

// Another X client: owns CLIPBOARD with offers answered from a thread of
// its own (the program's reads wait in the test's thread), and reads the
// selection through a second connection of its own.
class XClient {
 public:
  explicit XClient(const std::string& name) {
    d_ = XOpenDisplay(name.c_str());
    r_ = XOpenDisplay(name.c_str());
    if (!d_ || !r_) return;
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    rw_ = XCreateSimpleWindow(r_, DefaultRootWindow(r_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(r_, rw_, PropertyChangeMask);
    XSync(r_, False);
  }
  ~XClient() {
    Stop();
    if (d_) XCloseDisplay(d_);
    if (r_) XCloseDisplay(r_);
  }
  bool Ok() const { return d_ && r_; }

  // everyAnswerLateMs: answers every request (its targets, its time, its
  // bytes) this long after it came, a program on a loaded machine.
  void Own(std::vector<Offer> offers, int everyAnswerLateMs = 0) {
    Stop();
    offers_ = std::move(offers);
    everyLateMs_ = everyAnswerLateMs;
    atoms_.clear();
    for (const char* n : {"CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR"}) atoms_[n] = XInternAtom(d_, n, False);
    for (const Offer& o : offers_) atoms_[o.target] = XInternAtom(d_, o.target.c_str(), False);
    ++stamp_;
    XSetSelectionOwner(d_, atoms_["CLIPBOARD"], w_, CurrentTime);
    XSync(d_, False);
    stop_ = false;
    server_ = std::thread([this] { Serve(); });
  }

  // The selection's data for a target as another program reads it (INCR
  // followed); false when refused or not answered.
  bool Read(const char* target, std::string* bytes, Atom* type = nullptr) {
    bytes->clear();
    const Atom clipboard = XInternAtom(r_, "CLIPBOARD", False), prop = XInternAtom(r_, "TEST_SELECTION", False),
               incr = XInternAtom(r_, "INCR", False);
    XConvertSelection(r_, clipboard, XInternAtom(r_, target, False), prop, rw_, CurrentTime);
    XFlush(r_);
    XEvent e;
    if (!Next(SelectionNotify, &e) || e.xselection.property == 0) return false;
    Atom t = 0;
    std::string chunk;
    if (!Take(prop, &t, &chunk)) return false;
    if (t == incr) {
      for (;;) {
        if (!Next(PropertyNotify, &e, prop)) return false;
        if (!Take(prop, &t, &chunk)) return false;
        if (chunk.empty()) break;
        *bytes += chunk;
      }
    } else {
      *bytes = chunk;
    }
    if (type) *type = t;
    return true;
  }
  // The selection requests it has had (for TARGETS alone: `targets`), up
  // to a mark sent now.
  int Requests(bool targets = false) {
    XEvent mark{};
    mark.xclient.type = ClientMessage;
    mark.xclient.window = w_;
    mark.xclient.format = 32;
    mark.xclient.data.l[0] = ++marks_;
    XSendEvent(r_, w_, False, NoEventMask, &mark);
    XSync(r_, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_ < marks_ && std::chrono::steady_clock::now() < deadline) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 5);
    }
    return targets ? targetsRequests_ : requests_;
  }
  std::vector<std::string> Targets() {
    std::string bytes;
    std::vector<std::string> names;
    if (!Read("TARGETS", &bytes)) return names;
    for (size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
      long a = 0;
      memcpy(&a, bytes.data() + i, sizeof a);
      char* n = XGetAtomName(r_, Atom(a));
      if (n) names.push_back(n), XFree(n);
    }
    return names;
  }

 private:
  void Stop() {
    stop_ = true;
    if (server_.joinable()) server_.join();
  }
  // The next event of a type on the reading window (a new value of `prop`
  // for PropertyNotify), within a deadline.
  bool Next(int type, XEvent* e, Atom prop = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(r_)) {
        XNextEvent(r_, e);
        if (e->type == type &&
            (type != PropertyNotify || (e->xproperty.atom == prop && e->xproperty.state == PropertyNewValue)))
          return true;
      }
      pollfd p{ConnectionNumber(r_), POLLIN, 0};
      poll(&p, 1, 100);
    }
    return false;
  }
  bool Take(Atom prop, Atom* type, std::string* bytes) {
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(r_, rw_, prop, 0, 64 << 20, True, AnyPropertyType, type, &format, &n, &after, &data) !=
        Success)
      return false;
    const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    bytes->assign(reinterpret_cast<const char*>(data), data ? n * unit : 0);
    if (data) XFree(data);
    return true;
  }

  void Serve() {
    struct Sending {
      ::Window to;
      Atom prop, type;
      std::string data;
      size_t at;
      size_t piece;
    };
    std::vector<Sending> sending;
    // Requests for bytes of a late offer, each with the time it is answered.
    std::vector<std::pair<std::chrono::steady_clock::time_point, XEvent>> late;
    while (!stop_) {
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, 20);
      for (;;) {
        XEvent e;
        const auto now = std::chrono::steady_clock::now();
        auto due = std::find_if(late.begin(), late.end(), [&](const auto& l) { return l.first <= now; });
        const bool again = due != late.end();
        if (again) {
          e = due->second;
          late.erase(due);
        } else if (XPending(d_)) {
          XNextEvent(d_, &e);
        } else {
          break;
        }
        if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
          for (auto it = sending.begin(); it != sending.end(); ++it) {
            if (it->to != e.xproperty.window || it->prop != e.xproperty.atom) continue;
            const size_t n = std::min<size_t>(it->piece, it->data.size() - it->at);
            XChangeProperty(d_, it->to, it->prop, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data.data() + it->at), int(n));
            it->at += n;
            if (!n) sending.erase(it);
            XFlush(d_);
            break;
          }
        }
        if (e.type == ClientMessage) seen_ = int(e.xclient.data.l[0]);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        if (!again) {
          ++requests_;
          if (r.target == atoms_["TARGETS"]) ++targetsRequests_;
          if (everyLateMs_) {
            late.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(everyLateMs_), e);
            continue;
          }
        }
        if (!offers_.empty() && offers_[0].silent) continue;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = r.property;
        if (r.target == atoms_["TARGETS"]) {
          std::vector<long> list = {long(atoms_["TARGETS"]), long(atoms_["TIMESTAMP"])};
          for (const Offer& o : offers_) list.push_back(long(atoms_[o.target]));
          XChangeProperty(d_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        } else if (!offers_.empty() && offers_[0].stalls) {
          continue;
        } else if (r.target == atoms_["TIMESTAMP"]) {
          const long t = stamp_;
          XChangeProperty(d_, r.requestor, r.property, XA_INTEGER, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&t), 1);
        } else {
          reply.xselection.property = 0;
          const auto asked = std::find_if(offers_.begin(), offers_.end(),
                                          [&](const Offer& o) { return atoms_[o.target] == r.target; });
          if (!again && asked != offers_.end() && asked->lateMs) {
            late.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(asked->lateMs), e);
            continue;
          }
          for (const Offer& o : offers_) {
            if (atoms_[o.target] != r.target) continue;
            reply.xselection.property = r.property;
            if (o.claim || o.inPieces || o.trickles) {
              const std::string data = o.trickles ? std::string(1 << 20, 'x') : o.bytes;
              const long size = o.claim ? long(o.claim) : long(data.size());
              XSelectInput(d_, r.requestor, PropertyChangeMask);
              XChangeProperty(d_, r.requestor, r.property, atoms_["INCR"], 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(&size), 1);
              if (!o.claim)
                sending.push_back({r.requestor, r.property, r.target, data, 0, o.trickles ? 1u : 64u * 1024});
            } else if (o.format == 32) {
              std::vector<long> longs(o.bytes.size() / 4 + 1, 0x41414141);
              XChangeProperty(d_, r.requestor, r.property, r.target, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
            } else {
              XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(o.bytes.data()), int(o.bytes.size()));
            }
          }
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
        XFlush(d_);
      }
    }
  }

  Display* d_ = nullptr;
  Display* r_ = nullptr;
  ::Window w_ = 0, rw_ = 0;
  std::vector<Offer> offers_;
  std::map<std::string, Atom> atoms_;
  long stamp_ = 0;
  long marks_ = 0;
  int everyLateMs_ = 0;
  std::atomic<int> seen_{0}, requests_{0}, targetsRequests_{0};
  std::atomic<bool> stop_{true};
  std::thread server_;
};

// A picture with something in every corner: a vertical gradient, a red
// top-left block and a blue bottom-right one (0x00RRGGBB, rows top first).
std::vector<uint32_t> Pattern(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = uint32_t(y * 255 / h) << 8 | 0x40;
      if (x < 10 && y < 10) p = 0xFF0000;
      if (x >= w - 10 && y >= h - 10) p = 0x0000FF;
      px[size_t(y) * size_t(w) + size_t(x)] = p;
    }
  return px;
}

std::string Png(const std::vector<uint32_t>& px, int w, int h) {
  std::vector<uint32_t> argb = px;
  for (uint32_t& p : argb) p |= 0xFF000000u;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, argb.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, argb.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// A BMP file of 32-bit bottom-up pixels.
std::string Bmp(const std::vector<uint32_t>& px, int w, int h) {
  auto put32 = [](std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s += char(v >> (8 * k));
  };
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  std::string out = "BM";
  put32(out, uint32_t(14 + sizeof bih + px.size() * 4));
  put32(out, 0);
  put32(out, uint32_t(14 + sizeof bih));
  out.append(reinterpret_cast<const char*>(&bih), sizeof bih);
  for (int y = h - 1; y >= 0; --y) out.append(reinterpret_cast<const char*>(&px[size_t(y) * size_t(w)]), size_t(w) * 4);
  return out;
}

// The pixels of a CF_DIB block the clipboard gave (rows top first).
bool DibPixels(HANDLE block, std::vector<uint32_t>* px, int* w, int* h) {
  if (!block || GlobalSize(block) < sizeof(BITMAPINFOHEADER)) return false;
  const auto* bih = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  bool ok = bih->biBitCount == 32 && bih->biCompression == BI_RGB && bih->biWidth > 0 &&
            GlobalSize(block) >= bih->biSize + size_t(bih->biWidth) * size_t(std::abs(bih->biHeight)) * 4;
  if (ok) {
    *w = bih->biWidth;
    *h = std::abs(bih->biHeight);
    const auto* bits = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(bih) + bih->biSize);
    px->resize(size_t(*w) * size_t(*h));
    for (int y = 0; y < *h; ++y) {
      const int row = bih->biHeight > 0 ? *h - 1 - y : y;
      for (int x = 0; x < *w; ++x)
        (*px)[size_t(y) * size_t(*w) + size_t(x)] = bits[size_t(row) * size_t(*w) + size_t(x)] & 0xFFFFFF;
    }
  }
  GlobalUnlock(block);
  return ok;
}

std::u16string Wide(HANDLE h) {
  std::u16string s;
  if (!h) return s;
  const auto* p = static_cast<const char16_t*>(GlobalLock(h));
  for (size_t i = 0; i * 2 + 1 < GlobalSize(h) && p[i]; ++i) s += p[i];
  GlobalUnlock(h);
  return s;
}
std::string Narrow(HANDLE h) {
  std::string s;
  if (!h) return s;
  const auto* p = static_cast<const char*>(GlobalLock(h));
  for (size_t i = 0; i < GlobalSize(h) && p[i]; ++i) s += p[i];
  GlobalUnlock(h);
  return s;
}

class DesktopClipboard : public SdlOnXvfbTest {};

TEST_F(DesktopClipboard, TextAndPicturesGoBothWays) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  XClient other(name_);
  ASSERT_TRUE(other.Ok());
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);

  // From the other client: a Chinese and English line, its line feed as CR LF here.
  const std::string line = "Copied elsewhere: \xe4\xbd\xa0\xe5\xa5\xbd, world\nsecond line";
  const std::u16string wide = u"Copied elsewhere: \u4f60\u597d, world\r\nsecond line";
  other.Own({{"UTF8_STRING", line}});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_EQ(wide, Wide(GetClipboardData(CF_UNICODETEXT)));
  EXPECT_EQ(velmora::Utf8ToAcp("Copied elsewhere: \xe4\xbd\xa0\xe5\xa5\xbd, world\r\nsecond line"),
            Narrow(GetClipboardData(CF_TEXT)));
  EXPECT_EQ(nullptr, GetClipboardOwner());
  CloseClipboard();

  // A picture from there, as PNG and as a BMP file sent in pieces.
  const int pw = 300, ph = 240;
  const std::vector<uint32_t> pattern = Pattern(pw, ph);
  struct {
    const char* what;
    Offer offer;
  } pictures[] = {{"PNG", {"image/png", Png(pattern, pw, ph)}},
                  {"BMP in pieces", {"image/bmp", Bmp(pattern, pw, ph), 8, 0, true}}};
  for (auto& p : pictures) {
    other.Own({p.offer});
    ASSERT_TRUE(OpenClipboard(w)) << p.what;
    std::vector<uint32_t> got;
    int gw = 0, gh = 0;
    EXPECT_TRUE(DibPixels(GetClipboardData(CF_DIB), &got, &gw, &gh)) << p.what;
    EXPECT_EQ(pw, gw) << p.what;
    EXPECT_EQ(pattern, got) << p.what;
    HBITMAP bmp = (HBITMAP)GetClipboardData(CF_BITMAP);
    BITMAP bm{};
    EXPECT_TRUE(bmp && GetObject(bmp, sizeof bm, &bm) && bm.bmWidth == pw && bm.bmHeight == ph) << p.what;
    EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT)) << p.what;
    CloseClipboard();
  }

  // From the program: text in the code page, and a picture larger than
  // one request (it goes in pieces).
  const std::string ansi = velmora::Utf8ToAcp("Chat line \xe4\xbd\xa0\xe5\xa5\xbd\r\nnext");
  ASSERT_TRUE(OpenClipboard(w));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, ansi.size() + 1);
  memcpy(GlobalLock(text), ansi.data(), ansi.size());
  GlobalUnlock(text);
  SetClipboardData(CF_TEXT, text);
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), pw, -ph, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP board = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(board && bits);
  memcpy(bits, pattern.data(), pattern.size() * 4);
  SetClipboardData(CF_BITMAP, board);
  CloseClipboard();
  const std::vector<std::string> targets = other.Targets();
  for (const char* t : {"UTF8_STRING", "image/png", "image/bmp"})
    EXPECT_NE(std::find(targets.begin(), targets.end(), t), targets.end()) << t;
  std::string got;
  Atom type = 0;
  EXPECT_TRUE(other.Read("UTF8_STRING", &got));
  EXPECT_EQ("Chat line \xe4\xbd\xa0\xe5\xa5\xbd\nnext", got);
  ASSERT_TRUE(other.Read("image/bmp", &got, &type));
  EXPECT_EQ(Bmp(pattern, pw, ph).substr(14 + sizeof(BITMAPINFOHEADER)), got.substr(14 + sizeof(BITMAPINFOHEADER)));
  ASSERT_TRUE(other.Read("image/png", &got));
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&img, got.data(), got.size()));
  img.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> decoded(size_t(img.width) * img.height);
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, decoded.data(), 0, nullptr));
  for (uint32_t& p : decoded) p &= 0xFFFFFF;
  EXPECT_EQ(pattern, decoded);
  // Ours while we hold it: opening does not take it back from the desktop.
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_EQ(ansi, Narrow(GetClipboardData(CF_TEXT)));
  // Emptied: the other clients see nothing more to paste.
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(other.Read("UTF8_STRING", &got));

  // The other client takes it again: its text stands in for ours.
  other.Own({{"UTF8_STRING", "again"}});
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_EQ("again", Narrow(GetClipboardData(CF_TEXT)));
  CloseClipboard();
  DestroyWindow(w);
}

TEST_F(DesktopClipboard, WrongOrHugeDataFromTheDesktopIsRefused) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  XClient other(name_);
  ASSERT_TRUE(other.Ok());
  std::string bmp = Bmp(Pattern(40, 30), 40, 30);
  std::string shortBmp = bmp.substr(0, bmp.size() - 100);
  std::string wideBmp = bmp;
  const int32_t huge = 100000;
  memcpy(&wideBmp[14 + 4], &huge, 4);  // biWidth far beyond its pixels
  std::string farBmp = bmp;
  const uint32_t beyond = uint32_t(bmp.size() + 10);
  memcpy(&farBmp[10], &beyond, 4);  // the pixels' offset past the file's end
  std::string bigPng = Png(Pattern(8, 8), 8, 8);
  const uint32_t side = 0x00004E20;  // a header that says 20000 x 20000
  for (size_t at : {16u, 20u})
    for (int k = 0; k < 4; ++k) bigPng[at + size_t(k)] = char(side >> (8 * (3 - k)));
  struct Case {
    const char* what;
    Offer offer;
    UINT format;
  } cases[] = {
      {"text as 32-bit items", {"UTF8_STRING", "abcd", 32}, CF_UNICODETEXT},
      {"text announced in pieces of 1 GiB", {"UTF8_STRING", "", 8, 1ul << 30}, CF_UNICODETEXT},
      {"picture announced in pieces of 1 GiB", {"image/png", "", 8, 1ul << 30}, CF_DIB},
      {"BMP cut short", {"image/bmp", shortBmp}, CF_DIB},
      {"BMP wider than its pixels", {"image/bmp", wideBmp}, CF_BITMAP},
      {"BMP pixels past its end", {"image/bmp", farBmp}, CF_DIB},
      {"PNG of 20000 x 20000", {"image/png", bigPng}, CF_DIB},
      {"not a PNG", {"image/png", "\x89PNG\r\n\x1a\n garbage"}, CF_DIB},
      // Given up after a deadline.
      {"an owner that never answers", {"UTF8_STRING", "unheard", 8, 0, false, true}, CF_TEXT},
  };
  for (const Case& c : cases) {
    other.Own({c.offer});
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.what;
    EXPECT_EQ(nullptr, GetClipboardData(c.format)) << c.what;
    CloseClipboard();
  }
  // Good data afterwards, from another program, still comes through.
  XClient next(name_);
  ASSERT_TRUE(next.Ok());
  next.Own({{"image/bmp", bmp}, {"UTF8_STRING", "fine"}});
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_NE(nullptr, GetClipboardData(CF_DIB));
  EXPECT_EQ("fine", Narrow(GetClipboardData(CF_TEXT)));
  CloseClipboard();
}

// A program that takes a while to make what it copied (a large picture, a
// busy machine) still has it pasted: before, a paste gave up after one
// second, so any answer slower than that came to nothing.
TEST_F(DesktopClipboard, AnOwnerThatAnswersAfterTwoSecondsIsStillPasted) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  XClient other(name_);
  ASSERT_TRUE(other.Ok());
  const int pw = 64, ph = 48;
  const std::vector<uint32_t> pattern = Pattern(pw, ph);
  Offer picture{"image/png", Png(pattern, pw, ph)}, text{"UTF8_STRING", "made slowly"};
  picture.lateMs = text.lateMs = 2000;
  other.Own({picture, text});
  // Two pastes (one paste's reads share its patience).
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::vector<uint32_t> got;
  int gw = 0, gh = 0;
  EXPECT_TRUE(DibPixels(GetClipboardData(CF_DIB), &got, &gw, &gh));
  EXPECT_EQ(pattern, got);
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ("made slowly", Narrow(GetClipboardData(CF_TEXT)));
  CloseClipboard();
}

// A client that holds the clipboard and stalls holds up one paste for
// the paste's patience (five seconds) in all (before, each text type had a deadline of its own,
// over 20 s a paste), and is asked nothing more until it takes the
// clipboard anew.
TEST_F(DesktopClipboard, AnOwnerThatStallsHoldsUpOnePasteBrieflyAndIsNotAskedAgain) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  XClient other(name_);
  ASSERT_TRUE(other.Ok());
  auto everyText = [](Offer how) {
    std::vector<Offer> offers;
    for (const char* type : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"}) {
      how.target = type;
      offers.push_back(how);
    }
    return offers;
  };
  Offer stalls, trickles, silent;
  stalls.stalls = true;
  trickles.trickles = true;
  silent.silent = true;
  const struct {
    const char* what;
    Offer how;
  } cases[] = {{"lists text, answers nothing else", stalls},
               {"sends text a byte at a time, never ending", trickles},
               {"answers nothing", silent}};
  for (const auto& c : cases) {
    other.Own(everyText(c.how));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.what;
    EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT)) << c.what;
    EXPECT_EQ(nullptr, GetClipboardData(CF_TEXT)) << c.what;
    CloseClipboard();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << c.what;

    // The next paste asks it nothing.
    const int asked = other.Requests();
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.what;
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << c.what;
    EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT)) << c.what;
    CloseClipboard();
    EXPECT_EQ(asked, other.Requests()) << c.what;

    // Taken anew by the same window, with text it sends: asked again.
    other.Own({{"UTF8_STRING", "answered"}});
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.what;
    EXPECT_EQ("answered", Narrow(GetClipboardData(CF_TEXT))) << c.what;
    CloseClipboard();
  }
}

// A paste asks the program holding the clipboard what it offers once, and
// gives it one patience for all it asks. Before, a rich edit's paste looked
// three times (for rich text, for text, on opening), each look asking the
// holder anew with a patience of its own: one answering every ask a second
// late held the paste about 8 s. A second late, the text is pasted within
// the patience; two seconds late (the text would come at six), the paste
// is given up at the patience.
TEST_F(DesktopClipboard, APasteAsksTheHolderOnceAndGivesItOnePatienceForAll) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  XClient other(name_);
  ASSERT_TRUE(other.Ok());
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};  // the rich edit's class
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HWND top = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  HWND edit = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 280, 150, top,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(edit);
  const char* made = "made on a loaded machine";
  const struct {
    int lateMs;
    const char* pasted;
  } cases[] = {{1000, made}, {2000, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE("every answer " + std::to_string(c.lateMs) + " ms late");
    SetWindowTextA(edit, "");
    other.Own({{"UTF8_STRING", made}}, c.lateMs);
    const int asked = other.Requests(true);
    const auto start = std::chrono::steady_clock::now();
    SendMessageA(edit, WM_PASTE, 0, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    char text[64] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(c.pasted, text);
    EXPECT_EQ(asked + 1, other.Requests(true)) << "asks for what it offers";
    EXPECT_LT(took, veluser::xdesk::kClipPatience + std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
  DestroyWindow(top);
}

}  // namespace
