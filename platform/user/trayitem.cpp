// Tray icons as StatusNotifierItems, where the desktop has a
// StatusNotifierWatcher on its D-Bus session bus (KDE Plasma, GNOME with an
// app-indicator extension, most Wayland panels). Each icon owns a bus name
// of its own, org.kde.StatusNotifierItem-PID-N, with the item at
// /StatusNotifierItem, and is registered with the watcher under that name;
// the panel reads its properties and calls Activate (a click),
// SecondaryActivate (a middle click) and ContextMenu (a right click), which
// reach the icon's window as the tray messages the XEmbed tray sends.
//
// An icon added while there is no watcher is kept (shown meanwhile in the
// XEmbed tray, by the caller); a watcher that starts later says so on the
// bus (NameOwnerChanged), and the icon becomes an item there, leaving the
// XEmbed tray once the watcher took it, and going back there should the
// watcher go.
//
// One private connection, opened on first use; a thread answers the panel.
// Every libdbus call on the connection holds the section; the thread waits
// on the socket without it, and what must reach a window is posted after the
// section is left. Nothing here waits for the panel: a panel that asks the
// item before the watcher answers is answered at once.
#include <dbus/dbus.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "critsec.h"
#include "platform_test.h"
#include "user_internal.h"

namespace veluser {
namespace trayitem {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";

struct Item {
  HWND hwnd;
  UINT id, callback;
  std::string name;  // our bus name for it; empty until a watcher is there
  std::vector<uint32_t> argb;
  int width = 0, height = 0;
  std::string tip;  // UTF-8
};

struct Conn {
  DBusConnection* c = nullptr;
  int fd = -1;
  int wake[2] = {-1, -1};
  std::thread thread;
  std::vector<Item> items;
  unsigned next = 0;
  std::string watcher;  // the watcher's unique name the items are registered with
  // Registrations the watcher has not answered yet, and those to send again
  // (a watcher that has just started may not serve its object yet).
  struct Registration {
    std::string name;
    int tries = 0;
    dbus_uint32_t serial = 0;
    std::chrono::steady_clock::time_point again;
  };
  std::vector<Registration> unanswered, retries;
};

// Registrations refused are sent again this many times, after 100 ms,
// then twice as long each time (3 s in all).
constexpr int kRegisterTries = 5;

CStdMutex g_mu;
Conn* g_conn GUARDED_BY(g_mu) = nullptr;
bool g_openFailed GUARDED_BY(g_mu) = false;
std::string g_testBus GUARDED_BY(g_mu);  // a test's bus, in place of the session bus

std::string SessionBus() REQUIRES(g_mu) {
  if (!g_testBus.empty()) return g_testBus;
  // The headless screen has no desktop around it.
  if (strcmp(DisplayName(), "headless") == 0) return "";
  if (const char* a = getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run) {
    const std::string path = std::string(run) + "/bus";
    if (access(path.c_str(), F_OK) == 0) return "unix:path=" + path;
  }
  return "";
}

void Nudge(Conn* c) {
  const char b = 'e';
  [[maybe_unused]] ssize_t n = write(c->wake[1], &b, 1);
}

// The watcher's unique name; empty when there is none.
std::string WatcherOwner(Conn* c) {
  DBusMessage* m = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner");
  if (!m) return "";
  const char* name = kWatcher;
  dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusMessage* r = dbus_connection_send_with_reply_and_block(c->c, m, 2000, nullptr);
  dbus_message_unref(m);
  const char* owner = nullptr;
  std::string out;
  if (r && dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) && owner) out = owner;
  if (r) dbus_message_unref(r);
  return out;
}

// Registers an item with the watcher; its answer comes to Handle.
void Register(Conn* c, const std::string& item, int tries = 0) {
  DBusMessage* m =
      dbus_message_new_method_call(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem");
  if (!m) return;
  const char* name = item.c_str();
  dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  dbus_uint32_t serial = 0;
  if (dbus_connection_send(c->c, m, &serial)) c->unanswered.push_back({item, tries, serial, {}});
  dbus_message_unref(m);
}

// The icon in the XEmbed tray, where the panel does not show it.
void ShowInXEmbed(const Item& item, std::vector<std::function<void()>>& todo) {
  todo.push_back([hwnd = item.hwnd, id = item.id, callback = item.callback, argb = item.argb, w = item.width,
                  h = item.height, tip = item.tip] { xdesk::TrayShow(hwnd, id, callback, argb, w, h, tip); });
}

// Gives the item a bus name of its own and registers it with the watcher;
// false when the bus refused the name.
bool Name(Conn* c, Item& item) {
  if (item.name.empty()) {
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++c->next);
    DBusError err;
    dbus_error_init(&err);
    const int got = dbus_bus_request_name(c->c, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    dbus_error_free(&err);
    if (got != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return false;
    item.name = name;
  }
  Register(c, item.name);
  return true;
}

// The watcher's answer to a registration: a refusal is sent again later,
// a few times; once taken, the icon leaves the XEmbed tray (one icon, on
// the panel).
bool Answered(Conn* c, DBusMessage* m, std::vector<std::function<void()>>& todo) {
  const int type = dbus_message_get_type(m);
  if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) return false;
  const dbus_uint32_t serial = dbus_message_get_reply_serial(m);
  auto it = std::find_if(c->unanswered.begin(), c->unanswered.end(),
                         [&](const Conn::Registration& r) { return r.serial == serial; });
  if (it == c->unanswered.end()) return true;
  Conn::Registration r = *it;
  c->unanswered.erase(it);
  auto item = std::find_if(c->items.begin(), c->items.end(), [&](const Item& i) { return i.name == r.name; });
  const bool known = item != c->items.end();
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && known)
    todo.push_back([hwnd = item->hwnd, id = item->id] { xdesk::TrayHide(hwnd, id); });
  if (type == DBUS_MESSAGE_TYPE_ERROR && known && r.tries < kRegisterTries) {
    r.again = std::chrono::steady_clock::now() + std::chrono::milliseconds(100 << r.tries);
    ++r.tries;
    c->retries.push_back(r);
  }
  return true;
}

// Sends the registrations whose time has come; the milliseconds until the
// next one (-1: none).
int RegisterAgain(Conn* c) {
  const auto now = std::chrono::steady_clock::now();
  int wait = -1;
  std::vector<Conn::Registration> due;
  for (auto it = c->retries.begin(); it != c->retries.end();) {
    if (it->again <= now) {
      due.push_back(*it);
      it = c->retries.erase(it);
      continue;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(it->again - now).count();
    wait = wait < 0 ? int(ms) : std::min(wait, int(ms));
    ++it;
  }
  for (const Conn::Registration& r : due)
    if (std::any_of(c->items.begin(), c->items.end(), [&](const Item& i) { return i.name == r.name; }))
      Register(c, r.name, r.tries);
  return wait;
}

void Signal(Conn* c, const char* member) {
  DBusMessage* m = dbus_message_new_signal(kItemPath, kItemIface, member);
  if (!m) return;
  dbus_connection_send(c->c, m, nullptr);
  dbus_message_unref(m);
}

// The icon as the panel takes it: a(iiay), ARGB32 in network byte order.
void PutPixmaps(DBusMessageIter* it, const Item& item) {
  DBusMessageIter arr, st, bytes;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(iiay)", &arr);
  if (item.width > 0 && item.height > 0) {
    std::vector<uint8_t> b;
    b.reserve(item.argb.size() * 4);
    for (uint32_t p : item.argb) b.insert(b.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    const int32_t w = item.width, h = item.height;
    const uint8_t* data = b.data();
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
    dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &w);
    dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &h);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "y", &bytes);
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, int(b.size()));
    dbus_message_iter_close_container(&st, &bytes);
    dbus_message_iter_close_container(&arr, &st);
  }
  dbus_message_iter_close_container(it, &arr);
}

