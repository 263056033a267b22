// Shared set-up of the room views' tests: headless screen, the working
// folder at the built program folder (where the generated skins are), the
// shipped language files, a FakeRoomHost as main window and a conference
// operations interface that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfSession.h"
#include "FakeRoomHost.h"
#include "RoomRecords.h"
#include "platform_test.h"

namespace roomtest {

inline std::string LangFile(const char* name) {
  return std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" + name;
}

// IConfControl recording each call as "Name(args)".
class RecordingConf : public IConfControl {
 public:
  std::vector<std::string> calls;
  std::vector<ST_USER_INFO> users;
  ST_USER_INFO me = {};
  struct Sent {
    WORD dest, type;
    std::vector<BYTE> data;
  };
  std::vector<Sent> sent;

  void Log(const char* format, int a = -1, int b = -1, int c = -1) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b, c);
    calls.push_back(line);
  }
  int RequestSpeek() override { Log("RequestSpeek()"); return 0; }
  void AwardSpeek(WORD u, BYTE s) override { Log("AwardSpeek(%d, %d)", u, s); }
  void ObtainLeading() override { Log("ObtainLeading()"); }
  void AwardLeading(WORD u, BYTE s) override { Log("AwardLeading(%d, %d)", u, s); }
  void BroadcastVideo(WORD m, BYTE s) override { Log("BroadcastVideo(%d, %d)", m, s); }
  void RecvVideo(WORD m, BOOL s) override { Log("RecvVideo(%d, %d)", m, s); }
  void UpdateDevice(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override { Log("UpdateDevice()"); }
  void ObtainChair(const char*) override { Log("ObtainChair()"); }
  void AbandonChair() override { Log("AbandonChair()"); }
  void KickUser(WORD u, WORD t, const char* reason) override {
    Log("KickUser(%d, %d)", u, t);
    calls.back() += std::string(" ") + reason;
  }
  void LockConf() override { Log("LockConf()"); }
  void UnlockConf() override { Log("UnlockConf()"); }
  BOOL TransmitData(WORD d, WORD t, const void* p, WORD n) override {
    sent.push_back({d, t, std::vector<BYTE>((const BYTE*)p, (const BYTE*)p + n)});
    Log("TransmitData(%d, %d, %d)", d, t, n);
    return TRUE;
  }
  int GetUsers(ST_USER_INFO** pp) override {
    *pp = new ST_USER_INFO[users.size() ? users.size() : 1];
    for (size_t i = 0; i < users.size(); ++i) (*pp)[i] = users[i];
    return (int)users.size();
  }
  void GetMyUserInfo(ST_USER_INFO* p) override { *p = me; }
};

// A participant record: id, node, order, name, type, devices.
inline ST_USER_INFO UserInfo(WORD id, WORD node, const char* name, BYTE type = 1, WORD order = 0, BYTE hasAudio = 0,
                             BYTE hasVideo = 0, BYTE cameras = 0) {
  ST_USER_INFO u = {};
  u.wUserID = id;
  std::memcpy(u.bReserved1, &node, 2);
  std::memcpy(u.bReserved1 + 2, &order, 2);
  std::strncpy(u.szUserName, name, sizeof u.szUserName);
  u.bUserType = type;
  BYTE* raw = (BYTE*)&u;
  raw[75] = hasAudio;
  raw[76] = hasVideo;
  raw[77] = cameras;
  return u;
}

// The program's message loop: each message passes the pre-translation of its
// window and the window's parents before dispatch.
inline void Pump() {
  MSG msg;
  for (int i = 0; i < 10000 && ::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
    if (CWnd::WalkPreTranslateTree(NULL, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ASSERT_TRUE(std::filesystem::exists(std::string(VELMORA_BIN_DIR) + "/skins/ZelULSD/ZelNTBG.bmp"))
        << "skins/ZelULSD/ZelNTBG.bmp missing: build the skins target";
    ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    host.confControl = &conf;
    SetRoomHost(&host);
  }
  void TearDown() override {
    PlatformTest_RunUntilIdle();
    SetRoomHost(nullptr);
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
  }
  FakeRoomHost host;
  RecordingConf conf;
  char m_oldDir[1024] = {};
};

}  // namespace roomtest
