// The browser: navigation, history, the fetch worker and the litehtml
// container over the drawing layer.
#include <litehtml/litehtml.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "gdiimage.h"
#include "platform_internal.h"
#include "velweb.h"
#include "web_internal.h"
#include "engine_page.h"

namespace velweb {

// ---- addresses ---------------------------------------------------------

static std::string Lower(std::string s) {
    for (char& c : s) c = char(tolower((unsigned char)c));
    return s;
}

static bool HasScheme(const std::string& s, const char* scheme) {
    size_t n = strlen(scheme);
    return s.size() > n && Lower(s.substr(0, n)) == scheme;
}

bool IsBrowsable(const std::string& url) {
    if (url == "about:blank") return true;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    size_t start;
    if (HasScheme(url, "http://")) start = 7;
    else if (HasScheme(url, "https://")) start = 8;
    else return false;
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !host.empty() && host.find('@') == std::string::npos;
}

static std::string NormalizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string seg = path.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
            if (j == path.size()) parts.push_back("");
        } else if (seg == ".") {
            if (j == path.size()) parts.push_back("");
        } else if (!(seg.empty() && i != 0 && j != path.size())) {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) out += "/" + parts[k];
    if (out.empty()) out = "/";
    // "/a/" keeps its trailing slash: the last part is then empty.
    if (out.size() > 1 && out.compare(0, 2, "//") == 0) out.erase(0, 1);
    return out;
}

std::string ResolveUrl(const std::string& base, const std::string& hrefIn) {
    std::string href = hrefIn;
    while (!href.empty() && (unsigned char)href.front() <= ' ') href.erase(0, 1);
    while (!href.empty() && (unsigned char)href.back() <= ' ') href.pop_back();
    size_t hash = href.find('#');
    if (hash != std::string::npos) href.erase(hash);
    size_t colon = href.find(':');
    size_t firstSep = href.find_first_of("/?");
    if (colon != std::string::npos && colon > 0 && (firstSep == std::string::npos || colon < firstSep))
        return href;  // has its own scheme
    size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return href;
    std::string scheme = base.substr(0, schemeEnd);
    size_t hostStart = schemeEnd + 3;
    size_t pathStart = base.find_first_of("/?#", hostStart);
    std::string origin = base.substr(0, pathStart == std::string::npos ? std::string::npos : pathStart);
    std::string basePath = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    size_t q = basePath.find_first_of("?#");
    if (q != std::string::npos) basePath.erase(q);
    if (basePath.empty()) basePath = "/";
    if (href.empty()) {
        size_t h = base.find('#');
        return h == std::string::npos ? base : base.substr(0, h);
    }
    if (href.compare(0, 2, "//") == 0) return scheme + ":" + href;
    std::string query;
    size_t hq = href.find('?');
    if (hq != std::string::npos) {
        query = href.substr(hq);
        href.erase(hq);
    }
    if (href.empty()) return origin + basePath + query;
    if (href[0] == '/') return origin + NormalizePath(href) + query;
    std::string dir = basePath.substr(0, basePath.rfind('/') + 1);
    return origin + NormalizePath(dir + href) + query;
}

// ---- the recording fetcher -------------------------------------------

Response RecordingFetcher::Fetch(const Request& req, const std::atomic<bool>&) {
    std::lock_guard<std::mutex> g(m_lock);
    m_requests.push_back(req);
    auto it = m_table.find(req.url);
    if (it != m_table.end()) return it->second;
    Response r;
    r.ok = true;
    r.status = 200;
    r.finalUrl = req.url;
    r.contentType = "text/html";
    r.body = "<html><head><title></title></head><body></body></html>";
    return r;
}

void RecordingFetcher::Serve(const std::string& url, const std::string& contentType, const std::string& body) {
    std::lock_guard<std::mutex> g(m_lock);
    Response r;
    r.ok = true;
    r.status = 200;
    r.finalUrl = url;
    r.contentType = contentType;
    r.body = body;
    m_table[url] = r;
}

std::vector<Request> RecordingFetcher::Requests() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

// ---- jobs and the worker ----------------------------------------------

