// Fuzz target over the reader's open and read path: the header check, the
// splitting of records and inline index blocks, and jumps through the index
// chain. The input is written to a file and opened as a record file; each
// pass is read on this thread by the read thread's own code, and every record
// it gives is checked as the play thread expects it. No thread, no wait: the
// target runs as fast as the parsing does, and a hang is an endless loop.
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
    // A memory file system where there is one: each input is written there.
    struct stat st;
    std::string tmpl = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    tmpl += "/tape_fuzz_XXXXXX";
    std::string dir = mkdtemp(tmpl.data());
    setenv("VELMORA_HOME", dir.c_str(), 1);  // no "log" folder: the log stays off disk
    PlatformTest_CaptureOutput(TRUE);        // and off the terminal
    static std::string folder = dir;
    atexit([] {
      unlink((folder + "/input.zelv").c_str());
      rmdir(folder.c_str());
    });
    return dir + "/input.zelv";
  }();
  return path;
}

// A whole record, as the play thread takes it off the queue.
void CheckRecord(const XBuf& b, void*) {
  REC_DATA_HEADER head;
  if (b.GetLength() < sizeof(head)) abort();
  memcpy(&head, b.GetData(), sizeof(head));
  if (head.wLen != b.GetLength() || head.wLen < REC_DATA_HEADER_SIZE) abort();
}

// Reads a pass, which ends with end-of-file set like every pass.
void Pass(tapeplay::OrvRecRdr& r) {
  if (!r.ReadPass(&CheckRecord, nullptr)) abort();
  if (WaitForSingleObject(r.EofEvent(), 0) != WAIT_OBJECT_0) abort();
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
  Pass(r);
  // Jumps to a few play times taken from the input, through the chain.
  for (int i = 0; i < 3 && size >= 4 * (size_t)(i + 1); ++i) {
    uint32_t t;
    memcpy(&t, data + size - 4 * (i + 1), 4);
    if (i == 2) t = 0;
    if (r.Seek(t)) Pass(r);
  }
  r.Close();
  PlatformTest_TakeDebugOutput();
  return 0;
}
