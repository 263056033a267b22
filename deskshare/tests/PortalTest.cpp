// The Wayland sender's source: the screen-cast portal's conversation
// against a fake portal on a private bus, and pictures fed by hand through
// the stream interface the PipeWire binding sits behind.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "DeskShareImpl.h"
#include "PrivateBus.h"
#include "ScreenServerDouble.h"
#include "ScreenSource.h"
#include "ScreenWire.h"
#include "TestWait.h"
#include "winerror.h"

using namespace deskshare;

namespace {

using Fill = std::function<void(DBusMessageIter*)>;

template <typename T>
void Basic(DBusMessageIter* it, int type, T v) {
  dbus_message_iter_append_basic(it, type, &v);
}

void Entry(DBusMessageIter* dict, const char* key, const char* sig, const Fill& fill) {
  DBusMessageIter e, v;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
  dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, sig, &v);
  fill(&v);
  dbus_message_iter_close_container(&e, &v);
  dbus_message_iter_close_container(dict, &e);
}

void Container(DBusMessageIter* it, int type, const char* sig, const Fill& fill) {
  DBusMessageIter in;
  dbus_message_iter_open_container(it, type, sig, &in);
  fill(&in);
  dbus_message_iter_close_container(it, &in);
}

const Fill kSession = [](DBusMessageIter* d) {
  Entry(d, "session_handle", "s",
        [](DBusMessageIter* v) { Basic(v, DBUS_TYPE_STRING, "/org/freedesktop/portal/desktop/session/1/velmora"); });
};
// One stream, node 42, with its properties written by props.
Fill Streams(const char* sizeSig, const Fill& size) {
  return [=](DBusMessageIter* d) {
    Entry(d, "streams", "a(ua{sv})", [=](DBusMessageIter* v) {
      Container(v, DBUS_TYPE_ARRAY, "(ua{sv})", [=](DBusMessageIter* a) {
        Container(a, DBUS_TYPE_STRUCT, nullptr, [=](DBusMessageIter* s) {
          Basic(s, DBUS_TYPE_UINT32, uint32_t(42));
          Container(s, DBUS_TYPE_ARRAY, "{sv}", [=](DBusMessageIter* p) { Entry(p, "size", sizeSig, size); });
        });
      });
    });
  };
}
const Fill kSize64x48 = [](DBusMessageIter* v) {
  Container(v, DBUS_TYPE_STRUCT, nullptr, [](DBusMessageIter* s) {
    Basic(s, DBUS_TYPE_INT32, int32_t(64));
    Basic(s, DBUS_TYPE_INT32, int32_t(48));
  });
};
const Fill kNothing = [](DBusMessageIter*) {};

// How the fake portal answers.
struct Script {
  uint32_t selectCode = 0, startCode = 0;
  Fill createResults = kSession;
  Fill startResults = Streams("(ii)", kSize64x48);
  bool requestAsString = false;  // CreateSession answers a string, not a path
  bool shortResponse = false;    // Start's Response carries its code only
  bool remoteAsString = false;   // OpenPipeWireRemote answers a string
};

// org.freedesktop.portal.Desktop on the bus, answering ScreenCast calls by
// its script and counting Session.Close calls.
class FakePortal {
 public:
  FakePortal(const std::string& address, Script s) : m_s(std::move(s)) {
    DBusError err;
    dbus_error_init(&err);
    m_c = dbus_connection_open_private(address.c_str(), &err);
    if (m_c && dbus_bus_register(m_c, &err) &&
        dbus_bus_request_name(m_c, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
      ok = true;
    dbus_error_free(&err);
    if (ok) m_thread = std::thread([this] { Run(); });
  }
  ~FakePortal() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_c) {
      dbus_connection_close(m_c);
      dbus_connection_unref(m_c);
    }
  }
  bool ok = false;
  std::atomic<int> closed{0};

