// What the web process's memory-limit extension (page_limit.cpp) and the
// engine's side of a page (engine_page.cpp) share.
#pragma once

namespace velweb {
// Sent by a page's web process to its view when the kernel holds the
// process at its memory limit.
constexpr const char* kMemoryLimitMessage = "velweb-memory-limit";
}  // namespace velweb
