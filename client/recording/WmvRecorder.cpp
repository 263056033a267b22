#include "WmvRecorder.h"

#include "DebugLog.h"
#include "velprocaddress.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The running recorders. They live as long as the process, as does their
// lock, so a recorder stopped after the media controls went finds them still
// there.
std::vector<CWmvRecorder*>& List() {
  static auto* list = new std::vector<CWmvRecorder*>;
  return *list;
}
IAudioStream* g_pAudio = nullptr;

// The recording library is loaded when the first window records: a program
// that never records never maps it (its load prints to the console).
struct WmvLib {
  decltype(&WMVConvert_Create) create = nullptr;
  decltype(&WMVConvert_Write) write = nullptr;
  decltype(&WMVConvert_Destroy) destroy = nullptr;
};
const WmvLib& Wmv() {
  static const WmvLib lib = [] {
    WmvLib l;
    HMODULE h = ::LoadLibraryA("wmvexport.dll");
    if (h) {
      l.create = ProcAs<decltype(&WMVConvert_Create)>(::GetProcAddress(h, "WMVConvert_Create"));
      l.write = ProcAs<decltype(&WMVConvert_Write)>(::GetProcAddress(h, "WMVConvert_Write"));
      l.destroy = ProcAs<decltype(&WMVConvert_Destroy)>(::GetProcAddress(h, "WMVConvert_Destroy"));
    }
    if (!l.create || !l.write || !l.destroy) {
      WriteLog("CWmvRecorder: the recording library is missing\n");
      l = WmvLib();
    }
    return l;
  }();
  return lib;
}

void* ConvertCreate(const WMV_CONVERT_PARAMS* p) { return Wmv().create ? Wmv().create(p, 0) : nullptr; }
void ConvertWrite(void* h, int type, const BYTE* data, int len) {
  if (Wmv().write) Wmv().write(h, type, data, len);
}
void ConvertDestroy(void** h) {
  if (Wmv().destroy) Wmv().destroy(h);
  *h = nullptr;
}

}  // namespace

CCritSection& CWmvRecorder::ListLock() {
  static auto* cs = new CCritSection;
  return *cs;
}

int OnWmvAudioData(void*, const BYTE* data, int length) {
  CCritScope lock(CWmvRecorder::ListLock());
  for (CWmvRecorder* r : List()) r->WriteSample(WMV_SAMPLE_AUDIO, data, length);
  return 0;
}

void CWmvRecorder::InitRecorderList(IAudioStream* pAudio) {
  CCritScope lock(ListLock());
  if (!g_pAudio) g_pAudio = pAudio;
}

void CWmvRecorder::FreeRecorderList() {
  IAudioStream* audio;
  {
    CCritScope lock(ListLock());
    audio = g_pAudio;
    g_pAudio = nullptr;
  }
  if (audio) audio->SetPlayDataCallback(nullptr, nullptr);
}

int CWmvRecorder::RunningCount() {
  CCritScope lock(ListLock());
  return int(List().size());
}

CWmvRecorder::CWmvRecorder() { memset(&m_params, 0, sizeof m_params); }

CWmvRecorder::~CWmvRecorder() { Stop(); }

void CWmvRecorder::ComposeFileName() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64] = {};
  strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &local);
  snprintf(m_params.szFileName, sizeof m_params.szFileName, "%s//Rec_Zel%dx%d_%s.wmv", (LPCSTR)m_strFolder, m_nWidth,
           m_nHeight, stamp);
}

BOOL CWmvRecorder::Start(const tagBITMAPINFOHEADER& format, const char* szFolder) {
  Stop();
  void* h = nullptr;
  size_t running = 0;
  IAudioStream* audio = nullptr;
  {
    // Stopped, the recorder is off the list, but its frame sink may still
    // be called: the settings change under the list lock.
    CCritScope lock(ListLock());
    memset(&m_params, 0, sizeof m_params);
    m_params.dwAudioBitrate = 16000;
    m_params.wfxAudio.wFormatTag = WAVE_FORMAT_PCM;
    m_params.wfxAudio.nChannels = 1;
    m_params.wfxAudio.nSamplesPerSec = 16000;
    m_params.wfxAudio.nAvgBytesPerSec = 32000;
    m_params.wfxAudio.nBlockAlign = 2;
    m_params.wfxAudio.wBitsPerSample = 16;
    m_params.wfxAudio.cbSize = 0;
    m_nWidth = format.biWidth;
    m_nHeight = format.biHeight;
    m_params.wWidth = WORD(format.biWidth);
    m_params.wHeight = WORD(format.biHeight);
    m_params.wFrameRate = 30;
    m_params.wBitCount = format.biBitCount;
    m_params.dwCompression = format.biCompression;
    m_params.wKeyInterval = 2;
    m_params.wQuality = 85;
    m_params.dwVideoBitrate = 256000;
    m_params.bAudio = 1;
    m_params.bVideo = 1;
    m_strFolder = szFolder ? szFolder : "";
    ::CreateDirectory(m_strFolder, nullptr);
    ComposeFileName();
    h = ConvertCreate(&m_params);
    m_hConvert = h;
    if (h) {
      List().push_back(this);
      running = List().size();
    } else {
      WriteLog("CWmvRecorder::Start the file %s could not be made\n", m_params.szFileName);
    }
    audio = g_pAudio;
  }
  // The first running recorder installs the feed; it serves the whole list.
  if (h && audio && running < 2) audio->SetPlayDataCallback(this, &OnWmvAudioData);
  return h != nullptr;
}

void CWmvRecorder::Stop() {
  size_t remaining;
  IAudioStream* audio;
  {
    CCritScope lock(ListLock());
    auto& list = List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    remaining = list.size();
    if (m_hConvert) ConvertDestroy(&m_hConvert);
    m_hConvert = nullptr;
    audio = g_pAudio;
  }
  if (audio && remaining == 0) audio->SetPlayDataCallback(nullptr, nullptr);
}

void CWmvRecorder::OnVideoFrame(int, int width, int height, BYTE* pixels, int len) {
  CCritScope lock(ListLock());
  if (!m_hConvert) return;
  if (width != m_nWidth || height != m_nHeight) {
    // A new picture size: a new file named with it.
    m_nWidth = width;
    m_nHeight = height;
    ConvertDestroy(&m_hConvert);
    m_params.wWidth = WORD(width);
    m_params.wHeight = WORD(height);
    ComposeFileName();
    m_hConvert = ConvertCreate(&m_params);
    if (!m_hConvert) return;
  }
  ConvertWrite(m_hConvert, WMV_SAMPLE_VIDEO, pixels, len);
}

void CWmvRecorder::WriteSample(int nType, const BYTE* pData, int nLength) {
  // Callers hold the list lock (the audio feed) or it is taken here.
  CCritScope lock(ListLock());
  if (m_hConvert) ConvertWrite(m_hConvert, nType, pData, nLength);
}

BOOL CWmvRecorder::IsRecording() {
  CCritScope lock(ListLock());
  return m_hConvert != nullptr;
}

CString CWmvRecorder::FileName() {
  CCritScope lock(ListLock());
  return m_hConvert ? CString(m_params.szFileName) : CString();
}

std::unique_ptr<IVideoRecorder> CreateVideoRecorder() { return std::make_unique<CWmvRecorder>(); }
