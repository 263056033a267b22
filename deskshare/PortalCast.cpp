// The screen-cast portal through libdbus on a private connection, driven on
// the caller's thread. Each portal call returns a request object; its answer
// comes later as that object's Response signal (0 granted, 1 the user said
// no, 2 anything else), which is watched for before the call is made.
#include "PortalCast.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "DeskLog.h"

namespace deskshare {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kCastIface = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequestIface = "org.freedesktop.portal.Request";
constexpr int kMonitor = 1;
constexpr size_t kMaxStreams = 16;

std::atomic<unsigned> g_token{0};

// The session bus's address as the desktop gives it; never an autolaunch.
std::string SessionBus() {
  if (const char* a = getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run) {
    const std::string path = std::string(run) + "/bus";
    if (access(path.c_str(), F_OK) == 0) return "unix:path=" + path;
  }
  return "";
}

// One dictionary entry {key: variant} of a message being built.
template <typename T>
void PutEntry(DBusMessageIter* dict, const char* key, int type, const char* sig, T value) {
  DBusMessageIter entry, var;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, sig, &var);
  dbus_message_iter_append_basic(&var, type, &value);
  dbus_message_iter_close_container(&entry, &var);
  dbus_message_iter_close_container(dict, &entry);
}

// A variant of a reply's a{sv} dictionary, by key (false when missing).
bool FindEntry(DBusMessageIter dict, const char* key, DBusMessageIter* value) {
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&dict, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* k = nullptr;
    dbus_message_iter_get_basic(&entry, &k);
    if (!k || strcmp(k, key) != 0 || !dbus_message_iter_next(&entry)) continue;
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) return false;
    dbus_message_iter_recurse(&entry, value);
    return true;
  }
  return false;
}

// A size (ii) out of a stream's properties; 0 x 0 when absent or odd.
void ReadSize(DBusMessageIter props, CastStream* s) {
  DBusMessageIter v, pair;
  if (!FindEntry(props, "size", &v) || dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_STRUCT) return;
  dbus_message_iter_recurse(&v, &pair);
  int32_t wh[2];
  for (int i = 0; i < 2; i++) {
    if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_INT32) return;
    dbus_message_iter_get_basic(&pair, &wh[i]);
    dbus_message_iter_next(&pair);
  }
  if (wh[0] > 0 && wh[1] > 0) s->width = wh[0], s->height = wh[1];
}

class Conversation final : public PortalCast {
 public:
  explicit Conversation(const PortalOptions& o) : m_o(o) {}
  ~Conversation() override {
    if (m_remote >= 0) close(m_remote);
    if (!m_c) return;
    if (!m_session.empty()) {
      DBusMessage* m =
          dbus_message_new_method_call(kPortalName, m_session.c_str(), "org.freedesktop.portal.Session", "Close");
      if (m) {
        dbus_message_set_no_reply(m, TRUE);
        dbus_connection_send(m_c, m, nullptr);
        dbus_message_unref(m);
      }
      dbus_connection_flush(m_c);
    }
    dbus_connection_close(m_c);
    dbus_connection_unref(m_c);
  }

  const std::vector<CastStream>& Streams() const override { return m_streams; }
  int TakeRemote() override {
    const int fd = m_remote;
    m_remote = -1;
    return fd;
  }

