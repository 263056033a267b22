// stream_dispatch_fuzz: server messages, as the stream-server link reads
// them, into the link's dispatcher and on through the reassembly, the
// stream header and the decoders of a real player drawing into a window.
//
// Input: messages, each a 2-byte little-endian length and that many bytes
// (a length past the end takes what is left). After the messages the
// manual clock moves four render ticks, so that queued pictures are
// decoded and drawn; the player is closed again for the next input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Log.h"
#include "NetManager.h"
#include "StreamFuzz.h"
#include "XEAVCptWith.h"

namespace {

class NullOwner : public CNetOwner {
 public:
  BOOL SendStreamHeader() override { return FALSE; }
  BOOL OnMediaData(int, const BYTE*, int) override { return TRUE; }
};

struct Harness {
  streamfuzz::Setup setup;
  CLog log{0, 0, nullptr, FALSE};
  CXEAVCptWith player{&log};
  NullOwner owner;
  Harness() { player.SetPlayWindow(setup.wnd, 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness;
  {
    CNetManager net(&h->log, nullptr, &h->player, &h->owner);
    streamfuzz::ForEachRecord(data, size, false, [&](int, const BYTE* p, int n) { net.DealCmdData(p, n); });
  }
  streamfuzz::RenderTicks(4);
  h->player.Close();
  return 0;
}
