// The library's settings: section "XEStream" of the ini file beside the
// library, read once at load. Process-wide; every object reads them.
#pragma once

#include "windows.h"

class CLog;

struct XEStreamConfig {
  int nCapFrameNum = 15;         // frames per second of the sent video
  int nSendBufMaxSize = 20;      // send-queue length at which video is thinned
  int nSendBufMinSize = 2;       // ... and at or below which it is thickened again
  int nCapModMin = 1;            // smallest keep-every-n-th-frame divisor
  int nVideoSampleSize = 20480;  // bytes of a pooled encoded video frame
  int nAudioSampleSize = 8192;   // bytes of a pooled encoded audio frame
  int nSendPackSize = 4000;      // size bound of one sent piece
  int nBufOffset = 32;           // bytes kept free before each encoded frame
  int nDropCount = 5;            // video frames dropped at once on a full queue
  int nHeadSkip = 25;            // earliest seek position, tenths of a second
  int nTailSkip = 0;             // distance from the end a seek keeps, tenths
  int nVideoDelay = 1200;        // ms video time stamps are set back
  int nVideoBitrate = 256000;
  int nVideoKeyInter = 2;  // seconds between key frames
  int nVideoQuality = 85;
  int nAudioQuality = 85;
  int nAudioBufSize = 40;       // queued audio frames above which half go
  int nAudioPlaySize = 4;       // audio blocks kept in the sound device
  int nVideoBufSize = 25;       // render-queue length at which half go
  int nDecInternal = 66;        // render timer period, ms
  int nDecPushInternal = 1000;  // ms of video pushed at once when video leads
  int nVideoBufferCut = 50;     // queued frames above which video-only drops half
  int nRecKeyInternal = 2000;   // ms between header repeats to the data sink
  int nNetActiveTime = 20000;   // keep-alive period, ms
};

// The values in use; defaults until XELoadStreamConfig runs.
XEStreamConfig& XEConfig();

// Reads the 24 keys from szIni (a missing file or key keeps the default).
// A value the arithmetic cannot work with (BufOffset under 6, a rate,
// period, size or divisor under 1, SendPackSize outside 64..10,287) falls
// back to its default with a log line.
void XELoadStreamConfig(const char* szIni, CLog* pLog, XEStreamConfig* pOut);
