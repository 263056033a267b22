#include "AudioDevice.h"

#include <cstring>
#include <string>

#include "DSoundDevice.h"
#include "MediaTrace.h"
#include "Resampler.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
constexpr int kDeviceRate = 48000;

WAVEFORMATEX DeviceFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kDeviceRate;
    f.nAvgBytesPerSec = kDeviceRate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

int CopyName(const char* name, char* szName, int nLen) {
    if (!szName || nLen <= 0) return 0;
    int n = int(strlen(name));
    if (n >= nLen) return 0;
    memcpy(szName, name, size_t(n) + 1);
    return n;
}

// Converts one block between the device rate and the engine rate; with
// equal rates the block is copied when the two lengths match. Returns the
// samples written, 0 when nothing was.
int ResampleOrCopy(CResampler* r, const int16_t* in, int inCount, int16_t* out, int outCount)
{
    if (r) return r->do_resample(in, inCount, out, outCount);
    if (inCount != outCount) return 0;
    memcpy(out, in, size_t(outCount) * 2);
    return outCount;
}

// Marks a frame as the next of its kind, timed now, not yet tied to a voice.
void StampFrame(CAudioFrame* f, int kind, DWORD& dwSequence)
{
    f->m_nKind = kind;
    f->m_dwSequence = dwSequence++;
    f->m_dwTime = timeGetTime();
    f->m_nVoice = -1;
}

// A block came back while stopping: the last one wakes the stop.
void CountReturnedBlock(std::atomic<LONG>* count, HANDLE evWaitStop, const char* name)
{
    LONG left = --*count;
    MediaTrace(4, "%s = %d \r\n", name, int(left));
    if (left <= 0) SetEvent(evWaitStop);
}
}  // namespace

// ---- device lists ----------------------------------------------------------

// On Windows the DirectSound path is for version 6.0 only. Here the sound
// stand-in says which of the two interfaces has the lower latency, and the
// engine takes that one (DirectSound unless told otherwise).
BOOL IsWindowsVista() { return DirectSoundPreferred(); }

int GetAudioCapDevicesCount() {
    if (IsWindowsVista()) return GetDSoundCapDevicesCount();
    return int(waveInGetNumDevs());
}

int GetAudioCapDeviceName(int nDevice, char* szName, int nLen) {
    if (IsWindowsVista()) return GetDSoundCapDeviceName(nDevice, szName, nLen);
    if (nDevice < 0 || nDevice >= int(waveInGetNumDevs())) return 0;
    WAVEINCAPSA caps;
    if (waveInGetDevCaps(UINT_PTR(nDevice), &caps, sizeof(caps)) != MMSYSERR_NOERROR) return 0;
    return CopyName(caps.szPname, szName, nLen);
}

int GetAudioPlayDevicesCount() {
    if (IsWindowsVista()) return GetDSoundPlayDevicesCount();
    return int(waveOutGetNumDevs());
}

int GetAudioPlayDeviceName(int nDevice, char* szName, int nLen) {
    if (IsWindowsVista()) return GetDSoundPlayDeviceName(nDevice, szName, nLen);
    if (nDevice < 0 || nDevice >= int(waveOutGetNumDevs())) return 0;
    WAVEOUTCAPSA caps;
    if (waveOutGetDevCaps(UINT_PTR(nDevice), &caps, sizeof(caps)) != MMSYSERR_NOERROR) return 0;
    return CopyName(caps.szPname, szName, nLen);
}

// ---- CAudioFrame -------------------------------------------------------------

CAudioFrame::CAudioFrame(UINT nSize) : m_pData(nSize ? new BYTE[nSize]() : nullptr), m_nLength(nSize) {}

CAudioFrame::~CAudioFrame() { delete[] m_pData; }

// ---- CAudioCapture -----------------------------------------------------------

CAudioCapture::CAudioCapture()
{
    m_evWaitStop = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    m_DevFormat = DeviceFormat();
}

CAudioCapture::~CAudioCapture()
{
    Stop();
    delete m_pFrame;
    CloseHandle(m_evWaitStop);
}

void CAudioCapture::SetCallback(void* user, AudioFrameCallback cb)
{
    m_pUser = user;
    m_pCallback = cb;
}