void PutString(DBusMessageIter* it, const std::string& s) {
  const char* p = s.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// One property as a variant; false for a name the item does not have.
bool PutProperty(DBusMessageIter* it, const Item& item, const std::string& name) {
  static const char* const strings[][2] = {{"Category", "ApplicationStatus"}, {"Status", "Active"}, {"IconName", ""}};
  DBusMessageIter v, st;
  for (const auto& s : strings)
    if (name == s[0]) {
      dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &v);
      PutString(&v, s[1]);
      return dbus_message_iter_close_container(it, &v);
    }
  if (name == "Id" || name == "Title") {
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &v);
    PutString(&v, name == "Id" ? std::string(program_invocation_short_name) : item.tip);
  } else if (name == "WindowId") {
    const int32_t none = 0;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &none);
  } else if (name == "ItemIsMenu") {
    const dbus_bool_t no = FALSE;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "b", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &no);
  } else if (name == "IconPixmap") {
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "a(iiay)", &v);
    PutPixmaps(&v, item);
  } else if (name == "ToolTip") {
    // (icon name, icon pixmaps, title, text)
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &st);
    PutString(&st, "");
    Item none;
    PutPixmaps(&st, none);
    PutString(&st, item.tip);
    PutString(&st, "");
    dbus_message_iter_close_container(&v, &st);
  } else {
    return false;
  }
  return dbus_message_iter_close_container(it, &v);
}

