// A conference manager for tests of the conference wrapper's callers: every
// call that acts on the conference is recorded as "Name(args)" and answered
// TRUE; nothing is connected. Plug it into a wrapper with
// session.m_pConfManager = &manager.
#pragma once

#include "IConfManager.h"

#include <cstring>
#include <string>
#include <vector>

class RecordingConfManager final : public IConfManager {
 public:
  std::vector<std::string> calls;
  CONFERENCE_INFO info{};

  void SetObserver(IConfManagerSink*) override {}
  IConfUserList* GetUserList() override { return nullptr; }
  CONFERENCE_INFO* GetConfInfo() override { return &info; }
  int ConnectServers(const ST_SERVER_ADDR*, int, const char*, char*) override { return -1; }
  int Connect(const char*, WORD, const char*, char*, ST_SERVER_ADDR** list) override {
    if (list) *list = nullptr;
    return -1;
  }
  int GetUpdateServerAddr(DWORD, DWORD, DWORD, DWORD, const char*, DWORD, ST_UPDATE_SERVER**) override { return -1; }
  int GetConfList(const char*, const char*, ST_CONF_LIST_ITEM**, int*) override { return -1; }
  void FreeConfList() override {}
  ST_MCU_INFO* GetMCUList(int*) override { return nullptr; }
  int Login(DWORD, const char*, const char*, BYTE) override { return -1; }
  WORD GetKickLeftTime() override { return 0; }
  int GetCachedData(BYTE*, int) override { return 0; }
  BOOL UpdateDevice(BYTE a, BYTE v, BYTE vc, BYTE vi, BYTE ac, BYTE ai) override {
    return Log("UpdateDevice", {a, v, vc, vi, ac, ai});
  }
  BOOL ObtainLeading() override { return Log("ObtainLeading", {}); }
  BOOL AbandonLeading() override { return Log("AbandonLeading", {}); }
  BOOL AwardLeading(WORD u, BYTE s) override { return Log("AwardLeading", {u, s}); }
  BOOL ObtainChair(const BYTE*) override { return Log("ObtainChair", {}); }
  BOOL AbandonChair() override { return Log("AbandonChair", {}); }
  BOOL LockConf(bool lock) override { return Log("LockConf", {lock}); }
  BOOL KickUser(WORD u, WORD t, const char* reason) override {
    Log("KickUser", {u, t});
    calls.back() += std::string(" ") + (reason ? reason : "");
    return TRUE;
  }
  BOOL TransmitData(WORD d, WORD t, const void* p, WORD n) override {
    sent.push_back({d, t, std::vector<BYTE>((const BYTE*)p, (const BYTE*)p + n)});
    return Log("TransmitData", {d, t, n});
  }
  BOOL RecvVideo(WORD id) override { return Log("RecvVideo", {id}); }
  BOOL BroadcastVideo(WORD u, BYTE s) override { return Log("BroadcastVideo", {u, s}); }
  BOOL RequestSpeak(bool on) override { return Log("RequestSpeak", {on}); }
  BOOL AwardSpeak(WORD u, BYTE s) override { return Log("AwardSpeak", {u, s}); }
  BOOL SetConfMode(BYTE m) override { return Log("SetConfMode", {m}); }
  BOOL SendCommand356() override { return Log("SendCommand356", {}); }
  BOOL GetConfPrivateData(WORD, WORD) override { return TRUE; }
  BOOL SetConfPrivateData(WORD, WORD, const void*, BYTE) override { return TRUE; }
  BOOL GetUserPrivateData(WORD, WORD, WORD) override { return TRUE; }
  BOOL SetUserPrivateData(WORD, WORD, WORD, const void*, BYTE) override { return TRUE; }
  BOOL SetConfConfigInfo(WORD, WORD, const void*, BYTE, BYTE) override { return TRUE; }
  void Close() override {}
  int Poll() override { return 0; }

  struct Sent {
    WORD dest, type;
    std::vector<BYTE> data;
  };
  std::vector<Sent> sent;

 private:
  BOOL Log(const char* name, std::initializer_list<long> args) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (long a : args) line += (first ? "" : ", ") + std::to_string(a), first = false;
    calls.push_back(line + ")");
    return TRUE;
  }
};
