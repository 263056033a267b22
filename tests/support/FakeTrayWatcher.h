// The desktop's side of StatusNotifierItems, for tests on a private bus:
// a watcher that takes registrations, and a panel that reads an item's
// properties and clicks it.
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// org.kde.StatusNotifierWatcher: takes registrations and keeps their names.
// One that has just started may own its name before it serves its object:
// `notReady` registrations are refused first, as UnknownObject.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address, int notReady = 0) : m_notReady(notReady) {
    DBusError err;
    dbus_error_init(&err);
    m_c = dbus_connection_open_private(address.c_str(), &err);
    ok = m_c && dbus_bus_register(m_c, &err) &&
         dbus_bus_request_name(m_c, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
             DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&err);
    if (ok) m_thread = std::thread([this] { Run(); });
  }
  ~FakeWatcher() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_c) {
      dbus_connection_close(m_c);
      dbus_connection_unref(m_c);
    }
  }
  std::vector<std::string> Registered() {
    std::lock_guard<std::mutex> l(m_mu);
    return m_items;
  }
  bool ok = false;

 private:
  void Run() {
    while (!m_quit && dbus_connection_read_write(m_c, 10))
      while (DBusMessage* m = dbus_connection_pop_message(m_c)) {
        const char* name = nullptr;
        if (m_notReady > 0 && dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
            dbus_message_has_interface(m, "org.kde.StatusNotifierWatcher")) {
          --m_notReady;
          DBusMessage* r = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_OBJECT, "not exported yet");
          dbus_connection_send(m_c, r, nullptr);
          dbus_message_unref(r);
          dbus_message_unref(m);
          continue;
        }
        if (dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem") &&
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
          std::lock_guard<std::mutex> l(m_mu);
          m_items.push_back(name);
        }
        if (!dbus_message_get_no_reply(m) && dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
          DBusMessage* r = dbus_message_new_method_return(m);
          dbus_connection_send(m_c, r, nullptr);
          dbus_message_unref(r);
        }
        dbus_message_unref(m);
      }
  }
  DBusConnection* m_c = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_quit{false};
  int m_notReady;  // the watcher's thread alone
  std::mutex m_mu;
  std::vector<std::string> m_items;
};

// The panel's side: calls on the item, blocking.
class Panel {
 public:
  explicit Panel(const std::string& address) {
    m_c = dbus_connection_open_private(address.c_str(), nullptr);
    if (m_c) dbus_bus_register(m_c, nullptr);
  }
  ~Panel() {
    if (m_c) {
      dbus_connection_close(m_c);
      dbus_connection_unref(m_c);
    }
  }
  // Calls a method with two int32 arguments (Activate and its kin) or
  // none; false on an error answer.
  bool Call(const std::string& item, const char* iface, const char* method, bool xy) {
    DBusMessage* m = dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", iface, method);
    const int32_t x = 10, y = 20;
    if (xy) dbus_message_append_args(m, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(m_c, m, 5000, nullptr);
    dbus_message_unref(m);
    if (r) dbus_message_unref(r);
    return r != nullptr;
  }
  // A string property, or "?" when the answer is not one.
  std::string Text(const std::string& item, const char* prop) {
    std::string out = "?";
    Get(item, prop, [&](DBusMessageIter* v) {
      const char* s = nullptr;
      if (dbus_message_iter_get_arg_type(v) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(v, &s), out = s;
    });
    return out;
  }
  // IconPixmap's first picture: width, height and bytes.
  void Pixmap(const std::string& item, int* w, int* h, std::vector<uint8_t>* bytes) {
    *w = *h = -1;
    Get(item, "IconPixmap", [&](DBusMessageIter* v) {
      DBusMessageIter a, s, b;
      if (dbus_message_iter_get_arg_type(v) != DBUS_TYPE_ARRAY) return;
      dbus_message_iter_recurse(v, &a);
      if (dbus_message_iter_get_arg_type(&a) != DBUS_TYPE_STRUCT) return;
      dbus_message_iter_recurse(&a, &s);
      dbus_message_iter_get_basic(&s, w);
      dbus_message_iter_next(&s);
      dbus_message_iter_get_basic(&s, h);
      dbus_message_iter_next(&s);
      dbus_message_iter_recurse(&s, &b);
      const uint8_t* p = nullptr;
      int n = 0;
      dbus_message_iter_get_fixed_array(&b, &p, &n);
      bytes->assign(p, p + n);
    });
  }
  bool Owned(const std::string& name) { return dbus_bus_name_has_owner(m_c, name.c_str(), nullptr); }

 private:
  void Get(const std::string& item, const char* prop, const std::function<void(DBusMessageIter*)>& read) {
    DBusMessage* m =
        dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    const char* iface = "org.kde.StatusNotifierItem";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(m_c, m, 5000, nullptr);
    dbus_message_unref(m);
    if (!r) return;
    DBusMessageIter it, v;
    if (dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&it, &v);
      read(&v);
    }
    dbus_message_unref(r);
  }
  DBusConnection* m_c = nullptr;
};