struct Browser::Job {
    enum Kind { PAGE, PICTURE } kind = PAGE;
    unsigned generation = 0;
    Request req;
    std::shared_ptr<std::atomic<bool>> cancel;
    Response resp;
};

struct Browser::WorkerState {
    std::mutex lock;
    std::condition_variable cv, doneCv;
    std::vector<std::shared_ptr<Job>> todo;
    bool quit = false;
    std::thread thread;
};

// ---- the container ------------------------------------------------------

struct Font {
    HFONT font = nullptr;
    unsigned decoration = 0;
    int ascent = 0, height = 0;
    std::unordered_map<std::string, int> widths;  // words repeat: measured once
};

struct Picture {
    HBITMAP bmp = nullptr;
    int cx = 0, cy = 0;
};

struct Browser::Engine : public litehtml::document_container {
    explicit Engine(Browser* b) : owner(b) {
        measure = CreateCompatibleDC(nullptr);
        context.load_master_stylesheet(MasterStyleSheet());
    }
    ~Engine() {
        doc.reset();
        for (auto& p : pictures)
            if (p.second.bmp) DeleteObject(p.second.bmp);
        DeleteDC(measure);
    }

    Browser* owner;
    litehtml::context context;
    litehtml::document::ptr doc;
    HDC measure;
    HDC target = nullptr;
    std::string baseUrl;
    std::map<std::string, Picture> pictures;   // by absolute address
    std::vector<std::string> wanted;           // pictures to fetch
    std::vector<int> clipSaves;

