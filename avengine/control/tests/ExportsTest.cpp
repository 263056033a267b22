// The library's exported functions, seen from outside as the main program
// and the player see them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "avengine.h"
#include "platform_test.h"

namespace {

std::set<std::string> DefinedNames(const std::string& cmd) {
  std::set<std::string> names;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    char addr[64], type[8], name[900];
    if (sscanf(line, "%63s %7s %899s", addr, type, name) == 3) names.insert(name);
  }
  pclose(p);
  return names;
}

// What the library exports beyond the platform stand-in (which every module
// of a process shares, as it would share the system's libraries).
TEST(AvEngineExports, ExactlyTheFifteenFunctionsAreVisible) {
  std::set<std::string> names = DefinedNames(std::string("nm -D --defined-only '") + AVENGINE_SO + "'");
  ASSERT_FALSE(names.empty()) << AVENGINE_SO;
  std::set<std::string> platform =
      DefinedNames(std::string("nm -g --defined-only ") + VELMORA_PLATFORM_LIBS + " 2>/dev/null");
  ASSERT_FALSE(platform.empty()) << VELMORA_PLATFORM_LIBS;
  for (const std::string& n : platform) names.erase(n);
  for (const char* marker : {"__bss_start", "_edata", "_end"}) names.erase(marker);  // the linker's
  const std::set<std::string> want = {
      "OrvMedia_CreateMediaControl",       "OrvMedia_DestroyMediaControl",      "OrvMedia_CreateMediaPlayControl",
      "OrvMedia_DestroyMediaPlayControl",  "OrvMedia_Audio_GetCapDevicesCount", "OrvMedia_Audio_GetCapDeviceName",
      "OrvMedia_Audio_GetPlayDevicesCount", "OrvMedia_Audio_GetPlayDeviceName", "OrvMedia_Audio_GetCodecCount",
      "OrvMedia_Audio_GetCodecName",       "OrvMedia_Video_GetEncoderCount",    "OrvMedia_Video_GetEncoderName",
      "OrvMedia_Video_GetDevicesCount",    "OrvMedia_Video_GetDeviceName",      "VIDEORenderEnablePostProc"};
  EXPECT_EQ(names, want);
}

TEST(AvEngineExports, ListsAndNames) {
  PlatformTest_MediaUseVirtualDevices(2, 1);
  EXPECT_EQ(OrvMedia_Audio_GetCodecCount(), 3);
  unsigned char id = 0xAB;
  char name[64];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(OrvMedia_Audio_GetCodecName(5, &id, name, sizeof name), 0u);
  EXPECT_EQ(id, 0xAB);
  EXPECT_EQ(name[0], 'x');
  EXPECT_EQ(OrvMedia_Audio_GetCodecName(3, &id, name, sizeof name), 0u);
  unsigned n = OrvMedia_Audio_GetCodecName(0, &id, name, sizeof name);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::strlen(name), n);
  EXPECT_EQ(OrvMedia_Audio_GetCodecName(0, &id, name, n), 0u);  // does not fit
  EXPECT_EQ(OrvMedia_Audio_GetCodecName(0, &id, nullptr, 64), 0u);

  EXPECT_EQ(OrvMedia_Audio_GetCapDevicesCount(), 2);
  EXPECT_EQ(OrvMedia_Audio_GetPlayDevicesCount(), 1);
  ASSERT_GT(OrvMedia_Audio_GetCapDeviceName(1, name, sizeof name), 0);
  EXPECT_STREQ(name, "Virtual Microphone 2");
  ASSERT_GT(OrvMedia_Audio_GetPlayDeviceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "Virtual Speaker 1");
  EXPECT_EQ(OrvMedia_Audio_GetPlayDeviceName(1, name, sizeof name), 0);
  EXPECT_EQ(OrvMedia_Audio_GetCapDeviceName(0, nullptr, 64), 0);
  EXPECT_EQ(OrvMedia_Audio_GetCapDeviceName(0, name, 0), 0);

  EXPECT_EQ(OrvMedia_Video_GetEncoderCount(), 4);
  EXPECT_EQ(OrvMedia_Video_GetEncoderName(0, name, 4), 0);
  EXPECT_GT(OrvMedia_Video_GetEncoderName(0, name, sizeof name), 0);
  EXPECT_EQ(OrvMedia_Video_GetEncoderName(4, name, sizeof name), 0);
  EXPECT_EQ(OrvMedia_Video_GetEncoderName(0, nullptr, 64), 0);
  EXPECT_EQ(OrvMedia_Video_GetDeviceName(0, nullptr, 64), 0);
}

TEST(AvEngineExports, ControlsAreCreatedWithoutALogFolder) {
  PlatformTest_MediaUseVirtualDevices(1, 1);
  for (int videoOnly : {0, 1}) {
    IMediaControl* mc = OrvMedia_CreateMediaControl(videoOnly);
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->GetAudioStream() == nullptr, videoOnly != 0);
    EXPECT_FALSE(mc->LoginMediaServer(1, "this.host.is.too.long", 1, 0));
    EXPECT_EQ(mc->QueryReady(), 1);
    OrvMedia_DestroyMediaControl(mc);
  }
  OrvMedia_DestroyMediaControl(nullptr);
  IMediaPlayControl* play = OrvMedia_CreateMediaPlayControl();
  ASSERT_NE(play, nullptr);
  OrvMedia_DestroyMediaPlayControl(play);
  OrvMedia_DestroyMediaPlayControl(nullptr);
}

}  // namespace
