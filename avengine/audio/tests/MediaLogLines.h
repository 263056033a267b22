// Collects the media log's lines while it lives; the hook is removed on
// every way out of the test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "MediaTrace.h"

class MediaLogLines {
public:
    MediaLogLines() : m_hook(&MediaLogLines::Hook) { Clear(); }

    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        int n = 0;
        for (const auto& l : Lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    // The lines that contain a text, in the order logged.
    std::vector<std::string> Matching(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> out;
        for (const auto& l : Lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mu;
        return mu;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Hook(int, const char* line)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }

    CMediaTraceHookScope m_hook;
};