 private:
  void Run() {
    while (!m_quit && dbus_connection_read_write(m_c, 10))
      while (DBusMessage* m = dbus_connection_pop_message(m_c)) {
        if (dbus_message_is_method_call(m, "org.freedesktop.portal.Session", "Close"))
          closed++;
        else if (dbus_message_has_interface(m, "org.freedesktop.portal.ScreenCast"))
          Answer(m);
        dbus_message_unref(m);
      }
  }

  void Answer(DBusMessage* m) {
    const std::string member = dbus_message_get_member(m);
    DBusMessage* reply = dbus_message_new_method_return(m);
    if (member == "OpenPipeWireRemote") {
      if (m_s.remoteAsString) {
        const char* s = "not a descriptor";
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID);
      } else {
        int p[2];
        if (pipe(p) == 0) {
          dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &p[0], DBUS_TYPE_INVALID);  // sent as a copy
          close(p[0]);
          close(p[1]);
        }
      }
      dbus_connection_send(m_c, reply, nullptr);
      dbus_message_unref(reply);
      return;
    }
    // The request object is named after the caller and its handle_token.
    std::string sender;
    for (const char* p = dbus_message_get_sender(m) + 1; *p; p++) sender += *p == '.' ? '_' : *p;
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + Token(m);
    const char* cpath = path.c_str();
    if (member == "CreateSession" && m_s.requestAsString)
      dbus_message_append_args(reply, DBUS_TYPE_STRING, &cpath, DBUS_TYPE_INVALID);
    else
      dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &cpath, DBUS_TYPE_INVALID);
    dbus_connection_send(m_c, reply, nullptr);
    dbus_message_unref(reply);

    DBusMessage* sig = dbus_message_new_signal(cpath, "org.freedesktop.portal.Request", "Response");
    DBusMessageIter args;
    dbus_message_iter_init_append(sig, &args);
    const uint32_t code = member == "SelectSources" ? m_s.selectCode : member == "Start" ? m_s.startCode : 0;
    Basic(&args, DBUS_TYPE_UINT32, code);
    if (!(member == "Start" && m_s.shortResponse))
      Container(&args, DBUS_TYPE_ARRAY, "{sv}",
                member == "CreateSession" ? m_s.createResults
                : member == "Start"       ? m_s.startResults
                                          : kNothing);
    dbus_connection_send(m_c, sig, nullptr);
    dbus_message_unref(sig);
  }

  // The handle_token of the call's options (its last argument).
  static std::string Token(DBusMessage* m) {
    DBusMessageIter it, dict;
    if (!dbus_message_iter_init(m, &it)) return "";
    while (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY && dbus_message_iter_next(&it)) {
    }
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return "";
    for (dbus_message_iter_recurse(&it, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
      DBusMessageIter e, v;
      const char* key = nullptr;
      dbus_message_iter_recurse(&dict, &e);
      dbus_message_iter_get_basic(&e, &key);
      dbus_message_iter_next(&e);
      dbus_message_iter_recurse(&e, &v);
      if (strcmp(key, "handle_token") == 0 && dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
        const char* t = nullptr;
        dbus_message_iter_get_basic(&v, &t);
        return t;
      }
    }
    return "";
  }

  Script m_s;
  DBusConnection* m_c = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_quit{false};
};

// The stream the tests feed by hand.
struct HandStream : FrameStream {
  ~HandStream() override { *gone = true; }
  std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
};