    std::string Absolute(const char* src, const char* base) {
        std::string b = base && *base ? base : baseUrl;
        return ResolveUrl(b, src ? src : "");
    }

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        std::string face = PickFace(faceName ? faceName : "");
        HFONT f = CreateFont(-size, 0, 0, 0, weight, italic == litehtml::fontStyleItalic,
                              (decoration & litehtml::font_decoration_underline) != 0,
                              (decoration & litehtml::font_decoration_linethrough) != 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              velmora::Utf8ToAcp(face).c_str());
        auto* font = new Font;
        font->font = f;
        font->decoration = decoration;
        HGDIOBJ old = SelectObject(measure, f);
        TEXTMETRIC tm{};
        GetTextMetrics(measure, &tm);
        SIZE x{};
        GetTextExtentPoint32(measure, "x", 1, &x);
        SelectObject(measure, old);
        if (fm) {
            fm->ascent = tm.tmAscent;
            fm->descent = tm.tmDescent;
            fm->height = tm.tmHeight;
            fm->x_height = std::max<int>(1, tm.tmAscent / 2);
            fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
        }
        font->ascent = tm.tmAscent;
        font->height = tm.tmHeight;
        return (litehtml::uint_ptr)font;
    }
    void delete_font(litehtml::uint_ptr h) override {
        auto* font = (Font*)h;
        if (!font) return;
        if (font->font) DeleteObject(font->font);
        delete font;
    }
    int text_width(const char* text, litehtml::uint_ptr h) override {
        auto* font = (Font*)h;
        if (font) {
            auto it = font->widths.find(text);
            if (it != font->widths.end()) return it->second;
        }
        int w = Measure(text, font);
        if (font && font->widths.size() < 65536) font->widths.emplace(text, w);
        return w;
    }
    int Measure(const char* text, Font* font) {
        std::string acp = velmora::Utf8ToAcp(text);
        HGDIOBJ old = SelectObject(measure, font ? font->font : GetStockObject(DEFAULT_GUI_FONT));
        SIZE sz{};
        GetTextExtentPoint32(measure, acp.c_str(), int(acp.size()), &sz);
        SelectObject(measure, old);
        return sz.cx;
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color color,
                   const litehtml::position& pos) override {
        HDC dc = (HDC)hdc;
        auto* font = (Font*)h;
        std::string acp = velmora::Utf8ToAcp(text);
        HGDIOBJ old = SelectObject(dc, font ? font->font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(color.red, color.green, color.blue));
        TextOut(dc, pos.x, pos.y, acp.c_str(), int(acp.size()));
        SelectObject(dc, old);
    }
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "Times New Roman"; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& m) override {
        HDC dc = (HDC)hdc;
        COLORREF c = RGB(m.color.red, m.color.green, m.color.blue);
        if (m.marker_type == litehtml::list_style_type_decimal && m.font) {
            std::string n = std::to_string(m.index) + ".";
            int w = text_width(n.c_str(), m.font);
            litehtml::position p = m.pos;
            p.x = m.pos.x + m.pos.width - w;
            p.y = m.pos.y - (((Font*)m.font)->height - m.pos.height) / 2;
            draw_text(hdc, n.c_str(), m.font, m.color, p);
            return;
        }
        HBRUSH br = CreateSolidBrush(c);
        RECT rc{m.pos.x, m.pos.y, m.pos.x + m.pos.width, m.pos.y + m.pos.height};
        if (m.marker_type == litehtml::list_style_type_square) {
            FillRect(dc, &rc, br);
        } else {
            HGDIOBJ ob = SelectObject(dc, m.marker_type == litehtml::list_style_type_circle ? GetStockObject(NULL_BRUSH) : br);
            HPEN pen = CreatePen(PS_SOLID, 1, c);
            HGDIOBJ op = SelectObject(dc, pen);
            Ellipse(dc, rc.left, rc.top, rc.right, rc.bottom);
            SelectObject(dc, op);
            SelectObject(dc, ob);
            DeleteObject(pen);
        }
        DeleteObject(br);
    }

    void load_image(const char* src, const char* base, bool) override {
        std::string url = Absolute(src, base);
        if (!IsBrowsable(url) || url == "about:blank" || pictures.count(url)) return;
        pictures[url] = Picture{};
        wanted.push_back(url);
    }
    void get_image_size(const char* src, const char* base, litehtml::size& sz) override {
        auto it = pictures.find(Absolute(src, base));
        if (it == pictures.end() || !it->second.bmp) {
            sz.width = sz.height = 0;
            return;
        }
        sz.width = it->second.cx;
        sz.height = it->second.cy;
    }

    void DrawPicture(HDC dc, const Picture& pic, int x, int y, int cx, int cy) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, pic.bmp);
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, x, y, cx, cy, mem, 0, 0, pic.cx, pic.cy, bf);
        SelectObject(mem, old);
        DeleteDC(mem);
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        HDC dc = (HDC)hdc;
        const auto& cb = bg.clip_box;
        if (bg.image.empty()) {
            if (bg.color.alpha == 0) return;
            HBRUSH br = CreateSolidBrush(RGB(bg.color.red, bg.color.green, bg.color.blue));
            RECT rc{cb.x, cb.y, cb.x + cb.width, cb.y + cb.height};
            FillRect(dc, &rc, br);
            DeleteObject(br);
            return;
        }
        auto it = pictures.find(Absolute(bg.image.c_str(), bg.baseurl.c_str()));
        if (it == pictures.end() || !it->second.bmp) return;
        int w = bg.image_size.width > 0 ? bg.image_size.width : it->second.cx;
        int h = bg.image_size.height > 0 ? bg.image_size.height : it->second.cy;
        if (w <= 0 || h <= 0) return;
        int saved = SaveDC(dc);
        IntersectClipRect(dc, cb.x, cb.y, cb.x + cb.width, cb.y + cb.height);
        int x0 = bg.position_x, y0 = bg.position_y;
        bool rx = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
        bool ry = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
        if (rx) while (x0 > cb.x) x0 -= w;
        if (ry) while (y0 > cb.y) y0 -= h;
        for (int y = y0; y < cb.y + cb.height; y += h) {
            for (int x = x0; x < cb.x + cb.width; x += w) {
                DrawPicture(dc, it->second, x, y, w, h);
                if (!rx) break;
            }
            if (!ry) break;
        }
        RestoreDC(dc, saved);
    }

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
        HDC dc = (HDC)hdc;
        auto side = [&](const litehtml::border& s, RECT rc) {
            if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden ||
                s.color.alpha == 0)
                return;
            HBRUSH br = CreateSolidBrush(RGB(s.color.red, s.color.green, s.color.blue));
            FillRect(dc, &rc, br);
            DeleteObject(br);
        };
        int l = p.x, t = p.y, r = p.x + p.width, btm = p.y + p.height;
        side(b.top, RECT{l, t, r, t + b.top.width});
        side(b.bottom, RECT{l, btm - b.bottom.width, r, btm});
        side(b.left, RECT{l, t, l + b.left.width, btm});
        side(b.right, RECT{r - b.right.width, t, r, btm});
    }

    void set_caption(const char* caption) override { owner->m_title = caption ? caption : ""; }
    void set_base_url(const char* base) override {
        if (base && *base) baseUrl = ResolveUrl(owner->m_url, base);
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char* url, const litehtml::element::ptr& el) override {
        const char* target = el ? el->get_attr("target", "") : "";
        owner->FollowLink(url ? url : "", target ? target : "");
    }
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_uppercase)
            for (char& c : text) c = char(toupper((unsigned char)c));
        else if (tt == litehtml::text_transform_lowercase)
            for (char& c : text) c = char(tolower((unsigned char)c));
        else if (tt == litehtml::text_transform_capitalize && !text.empty())
            text[0] = char(toupper((unsigned char)text[0]));
    }
    // Style sheets of the page are not fetched: a page keeps its own
    // <style> blocks and the built-in sheet.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        if (!target) return;
        clipSaves.push_back(SaveDC(target));
        IntersectClipRect(target, pos.x, pos.y, pos.x + pos.width, pos.y + pos.height);
    }
    void del_clip() override {
        if (!target || clipSaves.empty()) return;
        RestoreDC(target, clipSaves.back());
        clipSaves.pop_back();
    }
    void get_client_rect(litehtml::position& client) const override {
        client.x = 0;
        client.y = 0;
        client.width = std::max(1, owner->m_cx);
        client.height = std::max(1, owner->m_cy);
    }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& m) const override {
        m.type = litehtml::media_type_screen;
        m.width = std::max(1, owner->m_cx);
        m.height = std::max(1, owner->m_cy);
        m.device_width = m.width;
        m.device_height = m.height;
        m.color = 8;
        m.monochrome = 0;
        m.color_index = 256;
        m.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture = "";
    }

    static std::string PickFace(const std::string& list) {
        std::string first = list.substr(0, list.find(','));
        first.erase(std::remove(first.begin(), first.end(), '"'), first.end());
        first.erase(std::remove(first.begin(), first.end(), '\''), first.end());
        while (!first.empty() && first.front() == ' ') first.erase(0, 1);
        while (!first.empty() && first.back() == ' ') first.pop_back();
        std::string l = Lower(first);
        if (l.empty() || l == "serif" || l == "sans-serif" || l == "system-ui") return "Arial";
        if (l == "monospace") return "Courier New";
        return first;
    }
};

