// Turning documents into page pictures and web pages with LibreOffice
// (soffice, headless) and poppler's pdftoppm, found on PATH. Both run from
// an argument vector, never through a shell, in the caller's process group
// (so that ending the group ends them too), with a private LibreOffice
// profile so that a LibreOffice the user has open is never reached.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace docconvert {

// A tool that runs longer than this (or VELMORA_TOOL_TIMEOUT seconds) hangs.
constexpr long kToolTimeLimitSeconds = 600;

// What one document may make: at most this many pages, each at most this
// many pixels on its longer side (a larger page is drawn smaller, as a page
// of 4096 x 4096 pixels takes 64 MB), all within the tool time limit.
constexpr int kMaxPages = 2000;
constexpr int kMaxPageSide = 4096;

// Runs argv and waits; true when it ran and exited 0. A tool that hangs
// (runs past limitSeconds, by default the tool time limit) is ended, with
// what it started, and gives false. With outputFile, its standard output
// goes there.
bool Run(const std::vector<std::string>& argv, long limitSeconds = 0, const std::string& outputFile = "");

// The tool time limit in seconds (VELMORA_TOOL_TIMEOUT or the default).
long ToolTimeLimit();

// A private work folder under parent ("" on failure); removed by RemoveTree.
std::string MakeWorkFolder(const std::string& parent);
void RemoveTree(const std::string& dir);

// The document as a PDF in work (a PDF is used as it is); "" on failure.
std::string ToPdf(const std::string& source, const std::string& work);

// How long a conversion into pages may take: all of it until the deadline
// (which stands for totalSeconds, as the cut's text says), each page within
// pageSeconds (0: no limit of its own).
struct TimeLimits {
    std::chrono::steady_clock::time_point deadline;
    long totalSeconds = 0;
    long pageSeconds = 0;
};

// The pages of the PDF as "<outDir>/<prefix><n>.png", n from 1, one page
// at a time (poppler's pdfinfo and pdftoppm); the number of pages made, 0
// on failure. A document past the page cap (maxPages, at most kMaxPages),
// or one whose conversion meets its time limits (by default the tool time
// limit for the whole), gives the pages made until then; *cut then says so.
int ToPages(const std::string& pdf, const std::string& work, const std::string& outDir, const std::string& prefix,
            std::string* cut = nullptr, int maxPages = kMaxPages, const TimeLimits* limits = nullptr);

// The document as web pages: "<htmPath>" and the files it uses in
// "<filesDir>"; false on failure.
bool ToHtml(const std::string& source, const std::string& work, const std::string& htmPath,
            const std::string& filesDir);

// An absolute form of a path (relative to the current folder).
std::string Absolute(const std::string& path);

}  // namespace docconvert
