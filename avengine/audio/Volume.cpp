#include "Volume.h"

#include <cstring>

#include "MediaTrace.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
HMIXEROBJ Obj(HMIXER h) { return reinterpret_cast<HMIXEROBJ>(h); }

// A hidden, disabled 0 x 0 popup that carries the object in its user data.
HWND CreateMessageWindow(const char* cls, const char* title, WNDPROC proc, void* obj) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);  // a second object finds the class registered
    HWND h = CreateWindowExA(0, cls, title, WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (h) SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(obj));
    return h;
}

MMRESULT GetControlByType(HMIXER h, DWORD lineId, DWORD type, MIXERCONTROLA* c) {
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof(lc);
    lc.dwLineID = lineId;
    lc.dwControlType = type;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = c;
    return mixerGetLineControls(Obj(h), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

// The message window for the mixer's change messages; `where` heads the
// log line.
bool CreateChangeWindow(const char* where, const char* cls, const char* title, WNDPROC proc, void* obj, HWND* phWnd) {
    *phWnd = CreateMessageWindow(cls, title, proc, obj);
    if (*phWnd) return true;
    MediaTrace(2, "%s,Could not create internal window.\n", where);
    return false;
}

// The mixer of a wave device, posting its changes to `hWnd` when there is
// one; `where` heads the log line.
bool OpenWaveMixer(const char* where, UINT uDeviceID, DWORD dwWaveFlag, HWND hWnd, HMIXER* phMixer) {
    MMRESULT r = mixerOpen(phMixer, uDeviceID, DWORD_PTR(hWnd), 0, dwWaveFlag | (hWnd ? CALLBACK_WINDOW : CALLBACK_NULL));
    if (r == MMSYSERR_NOERROR) return true;
    *phMixer = nullptr;
    MediaTrace(2, "%s,Could not open Mixer. mmResult=%d\n", where, int(r));
    return false;
}

// The line of a component type (a destination such as the wave input, or
// a source); `where` heads the log line.
bool GetComponentLine(const char* where, HMIXER h, DWORD dwComponentType, MIXERLINEA* line) {
    *line = MIXERLINEA{};
    line->cbStruct = sizeof(*line);
    line->dwComponentType = dwComponentType;
    MMRESULT r = mixerGetLineInfo(Obj(h), line, MIXER_GETLINEINFOF_COMPONENTTYPE);
    if (r == MMSYSERR_NOERROR) return true;
    MediaTrace(2, "%s,Could not get component. mmResult=%d\n", where, int(r));
    return false;
}

// Reads or writes `channels` details of one control from or into `details`.
MMRESULT ControlDetails(HMIXER h, DWORD id, DWORD channels, DWORD cbEach, void* details, bool set) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof(d);
    d.dwControlID = id;
    d.cChannels = channels;
    d.cbDetails = cbEach;
    d.paDetails = details;
    return set ? mixerSetControlDetails(Obj(h), &d, MIXER_SETCONTROLDETAILSF_VALUE)
               : mixerGetControlDetails(Obj(h), &d, MIXER_GETCONTROLDETAILSF_VALUE);
}

// The window procedure of both volume objects: control changes go to the
// object kept in the window's user data.
template <class T>
LRESULT ForwardControlChange(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == MM_MIXM_CONTROL_CHANGE) {
        auto* self = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self) self->OnControlChange(DWORD(lp));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void TakeVolumeControl(CVolumeIn::Source& e, const MIXERCONTROLA& c) {
    e.bHasVolume = TRUE;
    e.dwControlID = c.dwControlID;
    e.bEnabled = (c.fdwControl & MIXERCONTROL_CONTROLF_DISABLED) ? FALSE : TRUE;
    e.dwMinimum = c.Bounds.dwMinimum;
    e.dwMaximum = c.Bounds.dwMaximum;
    e.dwSteps = c.Metrics.cSteps;
}
}  // namespace

// ---- CVolumeIn -----------------------------------------------------------------

CVolumeIn::CVolumeIn() = default;
CVolumeIn::~CVolumeIn() { Close(); }

const CVolumeIn::Source* CVolumeIn::Selected() const {
    if (m_nSelected < 0 || m_nSelected >= int(m_Sources.size())) return nullptr;
    return &m_Sources[size_t(m_nSelected)];
}

int CVolumeIn::GetEnabled() {
    const Source* s = Selected();
    return s ? s->bEnabled : 0;
}
int CVolumeIn::GetSteps() {
    const Source* s = Selected();
    return s ? int(s->dwSteps) : -1;
}
int CVolumeIn::GetMinimum() {
    const Source* s = Selected();
    return s ? int(s->dwMinimum) : -1;
}
int CVolumeIn::GetMaximum() {
    const Source* s = Selected();
    return s ? int(s->dwMaximum) : -1;
}

