// Frame pacing of the capture-and-encode pipeline: the camera is asked for
// 30 frames per second and a fractional frame skipper codes only as many as
// the target coding rate allows; the rate control lowers that target once a
// second so that a key frame and the other frames of a second fit the
// maximum bit rate.
#pragma once

#include "windows.h"

// Input-rate measurement over five-second windows and the frame skipper.
struct CVideoPacing {
  DWORD windowStart = 0;
  DWORD windowCount = 0;
  int inputRate = 25;      // frames per second measured at the camera
  double accumulator = 0;
  double ratio = 1.0;      // input rate / target
  double target = 15.0;    // frames per second to code

  // Counts a frame taken from the queue at tick now and answers whether it
  // is coded.
  bool Next(DWORD now);
  // The encoder was (re)opened with this frame rate.
  void Restart(int frameRate);
};

class CEncodeRateControl {
public:
  CEncodeRateControl() { Reset(15); }
  // frameRate 0 means 15.
  void Reset(int frameRate);
  // Adds a coded size (0 only reads) and writes the new average to *out.
  void AddKeyFrame(unsigned size, int* out);
  void AddFrame(unsigned size, int* out);
  // Lowers the target for maximum bit rate maxBitRate (bits per second, 0:
  // no control) at most once a second; writes the current rate to *target.
  void UpdateRate(int maxBitRate, double* target);

  double CurrentRate() const { return m_rate; }
  unsigned KeyAverage() const { return m_keyAvg; }
  unsigned FrameAverage() const { return m_frameAvg; }

private:
  template <int N>
  struct Ring {
    struct {
      DWORD tick, size;
    } e[N];
    DWORD sum, write, read, full;
    void Clear();
    unsigned Add(DWORD size);
  };
  Ring<4> m_keys;
  Ring<25> m_frames;
  unsigned m_keyAvg = 1, m_frameAvg = 1;
  DWORD m_lastUpdate = 0;
  double m_rate = 15.0;
  int m_frameRate = 15;
};
