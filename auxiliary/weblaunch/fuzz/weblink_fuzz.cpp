// Fuzz target: the web link's reader and the check of its parameter words.
// A link that is read must hold what was given, and its words, once
// accepted, must keep the bounds the main program's fields have.
#include "WebLink.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  weblink::Link link;
  std::string why;
  if (!weblink::ParseLink(text, &link, &why)) {
    if (why.empty()) abort();
    return 0;
  }
  if (link.app.empty() || link.app.size() > weblink::kAppIdMax || link.param.size() >= weblink::kCommandMax) abort();
  weblink::LoginWords words;
  if (!weblink::CheckLoginWords(link.param, &words, &why)) return 0;
  for (const std::string& w : words.args)
    if (w.empty() || w.size() > weblink::kTextMax || w.find_first_of(" \t") != std::string::npos) abort();
  if (!words.args.empty() && words.args[2] != "-") abort();
  return 0;
}
