// CPostProcChain: deblocking, temporal smoothing, 3-D denoising, luma and
// chroma correction of decoded frames, written back in the frame's format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PictureKit.h"
#include "critsec.h"
#include "VideoPicture.h"

namespace pic {

// The settings every filter reads.
struct PostProcBlock {
  int32_t hue, neutralHue, saturation, neutralSaturation;
  int32_t denoiseLuma, denoiseChroma, denoiseTime, smoothStrength;
  int32_t lumaGain, lumaOffset, gamma, neutralGain, neutralOffset, neutralGamma;
  int32_t deblockStrength, deblockQuality;
  uint8_t denoiseOn, smoothOn, deblockOn;
};

// An I420 picture in place: Y, U, V planes.
struct Yuv {
  uint8_t* p[3];
  int stride[3];
  int w, h;
};

class PostFilter {
public:
  virtual ~PostFilter() = default;
  // True when the picture was changed.
  virtual bool Run(Yuv& f, const PostProcBlock& s) = 0;
};

// libpostproc's mode text for a deblock quality (empty: deblocking off).
std::string DeblockMode(int quality);

std::unique_ptr<PostFilter> MakeDeblocker(int w, int h);
std::unique_ptr<PostFilter> MakeSmoother(int w, int h);
std::unique_ptr<PostFilter> MakeDenoiser(int w, int h);
std::unique_ptr<PostFilter> MakeLumaFilter();
std::unique_ptr<PostFilter> MakeChromaFilter();

}  // namespace pic

class CPostProcChain : public CVideoObject {
public:
  CPostProcChain();
  ~CPostProcChain() override;
  void SetSettings(const POSTPROC_SETTINGS& s);
  void SetWidth(int width);
  void SetFormat(const BITMAPINFOHEADER& h);
  void Process(BYTE* frame, int length);

  enum Filter { kDeblock = 1, kSmooth = 2, kDenoise = 4, kLuma = 8, kChroma = 16 };
  // The filters that ran on the last processed frame (Filter bits).
  int LastRun() const;
  bool ProcessingActive() const;

private:
 void Recompute() REQUIRES(m_mu);

 mutable CStdMutex m_mu;  // width and settings come from another thread
 int m_width GUARDED_BY(m_mu) = 0;
 pic::PostProcBlock m_set GUARDED_BY(m_mu){};
 std::unique_ptr<pic::PostFilter> m_denoise GUARDED_BY(m_mu), m_smooth GUARDED_BY(m_mu), m_deblock GUARDED_BY(m_mu),
     m_luma GUARDED_BY(m_mu), m_chroma GUARDED_BY(m_mu);
 std::unique_ptr<pic::Converter> m_toPlanar GUARDED_BY(m_mu), m_back GUARDED_BY(m_mu);
 bool m_deblockActive GUARDED_BY(m_mu) = false;
 bool m_chromaNeeded GUARDED_BY(m_mu) = false;
 bool m_lumaNeeded GUARDED_BY(m_mu) = false;
 bool m_active GUARDED_BY(m_mu) = false;
 pic::Layout m_layout GUARDED_BY(m_mu), m_planar GUARDED_BY(m_mu);
 BITMAPINFOHEADER m_header GUARDED_BY(m_mu){};
 std::vector<BYTE> m_work GUARDED_BY(m_mu);
 int m_lastRun GUARDED_BY(m_mu) = 0;
};
