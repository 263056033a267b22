// Inside the browser: the built-in style sheet and text helpers.
#pragma once

#include <string>

namespace velweb {

// The style sheet every page starts from (what elements look like).
const char* MasterStyleSheet();
// The body as UTF-8: the charset of the content type, else of a <meta> in
// the first 1024 bytes, else UTF-8 (kept as it is).
std::string ToUtf8(const std::string& body, const std::string& contentType);
std::string HtmlEscape(const std::string& s);
// Tables nested deeper than maxDepth become blocks (their layout would
// take time exponential in the depth).
std::string LimitTableNesting(const std::string& html, int maxDepth);

}  // namespace velweb
