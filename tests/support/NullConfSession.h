// The conference wrapper with the main window's observer operations empty:
// the wrapper alone, for tests and benchmarks.
#pragma once

#include "ConfSession.h"

class NullConfSession : public CConfSession {
public:
    void OnLockConf(BYTE) override {}
    void OnKicked(WORD, const char*) override {}
    void OnTransmitData(WORD, WORD, WORD, const BYTE*, WORD) override {}
    void OnRecvVideoResult(WORD, WORD, DWORD) override {}
    void OnVideoStatus(WORD, WORD, BYTE, DWORD) override {}
    void OnSpeakStatus(WORD, BYTE, BYTE, DWORD) override {}
    void OnObtainChairReply() override {}
    void OnConfMode(BYTE) override {}
    void OnConfPrivateData(WORD, WORD, const BYTE*) override {}
    void OnUserPrivateData(WORD, WORD, WORD, const BYTE*) override {}
    void OnConfConfigInfo(WORD, WORD, const BYTE*) override {}
    void OnMCUList(ST_MCU_INFO*, DWORD) override {}
    void OnDisconnected() override {}
    void OnAddUser(ST_USER_INFO*) override {}
    void OnRemoveUser(WORD, BYTE) override {}
    void OnUpdateDevice(ST_USER_INFO*) override {}
    void OnLeadingStatus(WORD, BYTE, BYTE) override {}
    void OnUserType(WORD, BYTE) override {}
    void OnWBEvent(int, int) override {}
    void OnDocTreeNotify(int, LPARAM) override {}
    void OnChangeVideoSize(WORD, WORD) override {}
    void OnRCConnect(int) override {}
    void OnRCNotify(int) override {}
    int OnRCState(int, LPARAM) override { return 0; }
    int OnRCPeerState(int, LPARAM) override { return 0; }
    void OnStatus(int, int) override {}
};