// A picture whose format has no alpha comes with alpha 0 everywhere: it is
// opaque.
static void MakeOpaqueWithoutAlpha(const BITMAP& bm) {
    if (!bm.bmBits || bm.bmBitsPixel != 32) return;
    auto* px = static_cast<uint32_t*>(bm.bmBits);
    size_t n = size_t(bm.bmWidthBytes / 4) * size_t(std::abs(bm.bmHeight));
    for (size_t i = 0; i < n; ++i)
        if (px[i] >> 24) return;
    for (size_t i = 0; i < n; ++i) px[i] |= 0xff000000u;
}

// ---- the browser -------------------------------------------------------

namespace {
std::mutex g_engineLock;
bool g_useEngine = false;
std::string g_dataFolder;
}  // namespace

void Browser::UseEngine(bool on, const std::string& dataFolder) {
  std::lock_guard<std::mutex> g(g_engineLock);
  g_useEngine = on;
  g_dataFolder = dataFolder;
}

bool Browser::EngineAvailable(std::string* why) { return EnginePage::Available(why); }

bool Browser::ClearData(const std::string& dataFolder) {
  // Only what the engine keeps there goes; the folder itself stays.
  return dataFolder.empty() || EnginePage::ClearData(dataFolder);
}

Browser::Browser(std::shared_ptr<Fetcher> fetcher) : m_engine(new Engine(this)) {
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  bool engine;
  std::string folder;
  {
    std::lock_guard<std::mutex> g(g_engineLock);
    engine = g_useEngine && !fetcher;
    folder = g_dataFolder;
  }
  if (engine)
    m_page.reset(new EnginePage(*this, m_events, folder));
  else
    m_fetcher = fetcher ? std::move(fetcher) : MakeCurlFetcher();
}

