// A conference-manager sink that ignores every event; helpers that care
// about a few events override just those.
#pragma once

#include "IConfManager.h"

struct NullConfManagerSink : IConfManagerSink {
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
};
