#include "WebServerDouble.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "ServerDoubleNet.h"

namespace webdouble {

namespace {

const char* kIndex =
    "<html><head><title>Velmora test page</title></head><body>\n"
    "<h1>Shared browsing</h1>\n"
    "<p>This page has <b>bold</b> and <i>italic</i> text, a table and two pictures.</p>\n"
    "<table border=\"1\"><tr><th>Name</th><th>Room</th><th>Seats</th></tr>\n"
    "<tr><td>Alice</td><td>North</td><td>12</td></tr>\n"
    "<tr><td>Bob</td><td>South</td><td>8</td></tr></table>\n"
    "<p><img src=\"pic/red.bmp\" width=\"64\" height=\"48\"> <img src=\"/pic/blue.bmp\"></p>\n"
    "<ul><li><a id=\"next\" href=\"page2.htm\">Second page</a></li>\n"
    "<li><a href=\"/redirect\">Moved page</a></li>\n"
    "<li><a href=\"popup.htm\" target=\"_blank\">Pop-up</a></li></ul>\n"
    "<form action=\"/submit\" method=\"post\"><input name=\"q\"> <button>Send</button></form>\n"
    "<script>document.title = 'script ran';</script>\n"
    "</body></html>\n";

const char* kPage2 =
    "<html><head><title>Second page</title></head><body style=\"background-color:#e8f0ff\">"
    "<h2>Second page</h2><p><a href=\"index.htm\">Back to the first page</a></p></body></html>";

const char* kPopup =
    "<html><head><title>Pop-up page</title></head><body><p>Opened in a new window.</p></body></html>";

// One link over the whole page, blue, that opens the deck in a new window:
// a click anywhere in the page gives a second page.
const char* kOpensDeck =
    "<html><head><title>Opens the deck</title></head><body style=\"margin:0;background:#2850dc\">"
    "<a href=\"/doc/temp_ppt.htm\" target=\"_blank\" style=\"display:block;height:2000px;color:#ffffff\">"
    "Open the deck</a></body></html>";

// One link over the whole page, orange, to an address that the server
// sends on to one of more than 300 bytes.
const char* kLeadsLong =
    "<html><head><title>Leads on</title></head><body style=\"margin:0;background:#e07820\">"
    "<a href=\"/redirect-long\" style=\"display:block;height:2000px;color:#ffffff\">"
    "To a long address</a></body></html>";

const char* kDeck =
    "<html><head><title>Quarterly review</title></head><body>"
    "<h1>Quarterly review</h1><p>Slides of the shared deck.</p>"
    "<p><img src=\"/pic/red.bmp\"> <img src=\"/pic/blue.bmp\"></p>"
    "<p><a href=\"/page2.htm\">Details</a></p></body></html>";

// What only a browser with scripts and style sheets shows: the blue band's
// yellow text is written by the script, its colours come from the sheet.
const char* kScripted =
    "<html><head><meta charset=\"utf-8\"><title>Scripted page</title>"
    "<link rel=\"stylesheet\" href=\"/style.css\"></head><body>"
    "<div id=\"band\"></div>"
    "<form action=\"/submit\" method=\"get\"><input id=\"q\" name=\"q\""
    " oninput=\"document.title = 'typed ' + this.value\"></form>"
    "<a id=\"next\" href=\"/page2.htm\">Next page</a>"
    "<script>document.getElementById('band').textContent = 'Written by a script \xe7\x94\xb1\xe8\x84\x9a"
    "\xe6\x9c\xac\xe5\x86\x99\xe6\x88\x90';"
    "document.title = 'Scripted page ready';</script></body></html>";

const char* kStyle =
    "body { margin: 0; background: #ffffff; }\n"
    "#band { background: #1040c0; color: #ffd000; font: bold 40px sans-serif; height: 80px; padding: 10px; }\n"
    "#q { position: absolute; left: 10px; top: 120px; width: 200px; height: 30px; }\n"
    "#next { position: absolute; left: 0; top: 200px; width: 300px; height: 50px; display: block;"
    " background: #20a020; color: #ffffff; }\n";

}  // namespace

std::string WebServerDouble::MakeBmp(int cx, int cy, uint8_t r, uint8_t g, uint8_t b) {
    int stride = (cx * 3 + 3) & ~3;
    uint32_t imageSize = uint32_t(stride * cy);
    std::string out(54 + imageSize, '\0');
    auto put16 = [&](size_t at, uint16_t v) { out[at] = char(v); out[at + 1] = char(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i)); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(cx));
    put32(22, uint32_t(cy));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            bool frame = x < 2 || y < 2 || x >= cx - 2 || y >= cy - 2;
            size_t at = 54 + size_t(y) * stride + size_t(x) * 3;
            out[at] = char(frame ? b / 2 : b);
            out[at + 1] = char(frame ? g / 2 : g);
            out[at + 2] = char(frame ? r / 2 : r);
        }
    }
    return out;
}

