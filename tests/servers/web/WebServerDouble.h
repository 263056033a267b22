// A small web server on 127.0.0.1 for the browser's tests and the demo:
// fixed pages with text, a table, pictures and links, a redirect, a
// redirect to an address of more than 300 bytes ("/redirect-long"), the
// green page there and a page that is one link to it ("/leads-long.htm"),
// a page with a pop-up link, a page that is one link opening the shared document
// page in a new window ("/opens-deck.htm"), a slow page that answers when
// released, the shared document page ("/<id>/temp_ppt.htm"), a large page with ten pictures and
// a page written by its script and styled by a sheet ("/scripted.htm").
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webdouble {

class WebServerDouble {
public:
    WebServerDouble();
    ~WebServerDouble();
    // Listens on port (0: the system picks); false on failure.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& path) const;

    // Adds or replaces a page.
    void Serve(const std::string& path, const std::string& contentType, const std::string& body);
    // The paths asked for, in order, and the value of a header of the last
    // request for a path ("" when absent).
    std::vector<std::string> Requests() const;
    // The request targets as the requests' first lines carried them (path
    // and query), in order.
    std::vector<std::string> Targets() const;
    std::string LastHeader(const std::string& path, const std::string& name) const;
    // Lets the slow page answer; waits for a request of it with a deadline.
    void ReleaseSlow();
    bool WaitForRequest(const std::string& path, int ms) const;

    // A 24-bit BMP of cx x cy in one colour with a darker frame.
    static std::string MakeBmp(int cx, int cy, uint8_t r, uint8_t g, uint8_t b);
    // The large page: about 200 KB of text and tables with ten pictures.
    static std::string BigPage();
    // The path "/redirect-long" leads to: 304 bytes, a page of its own.
    static std::string LongPath();

   private:
    void Accept();
    void Serve(int fd);
    bool Answer(int fd, const std::string& method, const std::string& path,
                const std::map<std::string, std::string>& headers);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_acceptThread;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    bool m_stopping = false;
    bool m_slowReleased = false;
    std::vector<std::thread> m_conns;
    std::vector<int> m_fds;
    std::map<std::string, std::pair<std::string, std::string>> m_pages;  // path -> type, body
    std::vector<std::string> m_requests;
    std::vector<std::string> m_targets;
    std::map<std::string, std::map<std::string, std::string>> m_lastHeaders;
};

}  // namespace webdouble