const char* const kAll[] = {"Category", "Id",         "Title",      "Status", "WindowId",
                            "IconName", "IconPixmap", "ItemIsMenu", "ToolTip"};

const char kIntrospect[] =
    "<node><interface name=\"org.kde.StatusNotifierItem\">"
    "<property name=\"Category\" type=\"s\" access=\"read\"/><property name=\"Id\" type=\"s\" access=\"read\"/>"
    "<property name=\"Title\" type=\"s\" access=\"read\"/><property name=\"Status\" type=\"s\" access=\"read\"/>"
    "<property name=\"WindowId\" type=\"i\" access=\"read\"/><property name=\"IconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
    "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
    "<method name=\"Activate\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>"
    "<method name=\"SecondaryActivate\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>"
    "<method name=\"ContextMenu\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>"
    "<method name=\"Scroll\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
    "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/>"
    "<signal name=\"NewStatus\"><arg type=\"s\"/></signal></interface></node>";

// Answers one message from the bus; a click becomes a post for after the
// section.
void Handle(Conn* c, DBusMessage* m, std::vector<std::function<void()>>& todo) {
  if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
    // A watcher (again): every item registers there.
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING, &after,
                               DBUS_TYPE_INVALID) ||
        strcmp(name, kWatcher) != 0)
      return;
    if (*after && c->watcher != after) {
      c->watcher = after;
      c->retries.clear();  // the one before is gone
      for (Item& item : c->items) Name(c, item);
    } else if (!*after && !c->watcher.empty()) {
      // No panel shows the items now: the icons go to the XEmbed tray
      // until a watcher starts again.
      c->watcher.clear();
      c->retries.clear();
      for (const Item& item : c->items) ShowInXEmbed(item, todo);
    }
    return;
  }
  if (Answered(c, m, todo) || dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
  const char* to = dbus_message_get_destination(m);
  auto it = std::find_if(c->items.begin(), c->items.end(),
                         [&](const Item& i) { return to && !i.name.empty() && i.name == to; });
  DBusMessage* reply = nullptr;
  if (it == c->items.end() || !dbus_message_has_path(m, kItemPath)) {
    reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_OBJECT, "no such item");
  } else if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Introspectable", "Introspect")) {
    reply = dbus_message_new_method_return(m);
    const char* xml = kIntrospect;
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
  } else if (dbus_message_has_interface(m, kProps)) {
    const char *iface = nullptr, *prop = nullptr;
    DBusMessageIter args, dict, entry;
    if (dbus_message_is_method_call(m, kProps, "Get") &&
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID)) {
      reply = dbus_message_new_method_return(m);
      dbus_message_iter_init_append(reply, &args);
      if (!PutProperty(&args, *it, prop)) {
        dbus_message_unref(reply);
        reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
      }
    } else if (dbus_message_is_method_call(m, kProps, "GetAll")) {
      reply = dbus_message_new_method_return(m);
      dbus_message_iter_init_append(reply, &args);
      dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
      for (const char* name : kAll) {
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        PutProperty(&entry, *it, name);
        dbus_message_iter_close_container(&dict, &entry);
      }
      dbus_message_iter_close_container(&args, &dict);
    } else {
      reply = dbus_message_new_error(m, DBUS_ERROR_NOT_SUPPORTED, "properties are read only");
    }
  } else if (dbus_message_has_interface(m, kItemIface)) {
    UINT msg = 0;
    if (dbus_message_has_member(m, "Activate"))
      msg = WM_LBUTTONDOWN;
    else if (dbus_message_has_member(m, "SecondaryActivate"))
      msg = WM_MBUTTONDOWN;
    else if (dbus_message_has_member(m, "ContextMenu"))
      msg = WM_RBUTTONDOWN;
    if (msg) {
      const HWND hwnd = it->hwnd;
      const UINT id = it->id, callback = it->callback;
      todo.push_back([hwnd, id, callback, msg] {
        xdesk::RaiseScreen();  // the screen's window, when the window manager made it an icon
        PostMessageA(hwnd, callback, id, msg);
      });
    }
    reply = msg || dbus_message_has_member(m, "Scroll") ? dbus_message_new_method_return(m)
                                                        : dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "");
  } else {
    reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "");
  }
  if (reply && !dbus_message_get_no_reply(m)) dbus_connection_send(c->c, reply, nullptr);
  if (reply) dbus_message_unref(reply);
}