int CAudioCapture::StartCapture(UINT uiID, const WAVEFORMATEX* lpWfx, int nBuffSize)
{
    if (!lpWfx || nBuffSize <= 0) {
        MediaTrace(1, "<CAudioCapture::StartCapture>,param error,lpWfx = %d,nBuffSize = %d\r\n", lpWfx ? 1 : 0,
                   nBuffSize);
        return 0;
    }
    if (m_hWaveIn) Stop();
    m_EngineFormat = *lpWfx;
    m_pResampler.reset();
    if (m_EngineFormat.nSamplesPerSec != DWORD(kDeviceRate))
        m_pResampler.reset(new CResampler(double(m_EngineFormat.nSamplesPerSec) / kDeviceRate, 1));
    delete m_pFrame;
    m_pFrame = new CAudioFrame(UINT(nBuffSize));
    m_dwSequence = 0;
    m_bStopping.store(0);

    if (waveInOpen(&m_hWaveIn, uiID, &m_DevFormat, DWORD_PTR(&CAudioCapture::WaveInProc), DWORD_PTR(this),
                   CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        m_hWaveIn = nullptr;
        MediaTrace(1, "<CAudioCapture::StartCapture>,waveInOpen failed,uiID = %d,nBufferSize = %d\r\n", int(uiID),
                   nBuffSize);
        return 0;
    }
    ResetEvent(m_evWaitStop);
    // Undoes the open when the blocks cannot be queued or the device started.
    auto closeDevice = [this] {
        m_bStopping.store(1);
        waveInReset(m_hWaveIn);
        UnPrepareHeader();
        waveInClose(m_hWaveIn);
        m_hWaveIn = nullptr;
        SetEvent(m_evWaitStop);
    };
    if (!PrepareHeader()) {
        MediaTrace(1, "<CAudioCapture::StartCapture>,PrepareHeader failed,uiID = %d,nBufferSize = %d\r\n", int(uiID),
                   nBuffSize);
        closeDevice();
        return 0;
    }
    if (waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) {
        MediaTrace(1, "<CAudioCapture::StartCapture>,waveInStart failed,uiID = %d,nBufferSize = %d\r\n", int(uiID),
                   nBuffSize);
        closeDevice();
        return 0;
    }
    return 1;
}

BOOL CAudioCapture::PrepareHeader()
{
    m_nBuffers = kBuffers;
    m_nBlockCount.store(0);
    for (int i = 0; i < kBuffers; i++) {
        WAVEHDR& h = m_Hdr[i];
        memset(&h, 0, sizeof(h));
        h.lpData = new (std::nothrow) char[size_t(m_nBufferSize)];
        if (!h.lpData) {
            MediaTrace(1, "<CAudioCapture::PrepareHeader>,Alloc audio buffer failed,BufferSize = %d\r\n",
                       m_nBufferSize);
            return FALSE;
        }
        h.dwBufferLength = DWORD(m_nBufferSize);
        if (waveInPrepareHeader(m_hWaveIn, &h, sizeof(h)) != MMSYSERR_NOERROR) return FALSE;
        ++m_nBlockCount;
        if (waveInAddBuffer(m_hWaveIn, &h, sizeof(h)) != MMSYSERR_NOERROR) {
            --m_nBlockCount;
            return FALSE;
        }
    }
    return TRUE;
}

void CAudioCapture::UnPrepareHeader()
{
    if (m_nBuffers <= 0) {
        MediaTrace(1, "<CAudioCapture::UnPrepareHeader>,Param error,m_nBuffers=%d,m_nBufferSize=%d\r\n", m_nBuffers,
                   m_nBufferSize);
        return;
    }
    for (int i = 0; i < m_nBuffers; i++) {
        WAVEHDR& h = m_Hdr[i];
        if (h.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(m_hWaveIn, &h, sizeof(h));
        delete[] h.lpData;
        memset(&h, 0, sizeof(h));
    }
    m_nBuffers = 0;
}

void CALLBACK CAudioCapture::WaveInProc(HANDLE, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR)
{
    if (msg != WIM_DATA) return;
    auto* self = reinterpret_cast<CAudioCapture*>(inst);
    auto* hdr = reinterpret_cast<WAVEHDR*>(p1);
    if (!self->m_bStopping) {
        self->HandleWaveHdr(hdr);
        return;
    }
    CountReturnedBlock(&self->m_nBlockCount, self->m_evWaitStop, "pAudioCapture->m_nBlockCount");
}

void CAudioCapture::HandleWaveHdr(WAVEHDR* pHdr)
{
    if (pHdr->dwBytesRecorded != DWORD(m_nBufferSize)) {
        MediaTrace(1, "<CAudioCapture::HandleWaveHdr>,pHdr->dwBytesRecorded != m_nBufferSize,pHdr->dwBytesRecorded = %d\r\n",
                   int(pHdr->dwBytesRecorded));
    } else if (m_pFrame) {
        int want = int(m_pFrame->m_nLength / 2);
        const int16_t* in = reinterpret_cast<const int16_t*>(pHdr->lpData);
        int16_t* out = reinterpret_cast<int16_t*>(m_pFrame->m_pData);
        int got = ResampleOrCopy(m_pResampler.get(), in, m_nBufferSize / 2, out, want);
        if (got != want) {
            MediaTrace(1, "<CAudioCapture::HandleWaveHdr>,do_resample Error! \r\n");
        } else {
            StampFrame(m_pFrame, 1, m_dwSequence);
            if (m_pCallback) m_pCallback(m_pUser, &m_pFrame);
        }
    }
    Requeue(pHdr);
}

void CAudioCapture::Requeue(WAVEHDR* pHdr)
{
    CMutexScope g(m_requeue);
    if (!m_bStopping) {
        waveInAddBuffer(m_hWaveIn, pHdr, sizeof(WAVEHDR));
        return;
    }
    if (--m_nBlockCount <= 0) SetEvent(m_evWaitStop);
}

void CAudioCapture::Stop()
{
    if (!m_hWaveIn) return;
    MediaTrace(2, "start CAudioCapture::Stop \r\n");
    {
        CMutexScope g(m_requeue);
        m_bStopping.store(1);
    }
    // The blocks still in the device come back through the callback: the
    // reset returns them at once instead of after their 20 ms each.
    waveInReset(m_hWaveIn);
    WaitForSingleObject(m_evWaitStop, INFINITE);
    MediaTrace(2, "Wait m_evWaitStop End\r\n");
    UnPrepareHeader();
    waveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
    m_pResampler.reset();
    MediaTrace(2, "End CAudioCapture::Stop\r\n");
}

// ---- CAudioPlayer ------------------------------------------------------------

CAudioPlayer::CAudioPlayer()
{
    m_evWaitStop = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    m_DevFormat = DeviceFormat();
}

CAudioPlayer::~CAudioPlayer()
{
    Stop();
    CloseHandle(m_evWaitStop);
}

void CAudioPlayer::SetCallback(AudioFrameCallback cb, void* user)
{
    m_pCallback = cb;
    m_pUser = user;
}

const WAVEFORMATEX* CAudioPlayer::GetFormat() { return &m_EngineFormat; }

int CAudioPlayer::Start(UINT uDeviceID, const WAVEFORMATEX* lpWfx, int nFrameSize)
{
    if (!lpWfx || nFrameSize <= 0) return 0;
    if (m_hWave) Stop();
    m_uDeviceID = uDeviceID;
    m_EngineFormat = *lpWfx;
    delete m_pFrame;
    m_pFrame = new CAudioFrame(UINT(nFrameSize));
    m_dwSequence = 0;
    m_pUpSampler.reset();
    m_pDownSampler.reset();
    if (m_EngineFormat.nSamplesPerSec != DWORD(kDeviceRate)) {
        m_pUpSampler.reset(new CResampler(double(kDeviceRate) / m_EngineFormat.nSamplesPerSec, 1));
        m_pDownSampler.reset(new CResampler(double(m_EngineFormat.nSamplesPerSec) / kDeviceRate, 1));
    }
    m_bStopping.store(0);
    MMRESULT hr = waveOutOpen(&m_hWave, uDeviceID, &m_DevFormat, DWORD_PTR(&CAudioPlayer::WaveOutProc),
                              DWORD_PTR(this), CALLBACK_FUNCTION);
    if (hr != MMSYSERR_NOERROR) {
        m_hWave = nullptr;
        MediaTrace(1, "<CAudioPlayer::Start>,waveOutOpen failed hr=%d,DeviceID = %d,BlockSize = %d\r\n", int(hr),
                   int(uDeviceID), kBlockSize);
        return 0;
    }
    ResetEvent(m_evWaitStop);
    if (CreateWaveBuffer() < kBlocks) {
        m_bStopping.store(1);
        waveOutReset(m_hWave);
        FreeWaveBuffer();
        waveOutClose(m_hWave);
        m_hWave = nullptr;
        SetEvent(m_evWaitStop);
        MediaTrace(1, "<CAudioPlayer::Start>,CreateWaveBuffer failed,DeviceID = %d,BlockSize = %d\r\n",
                   int(uDeviceID), kBlockSize);
        return 0;
    }
    return 1;
}

int CAudioPlayer::CreateWaveBuffer()
{
    if (!m_hWave) {
        MediaTrace(1, "<CAudioPlayer::CreateWaveBuffer>,m_hWave is NULL\r\n");
        return 0;
    }
    m_nBlockCount.store(0);
    int made = 0;
    for (int i = 0; i < kBlocks; i++) {
        WAVEHDR& h = m_Hdr[i];
        memset(&h, 0, sizeof(h));
        h.lpData = new (std::nothrow) char[kBlockSize]();
        if (!h.lpData) {
            MediaTrace(1, "<CAudioPlayer::CreateWaveBuffer>,Alloc Audio Buffer failed,BlockSize = %d\r\n", kBlockSize);
            break;
        }
        h.dwBufferLength = kBlockSize;
        if (waveOutPrepareHeader(m_hWave, &h, sizeof(h)) != MMSYSERR_NOERROR) break;
        ++m_nBlockCount;
        if (waveOutWrite(m_hWave, &h, sizeof(h)) != MMSYSERR_NOERROR) {
            --m_nBlockCount;
            break;
        }
        made++;
    }
    return made;
}

void CAudioPlayer::FreeWaveBuffer()
{
    for (WAVEHDR& h : m_Hdr) {
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(m_hWave, &h, sizeof(h));
        delete[] h.lpData;
        memset(&h, 0, sizeof(h));
    }
}

void CALLBACK CAudioPlayer::WaveOutProc(HANDLE, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR)
{
    if (msg != WOM_DONE) return;
    auto* self = reinterpret_cast<CAudioPlayer*>(inst);
    auto* hdr = reinterpret_cast<WAVEHDR*>(p1);
    if (!self->m_bStopping) {
        self->ProcessWaveOut(hdr);
        return;
    }
    CountReturnedBlock(&self->m_nBlockCount, self->m_evWaitStop, "manager->m_nPlayBlockCount");
}

void CAudioPlayer::ProcessWaveOut(WAVEHDR* pHdr)
{
    int16_t* block = reinterpret_cast<int16_t*>(pHdr->lpData);
    if (!m_pCallback || !m_pFrame) {
        memset(pHdr->lpData, 0, kBlockSize);
    } else {
        int frameSamples = int(m_pFrame->m_nLength / 2);
        int16_t* frame = reinterpret_cast<int16_t*>(m_pFrame->m_pData);
        int got = ResampleOrCopy(m_pDownSampler.get(), block, kBlockSize / 2, frame, frameSamples);
        if (got != frameSamples) {
            MediaTrace(1, "<CAudioPlayer::ProcessWaveOut>,m_downsampler->do_resample Error! \r\n");
        } else {
            StampFrame(m_pFrame, 0, m_dwSequence);
            m_pCallback(m_pUser, &m_pFrame);
            frame = reinterpret_cast<int16_t*>(m_pFrame->m_pData);
            frameSamples = int(m_pFrame->m_nLength / 2);
            int up = ResampleOrCopy(m_pUpSampler.get(), frame, frameSamples, block, kBlockSize / 2);
            if (up != kBlockSize / 2) MediaTrace(1, "<CAudioPlayer::ProcessWaveOut>,m_upsampler->do_resample Error! \r\n");
        }
    }
    CMutexScope g(m_requeue);
    if (!m_bStopping) {
        waveOutWrite(m_hWave, pHdr, sizeof(WAVEHDR));
        return;
    }
    if (--m_nBlockCount <= 0) SetEvent(m_evWaitStop);
}

void CAudioPlayer::Stop()
{
    if (!m_hWave) {
        delete m_pFrame;
        m_pFrame = nullptr;
        return;
    }
    MediaTrace(2, "start CAudioPlayer::Stop\r\n");
    {
        CMutexScope g(m_requeue);
        m_bStopping.store(1);
    }
    // The reset hands the queued blocks back at once.
    waveOutReset(m_hWave);
    WaitForSingleObject(m_evWaitStop, 3000);
    MediaTrace(2, "Wait m_evWaitStop End\r\n");
    FreeWaveBuffer();
    waveOutClose(m_hWave);
    m_hWave = nullptr;
    delete m_pFrame;
    m_pFrame = nullptr;
    m_pUpSampler.reset();
    m_pDownSampler.reset();
    MediaTrace(2, "End CAudioPlayer::Stop\r\n");
}
