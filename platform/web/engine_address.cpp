// The address the engine is given. It reads the text of a request's address
// as Latin-1, so characters beyond ASCII would each be taken byte by byte
// and encoded again. Such an address goes to it in the form a browser sends:
// the host name in its ASCII form (IDNA), every other byte beyond ASCII
// percent-encoded as it stands in UTF-8.
#include <glib.h>

#include <algorithm>
#include <string>

#include "engine_page.h"
#include "platform_internal.h"

namespace velweb {

std::string EngineAddress(const std::string& url) {
  bool ascii = true;
  for (unsigned char c : url) ascii = ascii && c < 0x80;
  if (ascii) return url;
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  const size_t hostAt = scheme + 3;
  const size_t rest = std::min(url.find_first_of("/?#", hostAt), url.size());
  // The port, when there is one, stays as it is: digits only.
  const std::string authority = url.substr(hostAt, rest - hostAt);
  const size_t colon = authority.rfind(':');
  const bool port = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
  std::string host = port ? authority.substr(0, colon) : authority;
  if (port)
    for (unsigned char c : authority.substr(colon))
      if (c >= 0x80) return "";
  for (unsigned char c : host) {
    if (c < 0x80) continue;
    // Not valid UTF-8, or no name a server could have: no ASCII form.
    gchar* a = g_utf8_validate(host.data(), gssize(host.size()), nullptr) ? g_hostname_to_ascii(host.c_str()) : nullptr;
    if (!a) return "";
    host = a;
    g_free(a);
    break;
  }
  std::string out = url.substr(0, hostAt) + host + (port ? authority.substr(colon) : "");
  return out + velmora::PercentEncodeBeyondAscii(std::string_view(url).substr(rest));
}

}  // namespace velweb
