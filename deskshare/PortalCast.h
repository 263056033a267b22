// The desktop's screen-cast portal over the D-Bus session bus: a session,
// the user's choice of screen in the desktop's own dialog, and the
// PipeWire remote the chosen screen streams through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace deskshare {

struct CastStream {
  uint32_t node = 0;
  int width = 0, height = 0;  // 0 when the portal did not say
};

enum class PortalStatus {
  kGranted,
  kAbsent,    // no bus, or no screen-cast portal on it
  kDeclined,  // the user said no in the desktop's dialog
  kFailed,    // the portal answered something else, or nothing in time
};

struct PortalOptions {
  std::string busAddress;              // empty: the session bus
  std::function<void()> whileWaiting;  // called about every 50 ms while waiting
  int callWaitMs = 10000;              // for an answer that needs no user
  int consentWaitMs = 300000;          // for the user's choice
};

// An open cast; closing it (destruction) ends the session at the portal.
class PortalCast {
 public:
  virtual ~PortalCast() = default;
  virtual const std::vector<CastStream>& Streams() const = 0;
  // The PipeWire remote's descriptor, once: the caller owns it.
  virtual int TakeRemote() = 0;
};

// Asks for one monitor. On kGranted *cast holds the open cast; otherwise
// *why says what happened.
PortalStatus OpenPortalCast(const PortalOptions& o, std::unique_ptr<PortalCast>* cast, std::string* why);

}  // namespace deskshare
