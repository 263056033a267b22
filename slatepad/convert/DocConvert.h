// Turning documents into page pictures and web pages with LibreOffice
// (soffice, headless) and poppler's pdftoppm, found on PATH. Both run from
// an argument vector, never through a shell, in the caller's process group
// (so that ending the group ends them too), with a private LibreOffice
// profile so that a LibreOffice the user has open is never reached.
#pragma once

#include <string>
#include <vector>

namespace docconvert {

// A tool that runs longer than this (or VELMORA_TOOL_TIMEOUT seconds) hangs.
constexpr long kToolTimeLimitSeconds = 600;

// Runs argv and waits; true when it ran and exited 0. A tool that hangs is
// ended, with what it started, and gives false.
bool Run(const std::vector<std::string>& argv);

// A private work folder under parent ("" on failure); removed by RemoveTree.
std::string MakeWorkFolder(const std::string& parent);
void RemoveTree(const std::string& dir);

// The document as a PDF in work (a PDF is used as it is); "" on failure.
std::string ToPdf(const std::string& source, const std::string& work);

// Every page of the PDF as "<outDir>/<prefix><n>.png", n from 1; the
// number of pages, 0 on failure.
int ToPages(const std::string& pdf, const std::string& work, const std::string& outDir, const std::string& prefix);

// The document as web pages: "<htmPath>" and the files it uses in
// "<filesDir>"; false on failure.
bool ToHtml(const std::string& source, const std::string& work, const std::string& htmPath,
            const std::string& filesDir);

// An absolute form of a path (relative to the current folder).
std::string Absolute(const std::string& path);

}  // namespace docconvert
