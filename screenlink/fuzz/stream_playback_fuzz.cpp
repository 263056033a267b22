// stream_playback_fuzz: records of stream 7, as a record file hands them
// to the record player, into the stream playback (reassembly, the header
// opened on the playback thread, the decoders, the drawing).
//
// Input: records, each a kind byte (1 header, 0 piece, others refused), a
// 2-byte little-endian length and that many bytes (a length past the end
// takes what is left). The threads settle after each header, so that the
// pieces after it meet the opened player; after the records the manual
// clock moves four render ticks, and the playback stops for the next input.
#include <cstddef>
#include <cstdint>

#include "Log.h"
#include "StreamFuzz.h"
#include "XEPlayBack.h"

namespace {

struct Harness {
  streamfuzz::Setup setup;
  CLog log{0, 0, nullptr, FALSE};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness;
  CXEPlayBack pb(&h->log);
  if (!pb.StartPlayBack(h->setup.wnd, 0)) return 0;
  streamfuzz::ForEachRecord(data, size, true, [&](int kind, const BYTE* p, int n) {
    pb.HanldePlayData(kind, p, n);
    if (kind == 1) streamfuzz::Settle();
  });
  streamfuzz::RenderTicks(4);
  pb.StopPlayBack();
  return 0;
}