bool Browser::Busy() const { return m_page ? m_page->Busy() : m_busy; }
bool Browser::CanGoBack() const { return m_page ? m_page->CanGoBack() : m_histPos > 0; }
bool Browser::CanGoForward() const { return m_page ? m_page->CanGoForward() : m_histPos + 1 < int(m_history.size()); }
const std::string& Browser::Url() const { return m_page ? m_page->Url() : m_url; }
const std::string& Browser::Title() const { return m_page ? m_page->Title() : m_title; }
const std::string& Browser::StatusText() const { return m_page ? m_page->StatusText() : m_status; }
bool Browser::OverLink() const { return m_page ? m_page->OverLink() : !m_hoverLink.empty(); }

void Browser::Wheel(int delta, int x, int y) {
  if (m_page)
    m_page->Wheel(delta, x, y);
  else
    ScrollBy(0, -delta * 48 / WHEEL_DELTA);
}
void Browser::Key(UINT vk, bool down) {
  if (m_page) m_page->Key(vk, down);
}
void Browser::Char(unsigned codepoint) {
  if (m_page) m_page->Char(codepoint);
}
void Browser::Focus(bool in) {
  if (m_page) m_page->Focus(in);
}
void Browser::RButton(bool down, int x, int y) {
  if (m_page) m_page->MouseButton(3, down, x, y);
}
std::chrono::steady_clock::time_point Browser::EngineLoadFinishedAt() const {
  return m_page ? m_page->FinishedAt() : std::chrono::steady_clock::time_point{};
}
void Browser::EndWebProcessForTest() {
  if (m_page) m_page->EndWebProcess();
}

Browser::~Browser() {
  m_page.reset();
  if (m_worker) {
    m_cancel->store(true);
    {
      std::lock_guard<std::mutex> g(m_worker->lock);
      m_worker->quit = true;
      m_worker->todo.clear();
    }
    m_worker->cv.notify_all();
    m_worker->thread.join();
  }
    m_engine.reset();
}

void Browser::Worker() {
    auto st = m_worker;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> g(st->lock);
            st->cv.wait(g, [&] { return st->quit || !st->todo.empty(); });
            if (st->quit) return;
            job = st->todo.front();
            st->todo.erase(st->todo.begin());
        }
        if (!job->cancel->load()) job->resp = m_fetcher->Fetch(job->req, *job->cancel);
        {
            std::lock_guard<std::mutex> g(m_qLock);
            m_done.push_back(job);
        }
        st->doneCv.notify_all();
        if (m_events.wake) m_events.wake();
    }
}

void Browser::Enqueue(std::shared_ptr<Job> job) {
    job->generation = m_generation;
    job->cancel = m_cancel;
    if (m_fetcher->Immediate()) {
        job->resp = m_fetcher->Fetch(job->req, *job->cancel);
        Apply(job);
        return;
    }
    if (!m_worker) {
        m_worker = std::make_shared<WorkerState>();
        m_worker->thread = std::thread([this] { Worker(); });
    }
    {
        std::lock_guard<std::mutex> g(m_worker->lock);
        m_worker->todo.push_back(std::move(job));
    }
    m_worker->cv.notify_all();
}

bool Browser::Pump() {
  if (m_page) return m_page->Pump();
  std::vector<std::shared_ptr<Job>> done;
  {
    std::lock_guard<std::mutex> g(m_qLock);
    done.swap(m_done);
  }
    for (auto& j : done) Apply(j);
    return !done.empty();
}

