// One camera as a stream of uncompressed frames: the camera found among the
// video-input devices, a filter graph around it, a negotiated capture
// format, the crossbar routed to the wanted input, and a sample grabber whose
// buffer callback hands every frame to OnCaptureData on the graph's
// streaming thread. Also the camera's controls: property pages, picture
// properties and the analog standard.
#pragma once

#include <functional>

#include "CrossbarRouter.h"
#include "dshow.h"

#pragma pack(push, 4)
struct CAPTURE_PARAM {
  int nDevice;
  int nWidth;
  int nHeight;
  int nFrameRate;  // frames per second; 15 when 0 or less
  int nInput;      // crossbar input
};
#pragma pack(pop)
static_assert(sizeof(CAPTURE_PARAM) == 20, "CAPTURE_PARAM size");

struct PREVIEW_SIZE {
  int nWidth;
  int nHeight;
  int bUsable;
};

// Lines the capture code writes to the video log; a test may watch them.
typedef void (*DSCaptureLogHook)(int level, const char* line);
void DSCaptureSetLogHook(DSCaptureLogHook hook);

class CDSCapture : public ISampleGrabberCB {
 public:
  static constexpr int kPresetSizes = 7;

  CDSCapture();

  // The grabber's callback; the object's life belongs to its owner.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample*) override { return 0; }
  HRESULT STDMETHODCALLTYPE BufferCB(double dblSampleTime, BYTE* pBuffer, LONG lBufferSize) override;
  ~CDSCapture() override;

  virtual BOOL SetFormat(CAPTURE_PARAM* pParam);
  virtual BOOL StartCapture(CAPTURE_PARAM* pParam);
  virtual void StopCapture();
  // The frame hook (streaming thread); must return quickly.
  virtual void OnCaptureData(double dblSampleTime, BYTE* pBuffer, LONG lBufferSize);

  // Devices: one index space over the devices whose name can be read.
  static int GetDevicesCount();
  static int GetDevicesName(int nIndex, char* szName, int nLen);
  BOOL GetDefaultCapDevice(int nIndex, IBaseFilter** ppCap);

  BOOL Init(int nDevice);
  BOOL StartView();
  int StopView();
  BOOL BuildPreviewGraph();
  void NukeDownstream(IBaseFilter* pFilter);
  int TearDownGraph();

  BOOL ShowProperty(HWND hParent);
  BOOL SetVideoColor(int nType, int nValue);
  BOOL GetVideoColor(int nType, int* pValue);
  BOOL ResetProperty();
  BOOL SetTVFormat(int nFamily);
  BOOL GetTVFormat(int* pStandard);

  // Crossbar inputs.
  void GetVideoInput();
  int GetInputCount();
  int GetInputName(UINT unInput, char* szName, int nLen);
  BOOL SetVideoInput(UINT unInput);

  // Formats and preset sizes.
  void EnumVideoPreviewSize();
  int GetSizeCount();
  int GetSize(int nIndex, int size[2]);
  BOOL IsDVCapture(IBaseFilter* pFilter);
  BOOL SetValidFormat2();
  BOOL SetValidFormat();
  BOOL SetValidFormat3();
  BOOL SetDVFormat();
  BOOL SetNewWDMDriverFormat();
  void ResetPreviewSizes();

  const BITMAPINFOHEADER& GetCaptureFormat() const { return m_bih; }
  BOOL IsOverlayPath() const { return m_bOverlay; }
  const CAPTURE_PARAM& GetParam() const { return m_param; }

 protected:
  // Stream configuration by category and major type, in the given order.
  HRESULT FindInterface(const GUID& category, const GUID& type, REFIID riid, void** ppv);
  IAMStreamConfig* FindStreamConfig(const GUID* const order[4][2], int* failedAt);
  BOOL OfferFormat(IAMStreamConfig* pSC, AM_MEDIA_TYPE* pmt, DWORD compression, WORD bits, DWORD image, HRESULT* phr);
  // Offers the wanted picture in the forced format list, from the camera's
  // current format cleared, stopping at the first non-negative answer, which
  // is returned. *why: 1 GetFormat failed, 2 not a VideoInfo format, 3 an
  // exception; 0 otherwise.
  HRESULT ForceFormat(IAMStreamConfig* sc, bool uyvyFirst, int* why, const std::function<void()>& step);
  void MarkByRange(const VIDEO_STREAM_CONFIG_CAPS& caps);
  void ProbeSizes(IAMStreamConfig* pSC);
  template <class T>
  T* FindControl(REFIID riid);

  BOOL m_bOverlay;
  int m_nInputCount;
  CAPTURE_PARAM m_param;
  BITMAPINFOHEADER m_bih;
  IMediaControl* m_pMC;
  ICaptureGraphBuilder2* m_pCGB2;
  IGraphBuilder* m_pGraph;
  ISampleGrabber* m_pGrabber;
  IBaseFilter* m_pCap;
  CCrossbarRouter* m_pCrossbar;
  PREVIEW_SIZE m_sizes[kPresetSizes];
  BOOL m_bSizesEnumerated;
};