void CVolumeIn::SetVolumeCallback(VolumeChangeCallback cb, void* user) {
    m_pVolumeCb = cb;
    m_pVolumeUser = user;
}
void CVolumeIn::SetSourceCallback(VolumeChangeCallback cb, void* user) {
    m_pSourceCb = cb;
    m_pSourceUser = user;
}

int CVolumeIn::Open(UINT uDeviceID) {
    if (m_bOpen) Close();
    if (mixerGetNumDevs() == 0) return 0;
    if ((m_pVolumeCb || m_pSourceCb) && !CreateChangeWindow("<CVolumeIn::Open>", "Input Volume Msg Wnd Class",
                                                            "Input Volume Msg Wnd", &CVolumeIn::WndProc, this, &m_hWnd))
        return 0;
    if (!OpenWaveMixer("<CVolumeIn::Open>", uDeviceID, MIXER_OBJECTF_WAVEIN, m_hWnd, &m_hMixer)) {
        Close();
        return 0;
    }
    m_uDeviceID = uDeviceID;
    MIXERCAPSA caps{};
    if (MMRESULT r = mixerGetDevCaps(UINT_PTR(m_hMixer), &caps, sizeof caps); r != MMSYSERR_NOERROR)
        MediaTrace(2, "<CVolumeIn::Open>,Could not Get Mixer Caps. mmResult=%d\n", int(r));
    MIXERLINEA dst;
    if (!GetComponentLine("<CVolumeIn::Open>", m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &dst)) {
        Close();
        return 0;
    }
    m_dwChannels = dst.cChannels;
    // A destination without sources still gets one entry for its own volume.
    m_Sources.assign(dst.cConnections ? dst.cConnections : 1, Source{});
    bool anyVolume = false;
    for (DWORD i = 0; i < dst.cConnections; i++) {
        MIXERLINEA src{};
        src.cbStruct = sizeof(src);
        src.dwDestination = dst.dwDestination;
        src.dwSource = i;
        MMRESULT r = mixerGetLineInfo(Obj(m_hMixer), &src, MIXER_GETLINEINFOF_SOURCE);
        if (r != MMSYSERR_NOERROR) {
            MediaTrace(2, "<CVolumeIn::Open>,Could not get the requested Source Line while initilaizing. mmResult=%d\n",
                       int(r));
            Close();
            return 0;
        }
        Source& e = m_Sources[i];
        e.dwComponentType = src.dwComponentType;
        e.dwLineID = src.dwLineID;
        strncpy(e.szName, src.szShortName, sizeof(e.szName) - 1);
        MIXERCONTROLA c;
        if (GetControlByType(m_hMixer, src.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &c) != MMSYSERR_NOERROR) {
            MediaTrace(2, "CVolumeIn::Open mmResult != MMSYSERR_NOERROR \n");
            continue;
        }
        TakeVolumeControl(e, c);
        anyVolume = true;
    }
    if (dst.cControls > 0) {
        std::vector<MIXERCONTROLA> cs(dst.cControls);
        MIXERLINECONTROLSA lc{};
        lc.cbStruct = sizeof(lc);
        lc.dwLineID = dst.dwLineID;
        lc.cControls = dst.cControls;
        lc.cbmxctrl = sizeof(MIXERCONTROLA);
        lc.pamxctrl = cs.data();
        if (mixerGetLineControls(Obj(m_hMixer), &lc, MIXER_GETLINECONTROLSF_ALL) == MMSYSERR_NOERROR) {
            for (const MIXERCONTROLA& c : cs) {
                if ((c.dwControlType & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_LIST &&
                    c.dwControlType == DWORD(MIXERCONTROL_CONTROLTYPE_MUX)) {
                    m_lMuxControlID = long(c.dwControlID);
                    m_dwMuxItems = c.cMultipleItems;
                    break;
                }
                if (c.dwControlType == DWORD(MIXERCONTROL_CONTROLTYPE_VOLUME) && !anyVolume)
                    TakeVolumeControl(m_Sources[0], c);
            }
        }
    }
    m_bOpen = TRUE;
    m_nSelected = 0;
    if (m_lMuxControlID >= 0) m_nSelected = FindSelectedSource();
    return 1;
}

int CVolumeIn::FindSelectedSource() {
    if (m_lMuxControlID < 0 || m_dwMuxItems == 0) return m_nSelected;
    DWORD ch = m_dwChannels ? m_dwChannels : 1;
    std::vector<MIXERCONTROLDETAILS_LISTTEXTA> text(size_t(ch) * m_dwMuxItems);
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> value(size_t(ch) * m_dwMuxItems);
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof(d);
    d.dwControlID = DWORD(m_lMuxControlID);
    d.cChannels = 1;
    d.cMultipleItems = m_dwMuxItems;
    d.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXTA);
    d.paDetails = text.data();
    if (mixerGetControlDetails(Obj(m_hMixer), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT) != MMSYSERR_NOERROR)
        return m_nSelected;
    d.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    d.paDetails = value.data();
    if (mixerGetControlDetails(Obj(m_hMixer), &d, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return m_nSelected;
    for (DWORD i = 0; i < m_dwMuxItems; i++) {
        if (value[i].fValue != 1) continue;
        for (size_t k = 0; k < m_Sources.size(); k++)
            if (strcmp(m_Sources[k].szName, text[i].szName) == 0) return int(k);
        return -1;
    }
    return -1;
}

void CVolumeIn::Close() {
    if (m_hMixer) mixerClose(m_hMixer);
    m_hMixer = nullptr;
    if (m_hWnd) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_bOpen = FALSE;
    m_Sources.clear();
    m_nSelected = -1;
    m_lMuxControlID = -1;
    m_dwMuxItems = 0;
}

int CVolumeIn::GetCurrentVolume() {
    const Source* s = Selected();
    if (!m_bOpen || !s || !s->bHasVolume) return -1;
    MIXERCONTROLDETAILS_UNSIGNED v{};
    MMRESULT r = ControlDetails(m_hMixer, s->dwControlID, 1, sizeof(v), &v, false);
    if (r != MMSYSERR_NOERROR) {
        MediaTrace(2, "<CVolumeIn::GetCurrentVolume>,Could not get volume. mmResult=%d\n", int(r));
        return -1;
    }
    return int(v.dwValue);
}

void CVolumeIn::SetCurrentVolume(int value) {
    const Source* s = Selected();
    if (!m_bOpen || !s || !s->bHasVolume) return;
    if (value < int(s->dwMinimum) || value > int(s->dwMaximum)) return;
    MIXERCONTROLDETAILS_UNSIGNED v{DWORD(value)};
    MMRESULT r = ControlDetails(m_hMixer, s->dwControlID, 1, sizeof(v), &v, true);
    if (r != MMSYSERR_NOERROR)
        MediaTrace(2, "<CVolumeIn::SetCurrentVolume> Could not set volume(%d) mmResult=%d\n", value, int(r));
}

LRESULT CALLBACK CVolumeIn::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return ForwardControlChange<CVolumeIn>(hwnd, msg, wp, lp);
}

void CVolumeIn::OnControlChange(DWORD dwControlID) {
    const Source* s = Selected();
    if (s && s->bHasVolume && dwControlID == s->dwControlID) {
        int v = GetCurrentVolume();
        if (v != -1 && m_pVolumeCb) m_pVolumeCb(v, m_pVolumeUser);
    } else if (m_lMuxControlID >= 0 && dwControlID == DWORD(m_lMuxControlID)) {
        m_nSelected = FindSelectedSource();
        if (m_pSourceCb) m_pSourceCb(m_nSelected, m_pSourceUser);
    }
}

// ---- CVolumeOut ----------------------------------------------------------------

CVolumeOut::CVolumeOut() = default;
CVolumeOut::~CVolumeOut() { Close(); }

int CVolumeOut::GetEnabled() { return m_bEnabled; }
int CVolumeOut::GetSteps() { return m_bEnabled ? int(m_dwSteps) : -1; }
int CVolumeOut::GetMinimum() { return m_bEnabled ? int(m_dwMinimum) : -1; }
int CVolumeOut::GetMaximum() { return m_bEnabled ? int(m_dwMaximum) : -1; }

void CVolumeOut::SetVolumeCallback(VolumeChangeCallback cb, void* user) {
    m_pVolumeCb = cb;
    m_pVolumeUser = user;
}
void CVolumeOut::SetMuteCallback(VolumeChangeCallback cb, void* user) {
    m_pMuteCb = cb;
    m_pMuteUser = user;
}

int CVolumeOut::Open(UINT uDeviceID, DWORD dwComponentType) {
    if (m_bOpen) Close();
    m_uDeviceID = uDeviceID;
    return Init(dwComponentType);
}

int CVolumeOut::Init(DWORD dwComponentType) {
    if (mixerGetNumDevs() == 0) return 0;
    m_dwComponentType = dwComponentType;
    if ((m_pVolumeCb || m_pMuteCb) && !CreateChangeWindow("<CVolumeOut::Init>", "Output Volume Msg Wnd Class",
                                                          "Output Volume Msg Wnd", &CVolumeOut::WndProc, this, &m_hWnd))
        return 0;
    if (!OpenWaveMixer("<CVolumeOut::Init>", m_uDeviceID, MIXER_OBJECTF_WAVEOUT, m_hWnd, &m_hMixer)) {
        Close();
        return 0;
    }
    MIXERLINEA line;
    if (!GetComponentLine("<CVolumeOut::Init>", m_hMixer, dwComponentType, &line)) {
        Close();
        return 0;
    }
    MIXERCONTROLA c;
    MMRESULT r = GetControlByType(m_hMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &c);
    if (r != MMSYSERR_NOERROR) {
        MediaTrace(2, "<CVolumeOut::Init>,Could not get the Source line Volume Control. mmResult=%d\n", int(r));
        Close();
        return 0;
    }
    if (c.fdwControl & MIXERCONTROL_CONTROLF_DISABLED)
        MediaTrace(2, "<CVolumeOut::Init>, The Volume Control is disabled.\n");
    else
        m_bEnabled = TRUE;
    m_dwChannels = line.cChannels;
    m_dwVolumeControlID = c.dwControlID;
    m_dwMinimum = c.Bounds.dwMinimum;
    m_dwMaximum = c.Bounds.dwMaximum;
    m_dwSteps = c.Metrics.cSteps;
    m_dwLineID = line.dwLineID;
    MIXERCONTROLA mute;
    r = GetControlByType(m_hMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &mute);
    if (r == MMSYSERR_NOERROR)
        m_lMuteControlID = long(mute.dwControlID);
    else
        MediaTrace(2, "<CVolumeOut::Init>,Could not get the Mute Volume Control. mmResult=%d\n", int(r));
    m_bOpen = TRUE;
    return 1;
}

void CVolumeOut::Close() {
    if (m_hMixer) mixerClose(m_hMixer);
    m_hMixer = nullptr;
    if (m_hWnd) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_bOpen = FALSE;
    m_bEnabled = FALSE;
    m_lMuteControlID = -1;
}

int CVolumeOut::GetCurrentVolume() {
    if (!m_bOpen || !m_bEnabled) return -1;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> v(m_dwChannels ? m_dwChannels : 1);
    MMRESULT r = ControlDetails(m_hMixer, m_dwVolumeControlID, DWORD(v.size()), sizeof(MIXERCONTROLDETAILS_UNSIGNED),
                                v.data(), false);
    if (r != MMSYSERR_NOERROR) {
        MediaTrace(2, "<CVolumeOut::GetCurrentVolume>,Could not get volume. mmResult=%d\n", int(r));
        return -1;
    }
    return int(v[0].dwValue);
}

void CVolumeOut::SetCurrentVolume(int value) {
    if (!m_bOpen || !m_bEnabled) return;
    if (value < int(m_dwMinimum) || value > int(m_dwMaximum)) return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> v(m_dwChannels ? m_dwChannels : 1, MIXERCONTROLDETAILS_UNSIGNED{DWORD(value)});
    MMRESULT r = ControlDetails(m_hMixer, m_dwVolumeControlID, DWORD(v.size()), sizeof(MIXERCONTROLDETAILS_UNSIGNED),
                                v.data(), true);
    if (r != MMSYSERR_NOERROR)
        MediaTrace(2, "<CVolumeOut::SetCurrentVolume> Could not set volume(%d) mmResult=%d\n", value, int(r));
}

int CVolumeOut::SetMute(BOOL bMute) {
    if (!m_bOpen || m_lMuteControlID < 0) return 0;
    MIXERCONTROLDETAILS_BOOLEAN b{bMute ? 1 : 0};
    MMRESULT r = ControlDetails(m_hMixer, DWORD(m_lMuteControlID), 1, sizeof(b), &b, true);
    if (r != MMSYSERR_NOERROR) {
        MediaTrace(2, "<CVolumeOut::SetMute>,Set Mute failed,mmResult = %d\n", int(r));
        return 0;
    }
    return 1;
}

BOOL CVolumeOut::GetMute() {
    if (!m_bOpen || m_lMuteControlID < 0) return 0;
    MIXERCONTROLDETAILS_BOOLEAN b{};
    MMRESULT r = ControlDetails(m_hMixer, DWORD(m_lMuteControlID), 1, sizeof(b), &b, false);
    if (r != MMSYSERR_NOERROR) {
        MediaTrace(2, "<CVolumeOut::GetMute>,Get Mute failed,mmResult = %d\n", int(r));
        return 0;
    }
    return b.fValue ? TRUE : FALSE;
}

LRESULT CALLBACK CVolumeOut::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return ForwardControlChange<CVolumeOut>(hwnd, msg, wp, lp);
}

void CVolumeOut::OnControlChange(DWORD dwControlID) {
    if (dwControlID == m_dwVolumeControlID) {
        int v = GetCurrentVolume();
        if (v != -1 && m_pVolumeCb) m_pVolumeCb(v, m_pVolumeUser);
    } else if (m_lMuteControlID >= 0 && dwControlID == DWORD(m_lMuteControlID)) {
        if (m_pMuteCb) m_pMuteCb(GetMute(), m_pMuteUser);
    }
}
