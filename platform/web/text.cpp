// The built-in style sheet and the conversion of page text to UTF-8.
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "web_internal.h"

namespace velweb {

const char* MasterStyleSheet() {
    return R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre,
header, footer, nav, section, article, aside, main, figure, figcaption { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, object, embed { display: none; }
html { background-color: #ffffff; color: #000000; }
body { margin: 8px; font-family: serif; font-size: 16px; line-height: normal; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
table[border] td, table[border] th { border: 1px solid #808080; }
table[border] { border: 1px solid #808080; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
p, blockquote, ul, ol, dl, pre, fieldset, form { margin: 1em 0; }
b, strong { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
center { text-align: center; }
blockquote { margin-left: 40px; margin-right: 40px; }
ol, ul, dir, menu { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul { list-style-type: circle; }
dd { margin-left: 40px; }
hr { border: 1px inset #a0a0a0; margin: .5em auto; }
a:link, a:visited, a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
br { display: block; }
input, select, textarea, button { display: inline-block; font-family: sans-serif; font-size: 13px;
  border: 1px solid #767676; background-color: #ffffff; padding: 1px 2px; }
input { width: 150px; height: 16px; }
textarea { width: 200px; height: 48px; }
button { background-color: #efefef; }
input[type="hidden"] { display: none; }
)CSS";
}

static std::string LowerAscii(std::string s) {
    for (char& c : s) c = char(tolower((unsigned char)c));
    return s;
}

static std::string CharsetIn(const std::string& text) {
    std::string l = LowerAscii(text);
    size_t p = l.find("charset=");
    if (p == std::string::npos) return "";
    p += 8;
    while (p < l.size() && (l[p] == '"' || l[p] == '\'' || l[p] == ' ')) ++p;
    size_t e = p;
    while (e < l.size() && (isalnum((unsigned char)l[e]) || l[e] == '-' || l[e] == '_')) ++e;
    return l.substr(p, e - p);
}

std::string ToUtf8(const std::string& body, const std::string& contentType) {
    std::string cs = CharsetIn(contentType);
    if (cs.empty()) cs = CharsetIn(body.substr(0, 1024));
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii") return body;
    if (cs == "gb2312") cs = "gbk";
    iconv_t cd = iconv_open("UTF-8//TRANSLIT", cs.c_str());
    if (cd == (iconv_t)-1) return body;
    std::string out;
    out.resize(body.size() * 3 + 16);
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    char* o = &out[0];
    size_t oLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) == (size_t)-1) {
            if (errno == E2BIG) break;
            // A byte that does not convert: skip it.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - oLeft);
    return out;
}

// Table layout costs twice per nesting level: tables nested deeper than
// maxDepth (and their rows and cells) become plain blocks.
std::string LimitTableNesting(const std::string& html, int maxDepth) {
    static const char* const kTags[] = {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"};
    std::string out;
    out.reserve(html.size());
    int depth = 0;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            out += html[i++];
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        const size_t nameAt = i + (closing ? 2 : 1);
        size_t end = nameAt;
        while (end < html.size() && isalpha((unsigned char)html[end])) ++end;
        const std::string name = LowerAscii(html.substr(nameAt, end - nameAt));
        bool tableTag = false;
        for (const char* t : kTags) tableTag |= name == t;
        if (!tableTag) {
            out += html[i++];
            continue;
        }
        if (name == "table" && !closing) ++depth;
        const bool flatten = depth > maxDepth;
        if (name == "table" && closing && depth > 0) --depth;
        out += closing ? "</" : "<";
        out += flatten ? "div" : html.substr(nameAt, end - nameAt);
        i = end;
    }
    return out;
}

std::string HtmlEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace velweb
