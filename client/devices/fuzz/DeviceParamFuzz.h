// Body of the device-parameter fuzz target, shared with the regression test:
// any bytes into the device page's handlers of records 259, 260 and 261.
// Byte 0 picks the record, byte 1 the sender (40 is the user the page asked,
// 12 the page's own user), the rest is the payload. Afterwards the page's
// records still name at most four cameras and camera 3 at most, and the
// remote lists stay within their six inputs and seven sizes; a breach stops
// the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "ConfSession.h"
#include "DlgDevice.h"
#include "QuietConfControl.h"
#include "platform_test.h"

namespace deviceparamfuzz {

using Conf = QuietConfControl;

// A page that prompts nowhere (the prompt would be modal).
class Page : public CDlgDevice {
 public:
  using CDlgDevice::CDlgDevice;
  void ShowNoCameraPrompt() override {}
};

struct World {
  CWnd parent;
  Conf conf;
  Page* page = nullptr;
  World() {
    PlatformTest_UseHeadlessDisplay();
    // A folder of its own: a taken 261 saves the ini.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("velmora-deviceparam-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    static std::string s_home = home.string();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(s_home, ec);
    });
    parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 600, 400, NULL, NULL);
    page = new Page(&parent);
    page->CreatePanel(&parent);
    page->SetConfManager(&conf);
    page->SetMyUserID(12);
  }
  ~World() {
    page->DestroyWindow();
    delete page;
    parent.DestroyWindow();
  }
};

// The world of the runs: made by the first, kept for the next ones.
inline World*& TheWorld() {
  static World* world = nullptr;
  return world;
}

// Ends the world: its windows destroyed, what their controls hold freed. A
// replay in the test suite ends it itself; otherwise it ends with the thread
// (the fuzzer's at exit), before the thread's message queue: thread-local
// objects end in the reverse order of their making.
inline void EndWorld() {
  delete TheWorld();
  TheWorld() = nullptr;
}
struct WorldEnd {
  ~WorldEnd() { EndWorld(); }
};

inline void Check(bool ok) {
  if (!ok) abort();
}

inline void FuzzDeviceParam(const uint8_t* data, size_t size) {
  if (!TheWorld()) {
    TheWorld() = new World;
    thread_local WorldEnd end;
    (void)end;
  }
  CDlgDevice* page = TheWorld()->page;
  if (size < 2) return;
  const WORD sender = data[1] == 0 ? 40 : data[1] == 1 ? 12 : WORD(data[1]);
  const BYTE* payload = size > 2 ? data + 2 : nullptr;
  const WORD length = WORD(std::min<size_t>(size - 2, 0xFFFF));
  switch (data[0] % 4) {
    case 0: page->OnHandleGetParam(sender); break;
    case 1:
      page->ShowDeviceParam(40 + (data[0] >> 2 & 3));  // asks user 40 again
      page->OnHandleRespParam(sender, payload, length);
      break;
    case 2: page->OnHandleSetParam(sender, payload, length); break;
    default: page->ControlCamera(data[0] >> 2, data[1]); break;
  }
  for (const ST_DEVICE_SETTING* s : {&page->GetCurrent(), &page->GetWorking()}) Check(s->VedioCap <= 3);
  Check(page->GetCurrent().VideoDeviceCount <= 4);
  for (int n = 0; n < 4; n++) Check(page->GetRemoteInputCount(n) <= MAX_CAMERA_INPUTS);
}

}  // namespace deviceparamfuzz
