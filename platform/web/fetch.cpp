// Fetching pages and pictures over http and https with libcurl.
#include <curl/curl.h>

#include <mutex>

#include "velweb.h"

namespace velweb {

namespace {

const size_t kMaxBody = 32u << 20;

struct Transfer {
    std::string* body;
    const std::atomic<bool>* cancel;
    bool tooBig = false;
};

size_t OnData(char* p, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * n;
    if (t->body->size() + bytes > kMaxBody) {
        t->tooBig = true;
        return 0;
    }
    t->body->append(p, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

class CurlFetcher : public Fetcher {
public:
    CurlFetcher() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_curl = curl_easy_init();
    }
    ~CurlFetcher() override {
        if (m_curl) curl_easy_cleanup(m_curl);
    }

    Response Fetch(const Request& req, const std::atomic<bool>& cancel) override {
        Response r;
        if (!m_curl) {
            r.error = "no transfer handle";
            return r;
        }
        if (!IsBrowsable(req.url) || req.url == "about:blank") {
            r.error = "not an http or https address";
            return r;
        }
        CURL* c = m_curl;
        curl_easy_reset(c);
        Transfer t{&r.body, &cancel};
        curl_slist* headers = nullptr;
        for (const auto& h : req.headers) headers = curl_slist_append(headers, h.c_str());
        curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 60000L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Velmora/1.0");
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        CURLcode rc = curl_easy_perform(c);
        if (headers) curl_slist_free_all(headers);
        if (rc != CURLE_OK) {
            r.error = t.tooBig ? "page too large" : curl_easy_strerror(rc);
            r.body.clear();
            return r;
        }
        r.ok = true;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
        char* eff = nullptr;
        if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) r.finalUrl = eff;
        char* ct = nullptr;
        if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.contentType = ct;
        return r;
    }

private:
    CURL* m_curl = nullptr;
};

}  // namespace

std::shared_ptr<Fetcher> MakeCurlFetcher() { return std::make_shared<CurlFetcher>(); }

}  // namespace velweb