  PortalStatus Run(std::string* why) {
    const std::string address = m_o.busAddress.empty() ? SessionBus() : m_o.busAddress;
    if (address.empty()) return Say(why, PortalStatus::kAbsent, "no session bus");
    DBusError err;
    dbus_error_init(&err);
    m_c = dbus_connection_open_private(address.c_str(), &err);
    if (!m_c || !dbus_bus_register(m_c, &err)) {
      const std::string text = std::string("the session bus does not answer: ") + (err.message ? err.message : "");
      dbus_error_free(&err);
      return Say(why, PortalStatus::kAbsent, text);
    }
    dbus_connection_set_exit_on_disconnect(m_c, FALSE);
    if (!dbus_connection_can_send_type(m_c, DBUS_TYPE_UNIX_FD))
      return Say(why, PortalStatus::kAbsent, "the session bus passes no descriptors");
    // The request objects' paths are made of our bus name: ":1.42" -> "1_42".
    const char* unique = dbus_bus_get_unique_name(m_c);
    for (const char* p = unique && *unique == ':' ? unique + 1 : ""; *p; p++) m_sender += *p == '.' ? '_' : *p;

    // CreateSession -> session_handle.
    DBusMessageIter results;
    DBusMessage* answer = nullptr;
    PortalStatus st = Call("CreateSession", false, why, &answer, &results);
    if (st != PortalStatus::kGranted) return st;
    DBusMessageIter v;
    const char* session = nullptr;
    if (FindEntry(results, "session_handle", &v) && (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING ||
                                                     dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_OBJECT_PATH))
      dbus_message_iter_get_basic(&v, &session);
    if (!session || !dbus_validate_path(session, nullptr)) {
      dbus_message_unref(answer);
      return Say(why, PortalStatus::kFailed, "the portal gave no session");
    }
    m_session = session;
    dbus_message_unref(answer);

    st = Call("SelectSources", false, why, &answer, &results);
    if (st != PortalStatus::kGranted) return st;
    dbus_message_unref(answer);

    // Start shows the desktop's dialog; the user's choice is the answer.
    st = Call("Start", true, why, &answer, &results);
    if (st != PortalStatus::kGranted) return st;
    DBusMessageIter list;
    if (FindEntry(results, "streams", &v) && dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_ARRAY &&
        dbus_message_iter_get_element_type(&v) == DBUS_TYPE_STRUCT) {
      dbus_message_iter_recurse(&v, &list);
      for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT && m_streams.size() < kMaxStreams;
           dbus_message_iter_next(&list)) {
        DBusMessageIter s;
        dbus_message_iter_recurse(&list, &s);
        if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_UINT32) continue;
        CastStream cs;
        dbus_message_iter_get_basic(&s, &cs.node);
        if (dbus_message_iter_next(&s) && dbus_message_iter_get_arg_type(&s) == DBUS_TYPE_ARRAY) {
          DBusMessageIter props;
          dbus_message_iter_recurse(&s, &props);
          ReadSize(props, &cs);
        }
        m_streams.push_back(cs);
      }
    }
    dbus_message_unref(answer);
    if (m_streams.empty()) return Say(why, PortalStatus::kFailed, "the portal gave no stream");

    // OpenPipeWireRemote answers at once with the descriptor.
    DBusMessage* m = dbus_message_new_method_call(kPortalName, kPortalPath, kCastIface, "OpenPipeWireRemote");
    if (!m) return Say(why, PortalStatus::kFailed, "out of memory");
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    const char* path = m_session.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &path);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_close_container(&args, &dict);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_c, m, m_o.callWaitMs, &err);
    dbus_message_unref(m);
    int fd = -1;
    if (reply && dbus_message_has_signature(reply, "h"))
      dbus_message_get_args(reply, &err, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID);
    if (reply) dbus_message_unref(reply);
    const std::string text = err.message ? err.message : "";
    dbus_error_free(&err);
    if (fd < 0) return Say(why, PortalStatus::kFailed, "the portal gave no PipeWire remote " + text);
    m_remote = fd;
    return PortalStatus::kGranted;
  }

 private:
  static PortalStatus Say(std::string* why, PortalStatus st, const std::string& text) {
    if (why) *why = text;
    return st;
  }

  // One portal method whose answer is a request's Response. On kGranted
  // *answer holds the signal (the caller unrefs it) and *results its a{sv}.
  PortalStatus Call(const char* method, bool user, std::string* why, DBusMessage** answer, DBusMessageIter* results) {
    *answer = nullptr;
    const std::string token = "velmora" + std::to_string(getpid()) + "_" + std::to_string(++g_token);
    std::string expect = std::string(kPortalPath) + "/request/" + m_sender + "/" + token;
    Watch(expect);
    DBusMessage* m = dbus_message_new_method_call(kPortalName, kPortalPath, kCastIface, method);
    if (!m) return Say(why, PortalStatus::kFailed, "out of memory");
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    const char* session = m_session.c_str();
    if (!m_session.empty()) dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &session);
    if (strcmp(method, "Start") == 0) {
      const char* parent = "";
      dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    }
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    PutEntry(&dict, "handle_token", DBUS_TYPE_STRING, "s", token.c_str());
    if (m_session.empty()) PutEntry(&dict, "session_handle_token", DBUS_TYPE_STRING, "s", token.c_str());
    if (strcmp(method, "SelectSources") == 0) {
      PutEntry(&dict, "types", DBUS_TYPE_UINT32, "u", uint32_t(kMonitor));
      PutEntry(&dict, "multiple", DBUS_TYPE_BOOLEAN, "b", dbus_bool_t(FALSE));
    }
    dbus_message_iter_close_container(&args, &dict);
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_c, m, m_o.callWaitMs, &err);
    dbus_message_unref(m);
    if (!reply) {
      const bool absent =
          err.name &&
          (strcmp(err.name, DBUS_ERROR_UNKNOWN_METHOD) == 0 || strcmp(err.name, DBUS_ERROR_UNKNOWN_INTERFACE) == 0 ||
           strcmp(err.name, DBUS_ERROR_UNKNOWN_OBJECT) == 0 || strcmp(err.name, DBUS_ERROR_SERVICE_UNKNOWN) == 0);
      const std::string text = std::string(method) + ": " + (err.message ? err.message : "no answer");
      dbus_error_free(&err);
      return Say(why, absent ? PortalStatus::kAbsent : PortalStatus::kFailed, text);
    }
    const char* handle = nullptr;
    if (dbus_message_has_signature(reply, "o"))
      dbus_message_get_args(reply, &err, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    dbus_error_free(&err);
    if (!handle) {
      dbus_message_unref(reply);
      return Say(why, PortalStatus::kFailed, std::string(method) + ": the portal gave no request");
    }
    // An older portal may name the request otherwise.
    if (expect != handle) {
      expect = handle;
      Watch(expect);
    }
    dbus_message_unref(reply);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(user ? m_o.consentWaitMs : m_o.callWaitMs);
    for (;;) {
      while (DBusMessage* in = dbus_connection_pop_message(m_c)) {
        if (dbus_message_is_signal(in, kRequestIface, "Response") && dbus_message_has_path(in, expect.c_str())) {
          DBusMessageIter it;
          uint32_t code = 2;
          if (!dbus_message_has_signature(in, "ua{sv}") || !dbus_message_iter_init(in, &it)) {
            dbus_message_unref(in);
            return Say(why, PortalStatus::kFailed, std::string(method) + ": a malformed answer");
          }
          dbus_message_iter_get_basic(&it, &code);
          if (code != 0) {
            dbus_message_unref(in);
            if (code == 1) return Say(why, PortalStatus::kDeclined, "the user did not allow screen sharing");
            return Say(why, PortalStatus::kFailed, std::string(method) + ": refused (" + std::to_string(code) + ")");
          }
          dbus_message_iter_next(&it);
          dbus_message_iter_recurse(&it, results);
          *answer = in;
          return PortalStatus::kGranted;
        }
        dbus_message_unref(in);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        CloseRequest(expect);
        return Say(why, PortalStatus::kFailed, std::string(method) + ": no answer in time");
      }
      if (!dbus_connection_read_write(m_c, 50)) return Say(why, PortalStatus::kFailed, "the session bus went away");
      if (m_o.whileWaiting) m_o.whileWaiting();
    }
  }

  void Watch(const std::string& path) {
    const std::string rule =
        std::string("type='signal',interface='") + kRequestIface + "',member='Response',path='" + path + "'";
    dbus_bus_add_match(m_c, rule.c_str(), nullptr);  // errors surface as a missing answer
  }

  void CloseRequest(const std::string& path) {
    DBusMessage* m = dbus_message_new_method_call(kPortalName, path.c_str(), kRequestIface, "Close");
    if (!m) return;
    dbus_message_set_no_reply(m, TRUE);
    dbus_connection_send(m_c, m, nullptr);
    dbus_message_unref(m);
  }

  PortalOptions m_o;
  DBusConnection* m_c = nullptr;
  std::string m_sender, m_session;
  std::vector<CastStream> m_streams;
  int m_remote = -1;
};

}  // namespace

PortalStatus OpenPortalCast(const PortalOptions& o, std::unique_ptr<PortalCast>* cast, std::string* why) {
  auto c = std::make_unique<Conversation>(o);
  const PortalStatus st = c->Run(why);
  Log("screen-cast portal: %s\n", st == PortalStatus::kGranted ? "granted" : why ? why->c_str() : "refused");
  if (st == PortalStatus::kGranted) *cast = std::move(c);
  return st;
}

}  // namespace deskshare