bool Browser::PumpWait(int ms) {
  if (m_page) return m_page->Pump();
  if (Pump()) return true;
  if (!m_worker) return false;
  {
    std::unique_lock<std::mutex> g(m_qLock);
    m_worker->doneCv.wait_for(g, std::chrono::milliseconds(ms), [&] { return !m_done.empty(); });
  }
    return Pump();
}

static std::vector<std::string> SplitHeaders(const std::string& headers) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < headers.size()) {
        size_t j = headers.find_first_of("\r\n", i);
        if (j == std::string::npos) j = headers.size();
        std::string line = headers.substr(i, j - i);
        if (line.find(':') != std::string::npos) out.push_back(line);
        i = j + 1;
    }
    return out;
}

bool Browser::Navigate(const std::string& url, DWORD flags, const std::string& target, const std::string& headers) {
  if (m_page) return m_page->Navigate(url, flags, target, headers);
  if (!IsBrowsable(url)) {
    SetStatus("Not opened: " + url.substr(0, 64));
    return false;
  }
    if (!target.empty() && target != "_self" && target != "_top" && target != "_parent") {
        if (!m_events.newWindow) return false;
        bool cancel = false;
        Browser* other = m_events.newWindow(url, &cancel);
        if (cancel || !other) return false;
        return other->Navigate(url, flags, "", headers);
    }
    if (m_events.beforeNavigate && m_events.beforeNavigate(url, flags, target, headers)) return false;
    Start(url, headers, true);
    return true;
}

void Browser::Start(const std::string& url, const std::string& headers, bool addHistory) {
    // A new navigation replaces whatever was loading.
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    ++m_generation;
    if (addHistory) {
        if (m_histPos + 1 < int(m_history.size())) m_history.resize(size_t(m_histPos + 1));
        m_history.push_back(url);
        m_histPos = int(m_history.size()) - 1;
    }
    m_busy = true;
    if (url == "about:blank") {
        auto job = std::make_shared<Job>();
        job->generation = m_generation;
        job->cancel = m_cancel;
        job->req.url = url;
        job->resp.ok = true;
        job->resp.status = 200;
        job->resp.finalUrl = url;
        Apply(job);
        return;
    }
    SetStatus("Opening " + url);
    auto job = std::make_shared<Job>();
    job->req.url = url;
    job->req.headers = SplitHeaders(headers);
    Enqueue(job);
}

void Browser::Apply(const std::shared_ptr<Job>& job) {
    if (job->generation != m_generation) return;  // from a navigation given up
    if (job->kind == Job::PICTURE) {
        --m_picturesPending;
        auto it = m_engine->pictures.find(job->req.url);
        if (it != m_engine->pictures.end() && job->resp.ok && job->resp.status < 400) {
            HBITMAP bmp = velmora::DecodePicture(job->resp.body.data(), job->resp.body.size());
            if (bmp) {
                BITMAP bm{};
                GetObject(bmp, sizeof bm, &bm);
                MakeOpaqueWithoutAlpha(bm);
                it->second = Picture{bmp, bm.bmWidth, std::abs(bm.bmHeight)};
            }
        }
        if (m_picturesPending == 0) {
            Relayout();
            m_busy = false;
            SetStatus("");
            if (m_events.documentComplete) m_events.documentComplete(m_url);
        }
        return;
    }
    const Response& r = job->resp;
    if (!r.ok) {
        m_busy = false;
        SetStatus(job->cancel->load() ? "" : "Cannot open " + job->req.url + ": " + r.error);
        return;
    }
    std::string finalUrl = r.finalUrl.empty() ? job->req.url : r.finalUrl;
    std::string body = ToUtf8(r.body, r.contentType);
    if (r.status >= 400 && body.empty())
        body = "<html><head><title>" + std::to_string(r.status) + "</title></head><body><h1>" +
               std::to_string(r.status) + "</h1></body></html>";
    bool isPicture = Lower(r.contentType).compare(0, 6, "image/") == 0;
    if (isPicture) body = "<html><body style=\"margin:0\"><img src=\"" + HtmlEscape(finalUrl) + "\"></body></html>";
    else if (!r.contentType.empty() && Lower(r.contentType).find("html") == std::string::npos)
        body = "<html><body><pre>" + HtmlEscape(body) + "</pre></body></html>";
    if (m_histPos >= 0 && m_histPos < int(m_history.size())) m_history[size_t(m_histPos)] = finalUrl;
    LoadDocument(finalUrl, body);
    if (m_events.navigateComplete) m_events.navigateComplete(m_url);
    FireCommandState();
    StartPictures();
    if (m_picturesPending == 0) {
        m_busy = false;
        SetStatus("");
        if (m_events.documentComplete) m_events.documentComplete(m_url);
    }
}

