#include "DSoundDevice.h"

#include <cstring>

#include "MediaTrace.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

struct DSoundEntry {
    DWORD dwNumber;
    GUID guid;
    char szDesc[64];
};

struct DSoundTable {
    DSoundEntry entries[kMaxDSoundDevices];
    int count = 0;
};

DSoundTable g_capTable, g_playTable;

BOOL CALLBACK EnumProc(GUID* guid, LPCSTR desc, LPCSTR, LPVOID ctx) {
    auto* t = static_cast<DSoundTable*>(ctx);
    if (!guid) return TRUE;  // the primary device
    if (t->count >= kMaxDSoundDevices) return TRUE;
    DSoundEntry& e = t->entries[t->count];
    e.dwNumber = DWORD(t->count);
    e.guid = *guid;
    strncpy(e.szDesc, desc ? desc : "", sizeof(e.szDesc) - 1);
    e.szDesc[sizeof(e.szDesc) - 1] = 0;
    t->count++;
    return TRUE;
}

int Rebuild(bool capture) {
    DSoundTable& t = capture ? g_capTable : g_playTable;
    t.count = 0;
    if (capture)
        DirectSoundCaptureEnumerateA(EnumProc, &t);
    else
        DirectSoundEnumerateA(EnumProc, &t);
    return t.count;
}

int Name(const DSoundTable& t, int n, char* sz, int len) {
    if (n < 0 || n >= t.count || !sz || len <= 0) return 0;
    int k = int(strlen(t.entries[n].szDesc));
    if (k >= len) return 0;
    memcpy(sz, t.entries[n].szDesc, size_t(k) + 1);
    return k;
}

template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Wakes the device thread through `wake` and waits until it has ended.
void EndThread(HANDLE& hThread, HANDLE wake) {
    if (!hThread) return;
    SetEvent(wake);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    hThread = nullptr;
}

// Marks a frame of `length` bytes as the next of its kind, timed now, not
// yet tied to a voice.
void StampFrame(CAudioFrame* f, int kind, DWORD length, DWORD& dwSequence) {
    f->m_nKind = kind;
    f->m_nLength = length;
    f->m_dwSequence = dwSequence++;
    f->m_dwTime = timeGetTime();
    f->m_nVoice = -1;
}

}  // namespace

int GetDSoundCapDevicesCount() { return Rebuild(true); }
int GetDSoundCapDeviceName(int n, char* sz, int len) { return Name(g_capTable, n, sz, len); }
int GetDSoundPlayDevicesCount() { return Rebuild(false); }
int GetDSoundPlayDeviceName(int n, char* sz, int len) { return Name(g_playTable, n, sz, len); }

// ---- CDSoundCapture ------------------------------------------------------------

CDSoundCapture::CDSoundCapture() { Rebuild(true); }

CDSoundCapture::~CDSoundCapture() {
    StopCapture();
    delete m_pFrame;
}

void CDSoundCapture::SetCallback(void* user, AudioFrameCallback cb) {
    m_pUser = user;
    m_pCallback = cb;
}

int CDSoundCapture::StartCapture(int nDevice, const WAVEFORMATEX* lpWfx, int nFrameSize) {
    if (nDevice < 0 || nDevice >= g_capTable.count || !lpWfx || nFrameSize <= 0) return 0;
    if (m_bInitialised) StopCapture();
    delete m_pFrame;
    m_pFrame = new CAudioFrame(UINT(nFrameSize));
    m_dwSequence = 0;
    m_nSampleRate = int(lpWfx->nSamplesPerSec);
    m_dwFrameSize = DWORD(nFrameSize);
    if (FAILED(DirectSoundCaptureCreate(&g_capTable.entries[nDevice].guid, &m_pCapture, nullptr))) {
        MediaTrace(1, "创建directsound 失败！");
        return 0;
    }
    // Unnamed: a fixed name would be shared with every other process.
    m_hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_Format = WAVEFORMATEX{};
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = 1;
    m_Format.nSamplesPerSec = DWORD(m_nSampleRate);
    m_Format.wBitsPerSample = 16;
    m_Format.nBlockAlign = WORD(m_Format.nChannels * 2);
    m_Format.nAvgBytesPerSec = m_Format.nSamplesPerSec * m_Format.nBlockAlign;
    m_bRunning = TRUE;
    m_bInitialised = TRUE;

    m_dwBufferSize = 16 * m_dwFrameSize;
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwBufferBytes = m_dwBufferSize;
    desc.lpwfxFormat = &m_Format;
    m_dwReadOffset = 0;
    DSBPOSITIONNOTIFY pos[16];
    for (int i = 0; i < 16; i++) {
        pos[i].dwOffset = m_dwFrameSize * DWORD(i + 1) - 1;
        pos[i].hEventNotify = m_hEvent;
    }
    if (FAILED(m_pCapture->CreateCaptureBuffer(&desc, &m_pBuffer, nullptr)) ||
        FAILED(m_pBuffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_pNotify))) ||
        FAILED(m_pNotify->SetNotificationPositions(16, pos)) || FAILED(m_pBuffer->Start(DSCBSTART_LOOPING))) {
        Release();
        return 0;
    }
    m_hThread = CreateThread(nullptr, 0, &CDSoundCapture::ThreadThunk, this, 0, nullptr);
    if (!m_hThread) {
        m_pBuffer->Stop();
        Release();
        return 0;
    }
    return 1;
}

