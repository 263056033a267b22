#include "XEConfig.h"

#include <cstddef>

#include "Log.h"
#include "XEFormat.h"

XEStreamConfig& XEConfig() {
  static XEStreamConfig config;
  return config;
}

namespace {

enum Rule { kAny, kPositive, kBufOffset, kPackSize };

struct Key {
  const char* name;
  int XEStreamConfig::*field;
  Rule rule;
};

const Key kKeys[] = {
    {"CapFrameNum", &XEStreamConfig::nCapFrameNum, kPositive},
    {"SendBufMaxSize", &XEStreamConfig::nSendBufMaxSize, kPositive},
    {"SendBufMinSize", &XEStreamConfig::nSendBufMinSize, kAny},
    {"CapModMin", &XEStreamConfig::nCapModMin, kPositive},
    {"VideoSampleSize", &XEStreamConfig::nVideoSampleSize, kPositive},
    {"AudioSampleSize", &XEStreamConfig::nAudioSampleSize, kPositive},
    {"SendPackSize", &XEStreamConfig::nSendPackSize, kPackSize},
    {"BufOffset", &XEStreamConfig::nBufOffset, kBufOffset},
    {"DropCount", &XEStreamConfig::nDropCount, kAny},
    {"HeadSkip", &XEStreamConfig::nHeadSkip, kAny},
    {"TailSkip", &XEStreamConfig::nTailSkip, kAny},
    {"VideoDelay", &XEStreamConfig::nVideoDelay, kAny},
    {"VideoBitrate", &XEStreamConfig::nVideoBitrate, kPositive},
    {"VideoKeyInter", &XEStreamConfig::nVideoKeyInter, kPositive},
    {"VideoQuality", &XEStreamConfig::nVideoQuality, kAny},
    {"AudioQuality", &XEStreamConfig::nAudioQuality, kAny},
    {"AudioBufSize", &XEStreamConfig::nAudioBufSize, kPositive},
    {"AudioPlaySize", &XEStreamConfig::nAudioPlaySize, kPositive},
    {"VideoBufSize", &XEStreamConfig::nVideoBufSize, kPositive},
    {"DecInternal", &XEStreamConfig::nDecInternal, kPositive},
    {"DecPushInternal", &XEStreamConfig::nDecPushInternal, kPositive},
    {"VideoBufferCut", &XEStreamConfig::nVideoBufferCut, kPositive},
    {"RecKeyInternal", &XEStreamConfig::nRecKeyInternal, kPositive},
    {"NetActiveTime", &XEStreamConfig::nNetActiveTime, kPositive},
};
static_assert(sizeof kKeys / sizeof kKeys[0] == 24, "the library has 24 settings");

bool Usable(Rule rule, int v) {
  switch (rule) {
    case kPositive: return v >= 1;
    case kBufOffset: return v >= XE_MIN_BUF_OFFSET;
    case kPackSize: return v >= XE_MIN_SEND_PACK_SIZE && v <= XE_MAX_SEND_PACK_SIZE;
    case kAny: break;
  }
  return true;
}

}  // namespace

void XELoadStreamConfig(const char* szIni, CLog* pLog, XEStreamConfig* pOut) {
  const XEStreamConfig defaults;
  XEStreamConfig c;
  for (const Key& k : kKeys) {
    const int def = defaults.*k.field;
    const int v = szIni ? int(GetPrivateProfileIntA("XEStream", k.name, def, szIni)) : def;
    if (Usable(k.rule, v)) {
      c.*k.field = v;
    } else {
      c.*k.field = def;
      if (pLog) pLog->ReallyPrintLine("LoadXEStreamConfig() %s=%d cannot be used, %d taken\n", k.name, v, def);
    }
  }
  *pOut = c;
}
