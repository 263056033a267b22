// The web link's reader and the check of its parameter words (WebLink.h).
#include "WebLink.h"

#include <arpa/inet.h>

#include <cstdint>

namespace weblink {

namespace {

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      n = 1;
      cp = c;
    } else if ((c >> 5) == 6) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; k++) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no text.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // C1 controls.
    if (cp >= 0x80 && cp <= 0x9F) return false;
    i += n;
  }
  return true;
}

// Percent-decodes a query value; FALSE for a broken escape or text that is
// not control-free UTF-8.
bool Decode(const std::string& in, std::string* out, std::string* why) {
  std::string s;
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] != '%') {
      s += in[i];
      continue;
    }
    const bool two = i + 2 < in.size();
    const int hi = two ? HexValue(in[i + 1]) : -1;
    const int lo = two ? HexValue(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return Fail(why, "a percent sign without two hexadecimal digits");
    s += char(hi * 16 + lo);
    i += 2;
  }
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return Fail(why, "a control character in the link");
  }
  if (!ValidUtf8(s)) return Fail(why, "text that is not UTF-8 in the link");
  *out = s;
  return true;
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

bool IsAppId(const std::string& s) {
  if (s.empty() || s.size() > kAppIdMax || s[0] == '.' || s[0] == '-') return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
          c == '.'))
      return false;
  return true;
}

bool IsNumber32(const std::string& s) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  return v <= 0xFFFFFFFFull;
}

bool IsEventName(const std::string& s) {
  if (s.empty() || s.size() > kEventMax) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) return true;
  // Not an address: a name of labels. A name of digits and dots alone
  // would be read as an address by the resolver: refused.
  bool letter = false;
  size_t label = 0;
  for (size_t i = 0; i < host.size(); i++) {
    const char c = host[i];
    if (c == '.') {
      if (label == 0 || host[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!(alpha || (c >= '0' && c <= '9') || c == '-')) return false;
    if (c == '-' && label == 0) return false;
    letter = letter || alpha || c == '-';
    if (++label > 63) return false;
  }
  return label > 0 && host.back() != '-' && letter;
}

std::string RefusalText(const std::string& why) { return "This link cannot start Velmora: " + why + "."; }

std::string DesktopEntry(const std::string& handler) {
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  std::string word;
  for (char c : handler) {
    if (c == '%') word += '%';
    word += c;
  }
  if (word.find_first_of(kReserved) != std::string::npos) {
    std::string quoted = "\"";
    for (char c : word) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    word = quoted + "\"";
  }
  // The string value's own escapes come last: a backslash in the file is
  // read as one before the Exec rules see it.
  std::string value;
  for (char c : word) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return std::string(
             "[Desktop Entry]\nType=Application\nName=Velmora link\nComment=Starts Velmora from a link on a web "
             "page\n") +
         "Exec=" + value + " %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" + kScheme + ";\n";
}

std::string MimeAppsWithoutHandler(const std::string& text) {
  const std::string key = std::string("x-scheme-handler/") + kScheme;
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = text.substr(start, end - start);
    start = end;
    const size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? "" : line.substr(0, eq);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != key) {
      out += line;
      continue;
    }
    // "type=a.desktop;b.desktop;": the entries but this handler's.
    std::string value = line.substr(eq + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    std::string kept;
    bool ours = false;
    for (size_t at = 0; at <= value.size();) {
      const size_t semi = value.find(';', at);
      std::string item = value.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
      item = first == std::string::npos ? "" : item.substr(first, last - first + 1);
      if (item == kEntryName)
        ours = true;
      else if (!item.empty())
        kept += item + ";";
      if (semi == std::string::npos) break;
      at = semi + 1;
    }
    if (!ours)
      out += line;
    else if (!kept.empty())
      out += line.substr(0, eq + 1) + kept + "\n";
  }
  return out;
}

bool ParseLink(const std::string& text, Link* out, std::string* why) {
  if (text.size() > kLinkMax) return Fail(why, "the link is too long");
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return Fail(why, "a character a link cannot hold");
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos || !EqualNoCase(text.substr(0, colon), kScheme))
    return Fail(why, "not a link of this program");
  std::string rest = text.substr(colon + 1);
  if (rest.compare(0, 2, "//") == 0) rest = rest.substr(2);
  if (rest.find('#') != std::string::npos) return Fail(why, "a link with a fragment");
  const size_t q = rest.find('?');
  std::string action = rest.substr(0, q);
  if (!action.empty() && action.back() == '/') action.pop_back();
  if (!EqualNoCase(action, "run")) return Fail(why, "an unknown action in the link");
  if (q == std::string::npos) return Fail(why, "no application in the link");
  Link link;
  bool hasApp = false;
  const std::string query = rest.substr(q + 1);
  for (size_t start = 0;;) {
    const size_t amp = query.find('&', start);
    const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) return Fail(why, "a link parameter without a value");
    const std::string name = pair.substr(0, eq);
    std::string value;
    if (!Decode(pair.substr(eq + 1), &value, why)) return false;
    if (name == "app") {
      if (hasApp) return Fail(why, "the application named twice");
      if (!IsAppId(value)) return Fail(why, "an application id that cannot be one");
      link.app = value;
      hasApp = true;
    } else if (name == "param") {
      if (link.hasParam) return Fail(why, "the parameter given twice");
      if (value.size() >= kCommandMax) return Fail(why, "the parameter is too long");
      link.param = value;
      link.hasParam = true;
    } else {
      return Fail(why, "an unknown link parameter");
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  if (!hasApp) return Fail(why, "no application in the link");
  *out = link;
  return true;
}

bool CheckLoginWords(const std::string& param, LoginWords* out, std::string* why) {
  // Blanks separate words, as the control splits them; every other
  // control character was refused with the link.
  std::vector<std::string> words;
  std::string w;
  for (char c : param) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  LoginWords r;
  if (words.empty()) {
    *out = r;
    return true;
  }
  if (words.size() > 6) return Fail(why, "too many words in the parameter");
  // The server list.
  const std::string& servers = words[0];
  if (servers.size() > kTextMax) return Fail(why, "the server is too long");
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t semi = servers.find(';', start);
    const std::string host = servers.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!IsHostName(host)) return Fail(why, "a server address that does not parse");
    if (++count > 8) return Fail(why, "too many servers");
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (words.size() > 1) {
    const std::string& user = words[1];
    if (user.size() > kTextMax || user[0] == '-') return Fail(why, "a user name that cannot be one");
  }
  // A server, or a server and a user: the program starts as it does
  // without arguments, with its login dialog.
  if (words.size() < 3) {
    r.args = words;
    *out = r;
    return true;
  }
  const std::string& password = words[2];
  if (password.size() > kTextMax) return Fail(why, "the password is too long");
  // The program would read it from its standard input, which a browser
  // leaves empty: it would end with "no password on standard input".
  if (password == "-") return Fail(why, "the link must carry the password (\"-\" asks for it on standard input)");
  if (words.size() > 3 && !IsNumber32(words[3])) return Fail(why, "a conference id that is not a number");
  if (words.size() > 4 && !IsNumber32(words[4])) return Fail(why, "a flag that is not a number");
  if (words.size() > 5 && !IsEventName(words[5])) return Fail(why, "an event name that cannot be one");
  r.args = words;
  r.password = password;
  r.passwordGiven = true;
  r.args[2] = "-";
  *out = r;
  return true;
}

}  // namespace weblink
