// Log lines of the transport layer. They go to the media engine log; a test
// may also watch them through a hook.
#pragma once

typedef void (*MediaTraceHook)(int level, const char* line);

// Formats one line and hands it to the media log (and the hook, if set).
// Most texts callers pass are the system's own (each such file says so) and
// stay as they stand.
void MediaTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Installs a hook that sees every line (nullptr removes it). For tests.
void MediaTraceSetHook(MediaTraceHook hook);

// Installs a hook for the life of a scope and removes it on every way out,
// also when a test's assertion leaves early.
class CMediaTraceHookScope {
 public:
  explicit CMediaTraceHookScope(MediaTraceHook hook) { MediaTraceSetHook(hook); }
  ~CMediaTraceHookScope() { MediaTraceSetHook(nullptr); }
  CMediaTraceHookScope(const CMediaTraceHookScope&) = delete;
  CMediaTraceHookScope& operator=(const CMediaTraceHookScope&) = delete;
};