void Browser::LoadDocument(const std::string& url, const std::string& html) {
    m_url = url;
    m_title.clear();
    m_scrollX = m_scrollY = 0;
    m_hoverLink.clear();
    m_engine->doc.reset();
    for (auto& p : m_engine->pictures)
        if (p.second.bmp) DeleteObject(p.second.bmp);
    m_engine->pictures.clear();
    m_engine->wanted.clear();
    m_engine->baseUrl = url;
    const std::string safe = LimitTableNesting(html, 5);
    m_engine->doc = litehtml::document::createFromUTF8(safe.c_str(), m_engine.get(), &m_engine->context);
    Relayout();
    if (m_title.empty()) m_title = url;
    if (m_events.title) m_events.title(m_title);
}

void Browser::StartPictures() {
    std::vector<std::string> wanted;
    wanted.swap(m_engine->wanted);
    // At most 256 pictures per page.
    if (wanted.size() > 256) wanted.resize(256);
    m_picturesPending = int(wanted.size());
    for (const auto& u : wanted) {
        auto job = std::make_shared<Job>();
        job->kind = Job::PICTURE;
        job->req.url = u;
        Enqueue(job);
    }
}

int Browser::PictureCount() const {
  if (m_page) return 0;
  int n = 0;
  for (const auto& p : m_engine->pictures) n += p.second.bmp != nullptr;
  return n;
}

// Layout waits until something needs it (a paint, a size, input), so that
// pictures arriving before the first paint cost one layout, not one each.
void Browser::Relayout() {
    m_needLayout = true;
    if (m_events.invalidate) m_events.invalidate();
}

void Browser::EnsureLayout() const {
    if (!m_needLayout) return;
    m_needLayout = false;
    if (m_engine->doc) m_engine->doc->render(std::max(1, m_cx));
}

void Browser::SetStatus(const std::string& s) {
    if (s == m_status) return;
    m_status = s;
    if (m_events.statusText) m_events.statusText(s);
}

void Browser::FireCommandState() {
    bool back = CanGoBack(), fwd = CanGoForward();
    if (back != m_lastBack && m_events.commandStateChange) m_events.commandStateChange(CSC_BACK, back);
    if (fwd != m_lastForward && m_events.commandStateChange) m_events.commandStateChange(CSC_FORWARD, fwd);
    m_lastBack = back;
    m_lastForward = fwd;
}

bool Browser::GoBack() {
  if (m_page) return m_page->GoBack();
  if (!CanGoBack()) return false;
  const std::string& url = m_history[size_t(m_histPos - 1)];
  if (m_events.beforeNavigate && m_events.beforeNavigate(url, 0, "", "")) return false;
  --m_histPos;
  Start(m_history[size_t(m_histPos)], "", false);
  return true;
}

bool Browser::GoForward() {
  if (m_page) return m_page->GoForward();
  if (!CanGoForward()) return false;
  const std::string& url = m_history[size_t(m_histPos + 1)];
  if (m_events.beforeNavigate && m_events.beforeNavigate(url, 0, "", "")) return false;
  ++m_histPos;
  Start(m_history[size_t(m_histPos)], "", false);
  return true;
}

void Browser::Stop() {
  if (m_page) return m_page->Stop();
  m_cancel->store(true);
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  ++m_generation;
  m_picturesPending = 0;
  if (m_busy) {
    m_busy = false;
    SetStatus("");
  }
}

void Browser::Refresh() {
  if (m_page) return m_page->Refresh();
  if (m_histPos < 0) return;
  Start(m_history[size_t(m_histPos)], "", false);
}

