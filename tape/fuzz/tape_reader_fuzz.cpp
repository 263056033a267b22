// Fuzz target over the reader's open and read path: the header check, the
// read thread's splitting of records and inline index blocks, and jumps
// through the index chain. The input is written to a file and opened as a
// record file; the play side is replaced by draining the record queue here.
// Run with -max_len=65536 and the seeds in tape/fuzz/corpus.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_test.h"
#include "play/OrvRecRdr.h"

namespace {

const std::string& FilePath() {
  static std::string path = [] {
    char tmpl[] = "/tmp/tape_fuzz_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("VELMORA_HOME", dir.c_str(), 1);  // no "log" folder: the log stays off disk
    PlatformTest_CaptureOutput(TRUE);        // and off the terminal
    return dir + "/input.zelv";
  }();
  return path;
}

bool IsSet(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Takes records off the queue until the read thread ends its pass, checking
// each is a whole record as the play thread expects. It waits on the records
// and the end of the pass together, never polling: a pass that neither
// delivers nor ends within 2 s is a hang.
void Drain(tapeplay::OrvRecRdr& r) {
  for (;;) {
    XBuf* b = r.Queue().GetFilledUnless(r.EofEvent(), 2000);
    // The end of a pass is set after its last record was queued.
    if (!b && IsSet(r.EofEvent())) b = r.Queue().GetFilled(0);
    if (!b) {
      if (!IsSet(r.EofEvent())) abort();
      ResetEvent(r.EofEvent());
      return;
    }
    REC_DATA_HEADER head;
    if (b->GetLength() < sizeof(head)) abort();
    memcpy(&head, b->GetData(), sizeof(head));
    if (head.wLen != b->GetLength() || head.wLen < REC_DATA_HEADER_SIZE) abort();
    r.Queue().PutFree(b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FilePath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  tapeplay::OrvRecRdr r(nullptr, 0);
  if (r.OpenFile(path.c_str()) != tapeplay::OrvRecRdr::HDR_OK) return 0;
  if (!r.StartThreads(FALSE)) return 0;
  Drain(r);
  // Jumps to a few play times taken from the input, through the chain.
  for (int i = 0; i < 3 && size >= 4 * (size_t)(i + 1); ++i) {
    uint32_t t;
    memcpy(&t, data + size - 4 * (i + 1), 4);
    if (i == 2) t = 0;
    if (r.Seek(t)) Drain(r);
  }
  r.Close();
  PlatformTest_TakeDebugOutput();
  return 0;
}