std::string WebServerDouble::BigPage() {
    std::string s = "<html><head><title>Large page</title></head><body><h1>Large page</h1>\n";
    for (int i = 0; i < 10; ++i) s += "<img src=\"/pic/p" + std::to_string(i) + ".bmp\"> ";
    int row = 0;
    while (s.size() < 200 * 1024) {
        s += "<p>Paragraph " + std::to_string(row) +
             ": the conference room shares this page so that every participant reads the same words "
             "at the same time, with <b>bold</b> and <a href=\"/page2.htm\">a link</a>.</p>\n";
        if (row % 20 == 0)
            s += "<table border=\"1\"><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>\n";
        ++row;
    }
    return s + "</body></html>\n";
}

WebServerDouble::WebServerDouble() {
    Serve("/index.htm", "text/html; charset=utf-8", kIndex);
    Serve("/", "text/html; charset=utf-8", kIndex);
    Serve("/page2.htm", "text/html", kPage2);
    Serve("/popup.htm", "text/html", kPopup);
    Serve("/opens-deck.htm", "text/html", kOpensDeck);
    Serve("/leads-long.htm", "text/html", kLeadsLong);
    Serve("/scripted.htm", "text/html; charset=utf-8", kScripted);
    Serve("/style.css", "text/css", kStyle);
    Serve("/pic/red.bmp", "image/bmp", MakeBmp(64, 48, 220, 40, 40));
    Serve("/pic/blue.bmp", "image/bmp", MakeBmp(40, 40, 40, 60, 220));
    Serve("/big.htm", "text/html", BigPage());
    for (int i = 0; i < 10; ++i)
        Serve("/pic/p" + std::to_string(i) + ".bmp", "image/bmp",
              MakeBmp(160, 120, uint8_t(20 * i), uint8_t(200 - 15 * i), 120));
}

WebServerDouble::~WebServerDouble() { Stop(); }

std::string WebServerDouble::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void WebServerDouble::Serve(const std::string& path, const std::string& contentType, const std::string& body) {
    std::lock_guard<std::mutex> g(m_lock);
    m_pages[path] = {contentType, body};
}

std::vector<std::string> WebServerDouble::Requests() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

std::vector<std::string> WebServerDouble::Targets() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_targets;
}

std::string WebServerDouble::LastHeader(const std::string& path, const std::string& name) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_lastHeaders.find(path);
    if (it == m_lastHeaders.end()) return "";
    auto h = it->second.find(name);
    return h == it->second.end() ? "" : h->second;
}

void WebServerDouble::ReleaseSlow() {
    std::lock_guard<std::mutex> g(m_lock);
    m_slowReleased = true;
    m_cv.notify_all();
}

bool WebServerDouble::WaitForRequest(const std::string& path, int ms) const {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] {
        for (const auto& r : m_requests)
            if (r == path) return true;
        return false;
    });
}

bool WebServerDouble::Start(uint16_t port) {
    m_port = port;
    m_listen = serverdouble::ListenLoopback(&m_port);
    if (m_listen < 0) return false;
    if (!serverdouble::OpenWakePipe(m_wake)) return false;
    m_acceptThread = std::thread([this] { Accept(); });
    return true;
}

