// A conference control that does nothing: every request is dropped, a
// record to send is taken, the participant list is empty. Tests override
// what they watch.
#pragma once

#include "ConfSession.h"

class QuietConfControl : public IConfControl {
 public:
  virtual ~QuietConfControl() = default;
  int RequestSpeek() override { return 0; }
  void AwardSpeek(WORD, BYTE) override {}
  void ObtainLeading() override {}
  void AwardLeading(WORD, BYTE) override {}
  void BroadcastVideo(WORD, BYTE) override {}
  void RecvVideo(WORD, BOOL) override {}
  void UpdateDevice(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override {}
  void ObtainChair(const char*) override {}
  void AbandonChair() override {}
  void KickUser(WORD, WORD, const char*) override {}
  void LockConf() override {}
  void UnlockConf() override {}
  BOOL TransmitData(WORD, WORD, const void*, WORD) override { return TRUE; }
  int GetUsers(ST_USER_INFO** ppUsers) override {
    if (ppUsers) *ppUsers = nullptr;
    return 0;
  }
  void GetMyUserInfo(ST_USER_INFO*) override {}
};