DWORD WINAPI CDSoundCapture::ThreadThunk(LPVOID p) {
    static_cast<CDSoundCapture*>(p)->ThreadProc();
    return 0;
}

void CDSoundCapture::ThreadProc() {
    while (m_bRunning) {
        WaitForSingleObject(m_hEvent, INFINITE);
        if (!m_bRunning) break;
        if (!RecordCapturedData()) {
            MediaTrace(1, "RecordCapturedData Error");
            break;
        }
    }
}

BOOL CDSoundCapture::RecordCapturedData() {
    if (!m_pBuffer) return FALSE;
    DWORD capPos = 0, readPos = 0;
    if (FAILED(m_pBuffer->GetCurrentPosition(&capPos, &readPos))) return FALSE;
    long avail = long(readPos) - long(m_dwReadOffset);
    if (avail < 0) avail += long(m_dwBufferSize);
    if (avail < long(m_dwFrameSize)) return TRUE;
    DWORD bytes = DWORD(avail) - DWORD(avail) % m_dwFrameSize;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(m_pBuffer->Lock(m_dwReadOffset, bytes, &p1, &n1, &p2, &n2, 0))) return FALSE;
    if (m_pCallback) {
        const BYTE* regions[2] = {static_cast<const BYTE*>(p1), static_cast<const BYTE*>(p2)};
        DWORD sizes[2] = {n1, p2 ? n2 : 0};
        for (int r = 0; r < 2; r++) {
            for (DWORD off = 0; off + m_dwFrameSize <= sizes[r]; off += m_dwFrameSize) {
                memcpy(m_pFrame->m_pData, regions[r] + off, m_dwFrameSize);
                StampFrame(m_pFrame, 1, m_dwFrameSize, m_dwSequence);
                m_pCallback(m_pUser, &m_pFrame);
            }
        }
    }
    m_dwReadOffset = (m_dwReadOffset + n1 + (p2 ? n2 : 0)) % m_dwBufferSize;
    m_pBuffer->Unlock(p1, n1, p2, n2);
    return TRUE;
}

void CDSoundCapture::Release() {
    m_bRunning = FALSE;
    EndThread(m_hThread, m_hEvent);
    SafeRelease(m_pNotify);
    SafeRelease(m_pBuffer);
    SafeRelease(m_pCapture);
    if (m_hEvent) CloseHandle(m_hEvent);
    m_hEvent = nullptr;
    m_bInitialised = FALSE;
}

void CDSoundCapture::StopCapture() {
    if (!m_bInitialised) return;
    if (m_pBuffer) m_pBuffer->Stop();
    // The thread ends first, so that the last delivery does not race it.
    m_bRunning = FALSE;
    EndThread(m_hThread, m_hEvent);
    RecordCapturedData();
    Release();
}

// ---- CDSoundPlayer -------------------------------------------------------------

CDSoundPlayer::CDSoundPlayer() : m_pStaging(new BYTE[kStagingSize]()) { Rebuild(false); }

CDSoundPlayer::~CDSoundPlayer() {
    Stop();
    delete m_pFrame;
    delete[] m_pStaging;
}

void CDSoundPlayer::SetCallback(AudioFrameCallback cb, void* user) {
    m_pCallback = cb;
    m_pUser = user;
}

const WAVEFORMATEX* CDSoundPlayer::GetFormat() { return &m_Format; }

int CDSoundPlayer::Fail(const char* text) {
    OutputDebugStringA(text);
    m_szLastError = text;
    Release();
    return 0;
}