struct Feed {
  FrameReceiver* rx = nullptr;
  uint32_t node = 0;
  bool gotRemote = false;
  std::shared_ptr<std::atomic<bool>> streamGone;
  PortalSetup Setup(const std::string& address) {
    PortalSetup s;
    s.busAddress = address;
    s.openStream = [this](int fd, uint32_t n, FrameReceiver* r, std::string*) {
      gotRemote = fd >= 0;
      if (fd >= 0) close(fd);
      node = n;
      rx = r;
      auto st = std::make_unique<HandStream>();
      streamGone = st->gone;
      return st;
    };
    return s;
  }
  // Pixels p(x, y) as 4-byte BGRx or RGBx at the given stride, in exactly
  // the bytes the rows need (the last row without its padding), less cut.
  void Frame(int w, int h, int stride, PixelOrder order, size_t cut = 0) {
    std::vector<uint8_t> b(size_t(stride) * (h - 1) + size_t(w) * 4, 0xEE);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t v = Pixel(x, y);
        uint8_t* d = &b[size_t(y) * stride + size_t(x) * 4];
        const uint8_t r = uint8_t(v >> 16), g = uint8_t(v >> 8), bl = uint8_t(v);
        d[0] = order == PixelOrder::kBGRx ? bl : r;
        d[1] = g;
        d[2] = order == PixelOrder::kBGRx ? r : bl;
        d[3] = 0x5A;  // never part of the colour
      }
    StreamFrame f;
    f.data = b.data();
    f.size = b.size() - cut;
    f.width = w;
    f.height = h;
    f.stride = stride;
    f.order = order;
    rx->OnFrame(f);
  }
  static uint32_t Pixel(int x, int y) {
    return uint32_t(x * 40 + 3) << 16 | uint32_t(y * 50 + 7) << 8 | uint32_t(x ^ y);
  }
  static std::vector<uint32_t> Want(const RECT& rc, int seed = 0) {
    std::vector<uint32_t> v;
    for (int y = rc.top; y < rc.bottom; y++)
      for (int x = rc.left; x < rc.right; x++) v.push_back(Pixel(x, y) + uint32_t(seed));
    return v;
  }
};

const char* kAbsent = "screen sharing needs an X11 session or the screen-cast portal";
const char* kDeclined = "screen sharing was not allowed";
const char* kFailed = "the screen-cast portal failed: ";

}  // namespace