void Serve(Conn* c) {
  int wait = -1;  // until a registration is to be sent again
  for (;;) {
    pollfd p[2] = {{c->fd, POLLIN, 0}, {c->wake[0], POLLIN, 0}};
    if (poll(p, 2, wait) < 0 && errno != EINTR) return;
    if (p[1].revents & POLLIN) {
      char buf[64];
      const ssize_t n = read(c->wake[0], buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == 'q') return;
    }
    std::vector<std::function<void()>> todo;
    {
      CMutexScope l(g_mu);
      if (!dbus_connection_read_write(c->c, 0)) return;  // the bus went away
      while (DBusMessage* m = dbus_connection_pop_message(c->c)) {
        Handle(c, m, todo);
        dbus_message_unref(m);
      }
      wait = RegisterAgain(c);
      dbus_connection_flush(c->c);
    }
    for (auto& f : todo) f();
  }
}

void Close();

Conn* Open() REQUIRES(g_mu) {
  if (g_conn) return g_conn;
  if (g_openFailed) return nullptr;
  const std::string address = SessionBus();
  if (address.empty()) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* dc = dbus_connection_open_private(address.c_str(), &err);
  if (!dc || !dbus_bus_register(dc, &err)) {
    dbus_error_free(&err);
    if (dc) {
      dbus_connection_close(dc);
      dbus_connection_unref(dc);
    }
    g_openFailed = true;  // not asked again
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(dc, FALSE);
  auto* c = new Conn;
  c->c = dc;
  if (!dbus_connection_get_unix_fd(dc, &c->fd) || pipe2(c->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    dbus_connection_close(dc);
    dbus_connection_unref(dc);
    delete c;
    g_openFailed = true;
    return nullptr;
  }
  dbus_bus_add_match(dc,
                     "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                     nullptr);
  c->thread = std::thread([c] { Serve(c); });
  g_conn = c;
  static const bool closedAtExit = (atexit(Close), true);
  (void)closedAtExit;
  return c;
}

void Close() {
  Conn* c;
  {
    CMutexScope l(g_mu);
    c = g_conn;
    g_conn = nullptr;
    g_openFailed = false;
  }
  if (!c) return;
  const char q = 'q';
  [[maybe_unused]] ssize_t n = write(c->wake[1], &q, 1);
  c->thread.join();
  dbus_connection_close(c->c);  // its names, and with them the items, go
  dbus_connection_unref(c->c);
  close(c->wake[0]);
  close(c->wake[1]);
  delete c;
}

}  // namespace

bool Show(HWND hwnd, UINT id, UINT callback, const std::vector<uint32_t>& argb, int width, int height,
          const std::string& tipUtf8) {
  CMutexScope l(g_mu);
  Conn* c = Open();
  if (!c) return false;
  auto it = std::find_if(c->items.begin(), c->items.end(), [&](const Item& i) { return i.hwnd == hwnd && i.id == id; });
  const bool fresh = it == c->items.end();
  if (fresh) {
    // Kept also without a watcher: one that starts later says so
    // (NameOwnerChanged), and the item is registered there.
    c->items.push_back(Item{hwnd, id, callback});
    it = c->items.end() - 1;
    if (c->watcher.empty()) c->watcher = WatcherOwner(c);
  }
  it->callback = callback;
  if (width > 0 && height > 0 && argb.size() == size_t(width) * height)
    it->argb = argb, it->width = width, it->height = height;
  const bool newTip = it->tip != tipUtf8;
  it->tip = tipUtf8;
  bool shown = !c->watcher.empty();
  if (shown && it->name.empty()) {
    shown = Name(c, *it);
  } else if (shown) {
    Signal(c, "NewIcon");
    if (newTip) Signal(c, "NewTitle"), Signal(c, "NewToolTip");
  }
  dbus_connection_flush(c->c);
  Nudge(c);  // what the calls above read is answered there
  return shown;
}

bool Shown() {
  CMutexScope l(g_mu);
  Conn* c = g_conn;
  return c && !c->watcher.empty() &&
         std::any_of(c->items.begin(), c->items.end(), [](const Item& i) { return !i.name.empty(); });
}

bool Hide(HWND hwnd, UINT id) {
  CMutexScope l(g_mu);
  Conn* c = g_conn;
  if (!c) return false;
  for (auto it = c->items.begin(); it != c->items.end(); ++it)
    if (it->hwnd == hwnd && it->id == id) {
      if (!it->name.empty()) {
        DBusError err;
        dbus_error_init(&err);
        dbus_bus_release_name(c->c, it->name.c_str(), &err);  // the watcher drops the item
        dbus_error_free(&err);
      }
      c->items.erase(it);
      Nudge(c);
      return true;
    }
  return false;
}

}  // namespace trayitem
}  // namespace veluser

// Tests: the tray items go to this bus (NULL: back to the session bus).
void PlatformTest_UseTrayBus(const char* address) {
  veluser::trayitem::Close();
  CMutexScope l(veluser::trayitem::g_mu);
  veluser::trayitem::g_testBus = address ? address : "";
}