int CDSoundPlayer::Start(int nDevice, const WAVEFORMATEX* lpWfx, int nFrameSize) {
    if (nDevice < 0 || nDevice >= g_playTable.count || !lpWfx || nFrameSize <= 0 ||
        4 * nFrameSize > kStagingSize)
        return 0;
    if (m_pSecondary) Stop();
    delete m_pFrame;
    m_pFrame = new CAudioFrame(UINT(nFrameSize));
    m_dwSequence = 0;
    m_dwBlockSize = DWORD(nFrameSize);
    m_Format = WAVEFORMATEX{};
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = 1;
    m_Format.nSamplesPerSec = lpWfx->nSamplesPerSec;
    m_Format.wBitsPerSample = 16;
    m_Format.nBlockAlign = 2;
    m_Format.nAvgBytesPerSec = m_Format.nSamplesPerSec * 2;
    if (FAILED(DirectSoundCreate(&g_playTable.entries[nDevice].guid, &m_pDS, nullptr)))
        return Fail("Create DirectSound Failed!");
    HWND hwnd = GetForegroundWindow();
    if (!hwnd) hwnd = GetDesktopWindow();
    if (FAILED(m_pDS->SetCooperativeLevel(hwnd, DSSCL_PRIORITY))) return Fail("SetCooperativeLevel Failed!");
    DSBUFFERDESC primary{};
    primary.dwSize = sizeof(primary);
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(m_pDS->CreateSoundBuffer(&primary, &m_pPrimary, nullptr)))
        return Fail("Create Primary Sound Buffer Failed!");
    if (FAILED(m_pPrimary->SetFormat(&m_Format))) return Fail("Set Primary Format Failed!");
    DSBUFFERDESC second{};
    second.dwSize = sizeof(second);
    second.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    second.dwBufferBytes = 4 * m_dwBlockSize;
    second.lpwfxFormat = &m_Format;
    if (FAILED(m_pDS->CreateSoundBuffer(&second, &m_pSecondary, nullptr)))
        return Fail("Create Second Sound Buffer Failed!");
    if (FAILED(m_pSecondary->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_pNotify))))
        return Fail("QueryInterface DirectSoundNotify Failed!");
    DSBPOSITIONNOTIFY pos[4];
    for (int i = 0; i < 4; i++) {
        // Unnamed: fixed names would collide between processes.
        m_hEvents[i] = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        pos[i].dwOffset = DWORD(i) * m_dwBlockSize + 1;
        pos[i].hEventNotify = m_hEvents[i];
    }
    if (FAILED(m_pNotify->SetNotificationPositions(4, pos))) return Fail("Set NotificationPosition Failed!");
    void* p1 = nullptr;
    DWORD n1 = 0;
    if (FAILED(m_pSecondary->Lock(0, m_dwBlockSize, &p1, &n1, nullptr, nullptr, 0)))
        return Fail("Lock DirectSoundBuffer Failed!");
    memset(p1, 0, n1);
    m_pSecondary->Unlock(p1, n1, nullptr, 0);
    memset(m_pStaging, 0, kStagingSize);
    m_pSecondary->Play(0, 0, DSBPLAY_LOOPING);
    m_bRunning = TRUE;
    m_hThread = CreateThread(nullptr, 0, &CDSoundPlayer::ThreadThunk, this, 0, nullptr);
    if (!m_hThread) return Fail("CreateThread Failed!");
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    return 1;
}

DWORD WINAPI CDSoundPlayer::ThreadThunk(LPVOID p) {
    static_cast<CDSoundPlayer*>(p)->ThreadProc();
    return 0;
}

void CDSoundPlayer::ThreadProc() {
    while (m_bRunning) {
        DWORD r = WaitForMultipleObjects(4, m_hEvents, FALSE, INFINITE);
        if (r >= WAIT_OBJECT_0 + 4) break;
        if (!m_bRunning) break;
        DWORD block = (r - WAIT_OBJECT_0 + 2) % 4;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (FAILED(m_pSecondary->Lock(block * m_dwBlockSize, m_dwBlockSize, &p1, &n1, &p2, &n2, 0))) {
            OutputDebugStringA("Lock DirectSoundBuffer Failed!");
            continue;
        }
        if (m_pCallback) {
            memcpy(m_pFrame->m_pData, p1, n1);
            StampFrame(m_pFrame, 0, m_dwBlockSize, m_dwSequence);
            m_pCallback(m_pUser, &m_pFrame);
            memcpy(m_pStaging, m_pFrame->m_pData, std::min<DWORD>(m_pFrame->m_nLength, m_dwBlockSize));
        }
        memcpy(p1, m_pStaging, n1);
        m_pSecondary->Unlock(p1, n1, p2, n2);
    }
}

void CDSoundPlayer::Release() {
    m_bRunning = FALSE;
    EndThread(m_hThread, m_hEvents[0]);
    for (HANDLE& h : m_hEvents) {
        if (h) CloseHandle(h);
        h = nullptr;
    }
    SafeRelease(m_pNotify);
    SafeRelease(m_pSecondary);
    SafeRelease(m_pPrimary);
    SafeRelease(m_pDS);
}

void CDSoundPlayer::Stop() {
    // The thread ends first: it writes the buffer that is cleared here.
    m_bRunning = FALSE;
    EndThread(m_hThread, m_hEvents[0]);
    if (m_pSecondary) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (SUCCEEDED(m_pSecondary->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) {
            memset(p1, 0, n1);
            if (p2) memset(p2, 0, n2);
            m_pSecondary->Unlock(p1, n1, p2, n2);
        } else {
            OutputDebugStringA("Lock entirebuffer failed! Stop Failed!");
        }
        m_pSecondary->SetCurrentPosition(0);
        m_pSecondary->Stop();
    }
    Release();
}