void WebServerDouble::Stop() {
    if (m_listen < 0) return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopping = true;
        for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
        m_cv.notify_all();
    }
    serverdouble::PokeWakePipe(m_wake);
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard<std::mutex> g(m_lock);
        conns.swap(m_conns);
    }
    for (auto& t : conns) t.join();
    close(m_listen);
    m_listen = -1;
    serverdouble::CloseWakePipe(m_wake);
}

void WebServerDouble::Accept() {
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stopping) {
            close(fd);
            return;
        }
        m_fds.push_back(fd);
        m_conns.emplace_back([this, fd] { Serve(fd); });
    }
}

void WebServerDouble::Serve(int fd) {
    std::string buf;
    char chunk[4096];
    for (;;) {
        size_t end = buf.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (buf.size() > 65536) break;
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.append(chunk, size_t(n));
            continue;
        }
        std::string head = buf.substr(0, end);
        buf.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t s1 = first.find(' '), s2 = first.rfind(' ');
        if (s1 == std::string::npos || s2 <= s1) break;
        std::string method = first.substr(0, s1), path = first.substr(s1 + 1, s2 - s1 - 1);
        std::map<std::string, std::string> headers;
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            size_t c = line.find(':');
            if (c != std::string::npos) {
                std::string v = line.substr(c + 1);
                while (!v.empty() && v[0] == ' ') v.erase(0, 1);
                headers[line.substr(0, c)] = v;
            }
            pos = e + 2;
        }
        // A request body (forms are never sent by the browser; skipped).
        auto cl = headers.find("Content-Length");
        if (cl != headers.end()) {
            size_t want = size_t(atol(cl->second.c_str()));
            while (buf.size() < want) {
                ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                buf.append(chunk, size_t(n));
            }
            buf.erase(0, std::min(want, buf.size()));
        }
        if (!Answer(fd, method, path, headers)) break;
    }
    std::lock_guard<std::mutex> g(m_lock);
    for (size_t i = 0; i < m_fds.size(); ++i)
        if (m_fds[i] == fd) m_fds.erase(m_fds.begin() + long(i));
    close(fd);
}

bool WebServerDouble::Answer(int fd, const std::string& method, const std::string& pathIn,
                             const std::map<std::string, std::string>& headers) {
    std::string path = pathIn.substr(0, pathIn.find('?'));
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_requests.push_back(path);
        m_targets.push_back(pathIn);
        m_lastHeaders[path] = headers;
        m_cv.notify_all();
    }
    std::string status = "200 OK", type = "text/html", body, extra;
    if (path == "/redirect") {
        status = "302 Found";
        extra = "Location: /page2.htm\r\n";
    } else if (path == "/redirect-long") {
      status = "302 Found";
      extra = "Location: " + LongPath() + "\r\n";
    } else if (path.rfind("/long/", 0) == 0) {
      body =
          "<html><head><title>Long address</title></head><body style=\"background:#28a050\">"
          "<p>A page whose address is too long to share.</p></body></html>";
    } else if (path == "/slow.htm") {
      std::unique_lock<std::mutex> g(m_lock);
      m_cv.wait(g, [&] { return m_slowReleased || m_stopping; });
      if (m_stopping) return false;
      body = "<html><head><title>Slow page</title></head><body>At last.</body></html>";
    } else {
      std::lock_guard<std::mutex> g(m_lock);
      auto it = m_pages.find(path);
      if (it != m_pages.end()) {
        type = it->second.first;
        body = it->second.second;
      } else if (path.size() > 13 && path.compare(path.size() - 13, 13, "/temp_ppt.htm") == 0) {
        body = kDeck;
      } else {
        status = "404 Not Found";
        body = "<html><head><title>Not found</title></head><body>Not found</body></html>";
      }
    }
    std::string resp = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                       "\r\nContent-Length: " + std::to_string(method == "HEAD" ? 0 : body.size()) + "\r\n" + extra +
                       "Connection: keep-alive\r\n\r\n";
    if (method != "HEAD") resp += body;
    return serverdouble::WriteAll(fd, reinterpret_cast<const uint8_t*>(resp.data()), resp.size());
}

std::string WebServerDouble::LongPath() { return "/long/" + std::string(294, 'a') + ".htm"; }

}  // namespace webdouble
