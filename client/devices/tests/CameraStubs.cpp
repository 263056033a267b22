// Stand-ins for the two camera libraries: each entry point logs its call.
// Built twice, as libcamstub301p.so and libcamstub320.so; the tests copy
// them into the program folder under the libraries' names.
#include <cstring>
#include <string>

namespace {
std::string g_log;
void Log(const std::string& s) { g_log += s + " "; }
}  // namespace

extern "C" {
const char* StubCallLog() { return g_log.c_str(); }
#ifdef STUB_301P
bool OpenCam(int i) {
  Log("OpenCam(" + std::to_string(i) + ")");
  return true;
}
bool CloseCam() {
  Log("CloseCam");
  return true;
}
int GetCamNum() {
  Log("GetCamNum");
  return 1;
}
bool GetCamName(int i, char* name) {
  // The caller's buffer is 512 zeroed bytes: count them.
  int zeros = 0;
  while (zeros < 512 && name[zeros] == 0) zeros++;
  Log("GetCamName(" + std::to_string(i) + "," + std::to_string(zeros) + ")");
  return true;
}
void MotoUp() { Log("MotoUp"); }
void MotoDown() { Log("MotoDown"); }
void MotoRight() { Log("MotoRight"); }
void MotoLeft() { Log("MotoLeft"); }
#else
void ZX_Control(int op, int camera) { Log("ZX_Control(" + std::to_string(op) + "," + std::to_string(camera) + ")"); }
#endif
}
