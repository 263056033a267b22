// The mixer API over the stand-in's software lines: one mixer per wave
// device. A capture device's mixer has the recording destination with a
// multiplexer and one microphone source line with a volume; a playback
// device's mixer has the speakers destination with a volume and a mute.
// The values act on the device's samples (wave.cpp). A mixer opened with a
// window callback gets MM_MIXM_CONTROL_CHANGE posted for every change of a
// control of its device, whoever made it.
#include <algorithm>
#include <cstring>

#include "media_internal.h"
#include "winuser.h"

using namespace velmora::media;

namespace {

constexpr DWORD kDestLine = 0xFFFF0000;
constexpr DWORD kSrcLine = 0x00001000;
constexpr DWORD kCtlVolume = kMixerCtlVolume;
constexpr DWORD kCtlMux = kMixerCtlMux;
constexpr DWORD kCtlMute = kMixerCtlMute;

struct Mixer {
  bool capture;
  int index;
  HWND hwnd = nullptr;
};

std::mutex& OpenMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<Mixer*>& OpenMixers() {  // OpenMu held
  static std::vector<Mixer*>* v = new std::vector<Mixer*>;
  return *v;
}

Mixer* M(HMIXEROBJ h) { return reinterpret_cast<Mixer*>(h); }

void Copy(CHAR* dst, size_t cap, const char* s) {
  size_t n = std::min(strlen(s), cap - 1);
  memcpy(dst, s, n);
  dst[n] = 0;
}

int MixerCount() { return DeviceCount(true) + DeviceCount(false); }

// Fills a line; returns false for an unknown line.
bool FillLine(Mixer* m, DWORD lineId, MIXERLINEA* l) {
  std::lock_guard<std::mutex> g(Reg().m);
  Line* ln = FindLine(m->capture, m->index);
  if (!ln) return false;
  DWORD cb = l->cbStruct;
  memset(l, 0, sizeof(*l));
  l->cbStruct = cb;
  l->cChannels = 1;
  l->fdwLine = MIXERLINE_LINEF_ACTIVE;
  if (lineId == kDestLine) {
    l->dwLineID = kDestLine;
    if (m->capture) {
      l->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
      l->cConnections = 1;
      l->cControls = 1;
      Copy(l->szShortName, sizeof(l->szShortName), "Recording");
      Copy(l->szName, sizeof(l->szName), "Recording Control");
    } else {
      l->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
      l->cControls = ln->cfg.hasMute ? 2 : 1;
      Copy(l->szShortName, sizeof(l->szShortName), "Volume");
      Copy(l->szName, sizeof(l->szName), "Volume Control");
    }
    return true;
  }
  if (m->capture && lineId == kSrcLine) {
    l->dwLineID = kSrcLine;
    l->fdwLine |= MIXERLINE_LINEF_SOURCE;
    l->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    l->cControls = 1;
    Copy(l->szShortName, sizeof(l->szShortName), "Microphone");
    Copy(l->szName, sizeof(l->szName), "Microphone");
    return true;
  }
  return false;
}

// The controls of a line, in order.
std::vector<DWORD> ControlsOf(Mixer* m, DWORD lineId, const Line& ln) {
  if (m->capture) {
    if (lineId == kDestLine) return {kCtlMux};
    if (lineId == kSrcLine) return {kCtlVolume};
    return {};
  }
  if (lineId != kDestLine) return {};
  if (ln.cfg.hasMute) return {kCtlVolume, kCtlMute};
  return {kCtlVolume};
}

DWORD LineOfControl(Mixer* m, DWORD ctl) {
  if (m->capture) return ctl == kCtlMux ? kDestLine : ctl == kCtlVolume ? kSrcLine : 0;
  return ctl == kCtlVolume || ctl == kCtlMute ? kDestLine : 0;
}

void FillControl(DWORD ctl, const Line& ln, MIXERCONTROLA* c) {
  memset(c, 0, sizeof(*c));
  c->cbStruct = sizeof(*c);
  c->dwControlID = ctl;
  switch (ctl) {
    case kCtlVolume:
      c->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
      c->fdwControl = ln.cfg.volumeDisabled ? MIXERCONTROL_CONTROLF_DISABLED : 0;
      c->Bounds.dwMinimum = ln.cfg.minimum;
      c->Bounds.dwMaximum = ln.cfg.maximum;
      c->Metrics.cSteps = ln.cfg.steps;
      Copy(c->szShortName, sizeof(c->szShortName), "Volume");
      break;
    case kCtlMute:
      c->dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
      c->Bounds.dwMaximum = 1;
      Copy(c->szShortName, sizeof(c->szShortName), "Mute");
      break;
    case kCtlMux:
      c->dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
      c->fdwControl = MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM;
      c->cMultipleItems = 1;
      c->Bounds.dwMaximum = 1;
      Copy(c->szShortName, sizeof(c->szShortName), "Mux");
      break;
  }
  Copy(c->szName, sizeof(c->szName), c->szShortName);
}

}  // namespace

UINT WINAPI mixerGetNumDevs() { return UINT(MixerCount()); }