// Every way the conversation can go, from no portal to a granted screen;
// malformed answers are refused, never read past.
TEST(Portal, ConversationOutcomes) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  auto script = [](std::function<void(Script&)> f) {
    Script s;
    f(s);
    return s;
  };
  const struct Case {
    const char* name;
    bool portal;
    Script s;
    DWORD code;       // 0: granted
    const char* why;  // prefix of the reason
  } cases[] = {
      {"no portal on the bus", false, {}, ERROR_NOT_SUPPORTED, kAbsent},
      {"user said no", true, script([](Script& s) { s.startCode = 1; }), ERROR_CANCELLED, kDeclined},
      {"sources refused", true, script([](Script& s) { s.selectCode = 2; }), ERROR_NOT_SUPPORTED, kFailed},
      {"session handle a number", true, script([](Script& s) {
         s.createResults = [](DBusMessageIter* d) {
           Entry(d, "session_handle", "u", [](DBusMessageIter* v) { Basic(v, DBUS_TYPE_UINT32, uint32_t(7)); });
         };
       }),
       ERROR_NOT_SUPPORTED, kFailed},
      {"session handle missing", true, script([](Script& s) { s.createResults = kNothing; }), ERROR_NOT_SUPPORTED,
       kFailed},
      {"session handle no path", true, script([](Script& s) {
         s.createResults = [](DBusMessageIter* d) {
           Entry(d, "session_handle", "s", [](DBusMessageIter* v) { Basic(v, DBUS_TYPE_STRING, "no path/"); });
         };
       }),
       ERROR_NOT_SUPPORTED, kFailed},
      {"request a string", true, script([](Script& s) { s.requestAsString = true; }), ERROR_NOT_SUPPORTED, kFailed},
      {"streams missing", true, script([](Script& s) { s.startResults = kNothing; }), ERROR_NOT_SUPPORTED, kFailed},
      {"streams of strings", true, script([](Script& s) {
         s.startResults = [](DBusMessageIter* d) {
           Entry(d, "streams", "as", [](DBusMessageIter* v) {
             Container(v, DBUS_TYPE_ARRAY, "s", [](DBusMessageIter* a) { Basic(a, DBUS_TYPE_STRING, "42"); });
           });
         };
       }),
       ERROR_NOT_SUPPORTED, kFailed},
      {"stream node a string", true, script([](Script& s) {
         s.startResults = [](DBusMessageIter* d) {
           Entry(d, "streams", "a(sa{sv})", [](DBusMessageIter* v) {
             Container(v, DBUS_TYPE_ARRAY, "(sa{sv})", [](DBusMessageIter* a) {
               Container(a, DBUS_TYPE_STRUCT, nullptr, [](DBusMessageIter* st) {
                 Basic(st, DBUS_TYPE_STRING, "42");
                 Container(st, DBUS_TYPE_ARRAY, "{sv}", kNothing);
               });
             });
           });
         };
       }),
       ERROR_NOT_SUPPORTED, kFailed},
      {"response without results", true, script([](Script& s) { s.shortResponse = true; }), ERROR_NOT_SUPPORTED,
       kFailed},
      {"remote not a descriptor", true, script([](Script& s) { s.remoteAsString = true; }), ERROR_NOT_SUPPORTED,
       kFailed},
      {"size of the wrong type", true, script([](Script& s) {
         s.startResults = Streams("u", [](DBusMessageIter* v) { Basic(v, DBUS_TYPE_UINT32, uint32_t(64)); });
       }),
       0, ""},
      {"granted", true, {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakePortal> portal;
    if (c.portal) {
      portal = std::make_unique<FakePortal>(bus.address, c.s);
      ASSERT_TRUE(portal->ok);
    }
    Feed feed;
    std::string why;
    DWORD code = 0;
    auto src = CreatePortalSource(feed.Setup(bus.address), &why, &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    EXPECT_EQ(src != nullptr, c.code == 0);
    if (!src) {
      EXPECT_FALSE(feed.rx) << "no stream without a grant";
      continue;
    }
    EXPECT_STREQ(src->Name(), "portal");
    EXPECT_EQ(feed.node, 42u);
    EXPECT_TRUE(feed.gotRemote) << "the portal's PipeWire remote reaches the stream";
    const RECT screen = src->Screen();
    EXPECT_EQ(screen.right, strcmp(c.name, "granted") == 0 ? 64 : 0) << "the portal's size, when it is one";
    std::vector<uint32_t> px;
    EXPECT_FALSE(src->Grab(RECT{0, 0, 8, 8}, px)) << "nothing before the first picture";
    src.reset();
    EXPECT_TRUE(*feed.streamGone);
    EXPECT_TRUE(veltest::WaitUntil([&] { return portal->closed == 1; })) << "the session closed at the portal";
  }
  std::string why;
  DWORD code = 0;
  EXPECT_FALSE(CreatePortalSource(Feed().Setup("unix:path=/nonexistent/velmora-bus"), &why, &code));
  EXPECT_EQ(code, DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(why, kAbsent) << "no bus at all";
}

// Pictures from the stream to the source's captures: both byte orders, odd
// strides, size changes; pictures that do not fit their bytes are dropped;
// the stream's end ends the source.
TEST(Portal, PicturesFromTheStream) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  FakePortal portal(bus.address, {});
  ASSERT_TRUE(portal.ok);
  Feed feed;
  std::string why;
  auto src = CreatePortalSource(feed.Setup(bus.address), &why, nullptr);
  ASSERT_TRUE(src) << why;
  ASSERT_TRUE(feed.rx);
  std::vector<uint32_t> px;

  const struct {
    int w, h, stride;
    PixelOrder order;
    size_t cut;
    bool taken;
  } frames[] = {
      {5, 3, 23, PixelOrder::kBGRx, 0, true},         // odd stride, tight last row
      {7, 4, 28, PixelOrder::kRGBx, 0, true},         // no padding, the other order
      {7, 4, 29, PixelOrder::kBGRx, 1, false},        // one byte short
      {7, 4, 27, PixelOrder::kBGRx, 0, false},        // stride shorter than a row
      {0, 4, 28, PixelOrder::kBGRx, 0, false},        // no width
      {9000, 1, 36000, PixelOrder::kBGRx, 0, false},  // wider than a screen may be
      {6, 5, 31, PixelOrder::kBGRx, 0, true},
  };
  int w = 0, h = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(testing::Message() << f.w << "x" << f.h << " stride " << f.stride);
    feed.Frame(f.w, f.h, f.stride, f.order, f.cut);
    if (f.taken) w = f.w, h = f.h;
    const RECT s = src->Screen();
    EXPECT_EQ(std::make_pair(s.right, s.bottom), std::make_pair(w, h)) << "the last good picture's size";
    ASSERT_TRUE(src->Grab(RECT{0, 0, w, h}, px));
    EXPECT_EQ(px, Feed::Want(RECT{0, 0, w, h}));
  }
  ASSERT_TRUE(src->Grab(RECT{2, 1, 5, 4}, px));
  EXPECT_EQ(px, Feed::Want(RECT{2, 1, 5, 4})) << "a rectangle inside";
  EXPECT_FALSE(src->Grab(RECT{2, 1, 7, 4}, px)) << "past the right edge";

  EXPECT_FALSE(src->Ended());
  feed.rx->OnEnd();
  EXPECT_TRUE(src->Ended());
  EXPECT_FALSE(src->Grab(RECT{0, 0, w, h}, px));
}

namespace {
struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1}, sendState{0};
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int, LPARAM) override { return 0; }
  int OnRCPeerState(int n, LPARAM) override {
    sendState = n;
    return 0;
  }
};
}  // namespace

