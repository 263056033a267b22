// Body of the control dispatch fuzz target, shared with the regression test:
// one server message, parsed and dispatched by a full media control that is
// not logged in. An accepted login reply is left out: it would start the
// stream transport's network thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MediaControl.h"
#include "MediaProtocol.h"

struct FuzzMediaControl : CMediaControl {
  using CMediaControl::OnServerMessage;
};

inline void FuzzControlDispatch(FuzzMediaControl& control, const uint8_t* data, size_t size) {
  MdMessage msg;
  if (MdParseServerMessage(data, int(size), &msg) != MdParse::Ok) return;
  if (msg.wCmdID == RESPONSE_MD_LOGIN && msg.wResult == 0) return;
  control.OnServerMessage(msg);
}