void Browser::FollowLink(const std::string& href, const std::string& target) {
    std::string url = ResolveUrl(m_engine->baseUrl.empty() ? m_url : m_engine->baseUrl, href);
    Navigate(url, 0, target, "");
}

void Browser::SetSize(int cx, int cy) {
  if (m_page) return m_page->SetSize(cx, cy);
  if (cx == m_cx && cy == m_cy) return;
  bool widthChanged = cx != m_cx;
  m_cx = cx;
  m_cy = cy;
  if (widthChanged)
    Relayout();
  else
    ScrollTo(m_scrollX, m_scrollY);
}

SIZE Browser::DocumentSize() const {
  if (m_page) return {m_cx, m_cy};  // the engine scrolls the page itself
  if (!m_engine->doc) return {0, 0};
  EnsureLayout();
  return {m_engine->doc->width(), m_engine->doc->height()};
}

void Browser::ScrollTo(int x, int y) {
  if (m_page) return;
  SIZE d = DocumentSize();
  m_scrollX = std::max(0, std::min(x, int(d.cx) - m_cx));
  m_scrollY = std::max(0, std::min(y, int(d.cy) - m_cy));
}

static std::string LinkAt(litehtml::document::ptr doc, int x, int y, int cx, int cy) {
    if (!doc || !doc->root()) return "";
    for (auto el = doc->root()->get_element_by_point(x, y, cx, cy); el; el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && strcmp(tag, "a") == 0) {
            const char* href = el->get_attr("href");
            if (href) return href;
        }
    }
    return "";
}

void Browser::MouseMove(int x, int y) {
  if (m_page) return m_page->MouseMove(x, y);
  if (!m_engine->doc) return;
  EnsureLayout();
  litehtml::position::vector boxes;
  if (m_engine->doc->on_mouse_over(x + m_scrollX, y + m_scrollY, x, y, boxes) && m_events.invalidate)
    m_events.invalidate();
  std::string link = LinkAt(m_engine->doc, x + m_scrollX, y + m_scrollY, x, y);
  if (link != m_hoverLink) {
    m_hoverLink = link;
    SetStatus(link.empty() ? "" : ResolveUrl(m_engine->baseUrl, link));
  }
}

void Browser::MouseLeave() {
  if (m_page) return m_page->MouseLeave();
  if (!m_engine->doc) return;
  litehtml::position::vector boxes;
  m_engine->doc->on_mouse_leave(boxes);
  if (!m_hoverLink.empty()) {
    m_hoverLink.clear();
    SetStatus("");
  }
}

void Browser::LButtonDown(int x, int y) {
  if (m_page) return m_page->MouseButton(1, true, x, y);
  if (!m_engine->doc) return;
  EnsureLayout();
  litehtml::position::vector boxes;
  m_engine->doc->on_lbutton_down(x + m_scrollX, y + m_scrollY, x, y, boxes);
}

void Browser::LButtonUp(int x, int y) {
  if (m_page) return m_page->MouseButton(1, false, x, y);
  if (!m_engine->doc) return;
  EnsureLayout();
  litehtml::position::vector boxes;
  // May navigate (and replace the document): keep it alive meanwhile.
  auto doc = m_engine->doc;
  doc->on_lbutton_up(x + m_scrollX, y + m_scrollY, x, y, boxes);
}

void Browser::Draw(HDC dc) {
  if (m_page) return m_page->Draw(dc);
  RECT rc{0, 0, m_cx, m_cy};
  FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
  if (!m_engine->doc) return;
  EnsureLayout();
  ScrollTo(m_scrollX, m_scrollY);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, m_cx, m_cy);
  m_engine->target = dc;
  litehtml::position clip(0, 0, m_cx, m_cy);
  m_engine->doc->draw((litehtml::uint_ptr)dc, -m_scrollX, -m_scrollY, &clip);
  while (!m_engine->clipSaves.empty()) m_engine->del_clip();
  m_engine->target = nullptr;
  RestoreDC(dc, saved);
}

}  // namespace velweb