// A broadcast through the portal: a no in the desktop's dialog is told to
// the caller; a granted screen's pictures go to the screen server, and when
// the desktop ends the stream the owner is told to stop.
TEST(Portal, BroadcastThroughThePortal) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  screendouble::ScreenServerDouble server;
  const uint16_t port = server.Start();
  Sink sink;
  IRemoteControl* rc = NewRemoteControl();
  rc->Init("127.0.0.1", port, 7, 77, &sink, 0);
  ASSERT_TRUE(veltest::WaitUntil([&] { return sink.login != -1; }));
  ASSERT_EQ(sink.login, 0);
  Feed feed;
  const PortalSetup setup = feed.Setup(bus.address);
  UsePortalForSenders(&setup);

  SetLastError(0);
  EXPECT_FALSE(rc->StartSend(0, 0, 0, 0, FALSE)) << "no portal";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  {
    Script no;
    no.startCode = 1;
    FakePortal portal(bus.address, no);
    ASSERT_TRUE(portal.ok);
    SetLastError(0);
    EXPECT_FALSE(rc->StartSend(0, 0, 0, 0, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED)) << "the main window's cue for its text";
  }
  FakePortal portal(bus.address, {});
  ASSERT_TRUE(portal.ok);
  ASSERT_TRUE(rc->StartSend(0, 0, 0, 0, FALSE));
  ASSERT_TRUE(feed.rx);
  feed.Frame(70, 30, 283, PixelOrder::kBGRx);
  EXPECT_TRUE(server.WaitFor([&] { return server.Count(true, wire::kPiece) > 0; })) << "pictures reach the server";
  feed.rx->OnEnd();
  EXPECT_TRUE(veltest::WaitUntil([&] { return sink.sendState == 4; })) << "the owner hears the stream ended";
  rc->Stop();
  EXPECT_TRUE(*feed.streamGone);
  EXPECT_TRUE(veltest::WaitUntil([&] { return portal.closed == 1; }));
  EXPECT_TRUE(server.WaitFor([&] { return server.Count(true, wire::kStop) == 1; })) << "the server hears the stop";

  UsePortalForSenders(nullptr);
  rc->Uninit();
  DeleteRemoteControl(rc);
}