MMRESULT WINAPI mixerGetDevCapsA(UINT_PTR id, LPMIXERCAPSA caps, UINT cb) {
  if (!caps || cb < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  {
    // An open mixer's handle names its device, as an id does.
    std::lock_guard<std::mutex> g(OpenMu());
    for (Mixer* m : OpenMixers())
      if (reinterpret_cast<UINT_PTR>(m) == id) id = UINT_PTR(m->capture ? m->index : DeviceCount(true) + m->index);
  }
  if (id >= UINT_PTR(MixerCount())) return MMSYSERR_BADDEVICEID;
  memset(caps, 0, sizeof(*caps));
  int nIn = DeviceCount(true);
  bool cap = int(id) < nIn;
  std::string name = DeviceName(cap, cap ? int(id) : int(id) - nIn);
  Copy(caps->szPname, sizeof(caps->szPname), name.c_str());
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerOpen(LPHMIXER ph, UINT id, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
  if (!ph) return MMSYSERR_INVALPARAM;
  DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_WINDOW) return MMSYSERR_NOTSUPPORTED;
  Mixer m{};
  DWORD obj = flags & 0x70000000;
  if (flags & MIXER_OBJECTF_HANDLE) return MMSYSERR_NOTSUPPORTED;
  if (obj == MIXER_OBJECTF_WAVEIN) {
    if (int(id) < 0 || int(id) >= DeviceCount(true)) return MMSYSERR_BADDEVICEID;
    m = {true, int(id)};
  } else if (obj == MIXER_OBJECTF_WAVEOUT) {
    if (int(id) < 0 || int(id) >= DeviceCount(false)) return MMSYSERR_BADDEVICEID;
    m = {false, int(id)};
  } else if (obj == MIXER_OBJECTF_MIXER) {
    int nIn = DeviceCount(true);
    if (int(id) < 0 || int(id) >= MixerCount()) return MMSYSERR_BADDEVICEID;
    m = int(id) < nIn ? Mixer{true, int(id)} : Mixer{false, int(id) - nIn};
  } else {
    return MMSYSERR_INVALFLAG;
  }
  if (type == CALLBACK_WINDOW) m.hwnd = reinterpret_cast<HWND>(cb);
  Mixer* mx = new Mixer(m);
  {
    std::lock_guard<std::mutex> g(OpenMu());
    OpenMixers().push_back(mx);
  }
  *ph = reinterpret_cast<HMIXER>(mx);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerClose(HMIXER h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  Mixer* mx = reinterpret_cast<Mixer*>(h);
  {
    std::lock_guard<std::mutex> g(OpenMu());
    auto& v = OpenMixers();
    v.erase(std::remove(v.begin(), v.end(), mx), v.end());
  }
  delete mx;
  return MMSYSERR_NOERROR;
}

void velmora::media::NotifyControlChange(bool capture, int index, DWORD controlId) {
  std::vector<std::pair<HWND, HMIXER>> targets;
  {
    std::lock_guard<std::mutex> g(OpenMu());
    for (Mixer* m : OpenMixers())
      if (m->hwnd && m->capture == capture && m->index == index) targets.emplace_back(m->hwnd, reinterpret_cast<HMIXER>(m));
  }
  for (const auto& t : targets)
    PostMessageA(t.first, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(t.second), LPARAM(controlId));
}

MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ h, LPMIXERLINEA l, DWORD flags) {
  Mixer* m = M(h);
  if (!m) return MMSYSERR_INVALHANDLE;
  if (!l || l->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  DWORD line = 0;
  switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
      if (l->dwDestination != 0) return MMSYSERR_INVALPARAM;
      line = kDestLine;
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      if (l->dwDestination != 0 || l->dwSource != 0 || !m->capture) return MMSYSERR_INVALPARAM;
      line = kSrcLine;
      break;
    case MIXER_GETLINEINFOF_LINEID:
      line = l->dwLineID;
      break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      if (l->dwComponentType == (m->capture ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN : MIXERLINE_COMPONENTTYPE_DST_SPEAKERS))
        line = kDestLine;
      else if (m->capture && l->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)
        line = kSrcLine;
      else
        return MIXERR_INVALLINE;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  return FillLine(m, line, l) ? MMSYSERR_NOERROR : MIXERR_INVALLINE;
}

MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ h, LPMIXERLINECONTROLSA lc, DWORD flags) {
  Mixer* m = M(h);
  if (!m) return MMSYSERR_INVALHANDLE;
  if (!lc || !lc->pamxctrl || lc->cbmxctrl < sizeof(MIXERCONTROLA)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(Reg().m);
  Line* ln = FindLine(m->capture, m->index);
  if (!ln) return MMSYSERR_NODRIVER;
  switch (flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL: {
      std::vector<DWORD> cs = ControlsOf(m, lc->dwLineID, *ln);
      if (cs.empty() && lc->dwLineID != kDestLine && lc->dwLineID != kSrcLine) return MIXERR_INVALLINE;
      if (lc->cControls < cs.size()) return MMSYSERR_INVALPARAM;
      for (size_t i = 0; i < cs.size(); i++) {
        auto* c = reinterpret_cast<MIXERCONTROLA*>(reinterpret_cast<BYTE*>(lc->pamxctrl) + i * lc->cbmxctrl);
        FillControl(cs[i], *ln, c);
      }
      lc->cControls = DWORD(cs.size());
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      for (DWORD c : ControlsOf(m, lc->dwLineID, *ln)) {
        MIXERCONTROLA tmp;
        FillControl(c, *ln, &tmp);
        if (tmp.dwControlType == lc->dwControlType) {
          *lc->pamxctrl = tmp;
          lc->dwControlID = c;
          return MMSYSERR_NOERROR;
        }
      }
      return MIXERR_INVALCONTROL;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      DWORD line = LineOfControl(m, lc->dwControlID);
      if (!line || (lc->dwControlID == kCtlMute && !ln->cfg.hasMute)) return MIXERR_INVALCONTROL;
      FillControl(lc->dwControlID, *ln, lc->pamxctrl);
      lc->dwLineID = line;
      return MMSYSERR_NOERROR;
    }
  }
  return MMSYSERR_INVALFLAG;
}

MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ h, LPMIXERCONTROLDETAILS cd, DWORD flags) {
  Mixer* m = M(h);
  if (!m) return MMSYSERR_INVALHANDLE;
  if (!cd || !cd->paDetails || cd->cChannels == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(Reg().m);
  Line* ln = FindLine(m->capture, m->index);
  if (!ln) return MMSYSERR_NODRIVER;
  DWORD ctl = cd->dwControlID;
  if (!LineOfControl(m, ctl) || (ctl == kCtlMute && !ln->cfg.hasMute)) return MIXERR_INVALCONTROL;
  DWORD query = flags & MIXER_GETCONTROLDETAILSF_QUERYMASK;
  if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
    if (ctl != kCtlMux || cd->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA) || cd->cMultipleItems < 1)
      return MMSYSERR_INVALPARAM;
    auto* t = static_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(cd->paDetails);
    memset(t, 0, sizeof(*t));
    t->dwParam1 = kSrcLine;
    t->dwParam2 = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    Copy(t->szName, sizeof(t->szName), ln->cfg.muxMatches ? "Microphone" : "Stereo Mix");
    return MMSYSERR_NOERROR;
  }
  if (query != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (ctl == kCtlVolume) {
    if (cd->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED)) return MMSYSERR_INVALPARAM;
    auto* v = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(cd->paDetails);
    for (DWORD c = 0; c < cd->cChannels; c++) v[c].dwValue = ln->volume;
  } else {
    if (cd->cbDetails < sizeof(MIXERCONTROLDETAILS_BOOLEAN)) return MMSYSERR_INVALPARAM;
    auto* b = static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(cd->paDetails);
    DWORD n = ctl == kCtlMux ? cd->cChannels * std::max<DWORD>(cd->cMultipleItems, 1) : cd->cChannels;
    for (DWORD i = 0; i < n; i++) b[i].fValue = ctl == kCtlMux ? 1 : ln->mute;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ h, LPMIXERCONTROLDETAILS cd, DWORD flags) {
  Mixer* m = M(h);
  if (!m) return MMSYSERR_INVALHANDLE;
  if (!cd || !cd->paDetails || cd->cChannels == 0) return MMSYSERR_INVALPARAM;
  if ((flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  std::unique_lock<std::mutex> g(Reg().m);
  Line* ln = FindLine(m->capture, m->index);
  if (!ln) return MMSYSERR_NODRIVER;
  switch (cd->dwControlID) {
    case kCtlVolume: {
      if (cd->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED)) return MMSYSERR_INVALPARAM;
      if (ln->cfg.volumeDisabled) return MMSYSERR_NOTENABLED;
      DWORD v = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(cd->paDetails)[0].dwValue;
      if (v < ln->cfg.minimum || v > ln->cfg.maximum) return MIXERR_INVALVALUE;
      bool changed = ln->volume != v;
      ln->volume = v;
      if (changed) {
        g.unlock();
        NotifyControlChange(m->capture, m->index, kCtlVolume);
      }
      return MMSYSERR_NOERROR;
    }
    case kCtlMute:
      if (m->capture || !ln->cfg.hasMute) return MIXERR_INVALCONTROL;
      if (cd->cbDetails < sizeof(MIXERCONTROLDETAILS_BOOLEAN)) return MMSYSERR_INVALPARAM;
    {
      BOOL mute = static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(cd->paDetails)[0].fValue ? TRUE : FALSE;
      bool changed = ln->mute != mute;
      ln->mute = mute;
      if (changed) {
        g.unlock();
        NotifyControlChange(m->capture, m->index, kCtlMute);
      }
      return MMSYSERR_NOERROR;
    }
    case kCtlMux:
      return m->capture ? MMSYSERR_NOERROR : MIXERR_INVALCONTROL;
  }
  return MIXERR_INVALCONTROL;
}
