#include "DeviceRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const DeviceParamArea kParamVideoDevices = {87, 400};
const DeviceParamArea kParamVideoEncoders = {487, 100};
const DeviceParamArea kParamAudioCapture = {2099, 250};
const DeviceParamArea kParamAudioPlayback = {2349, 250};
const DeviceParamArea kParamAudioCodecs = {2599, 250};

DeviceParamArea ParamCameraInputs(int camera) { return {587 + 250 * camera, 250}; }
DeviceParamArea ParamCameraSizes(int camera) { return {1587 + 128 * camera, 128}; }

namespace {

void PutWord(BYTE* p, WORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}
WORD GetWord(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

}  // namespace

void WriteVideoDeviceSetting(const ST_VIDEO_DEVICE_SETTING& v, BYTE* p) {
  p[0] = v.VideoInput;
  p[1] = v.VideoSize;
  p[2] = v.VideoCodec;
  p[3] = v.VideoEncodeMode;
  p[4] = v.FrameSpeed;
  p[5] = v.KeyFrame;
  p[6] = v.LevelRate;
  PutWord(p + 7, v.BitRate0);
  p[9] = v.Quality0;
  PutWord(p + 10, v.BitRate1);
  p[12] = v.Quality1;
  PutWord(p + 13, v.MaxBitrate);
  p[15] = BYTE(v.ComPort);
  p[16] = BYTE(v.CameraMode);
  p[17] = v.NetStatus;
}

void ReadVideoDeviceSetting(const BYTE* p, ST_VIDEO_DEVICE_SETTING* v) {
  v->VideoInput = p[0];
  v->VideoSize = p[1];
  v->VideoCodec = p[2];
  v->VideoEncodeMode = p[3];
  v->FrameSpeed = p[4];
  v->KeyFrame = p[5];
  v->LevelRate = p[6];
  v->BitRate0 = GetWord(p + 7);
  v->Quality0 = p[9];
  v->BitRate1 = GetWord(p + 10);
  v->Quality1 = p[12];
  v->MaxBitrate = GetWord(p + 13);
  v->ComPort = static_cast<signed char>(p[15]);
  v->CameraMode = static_cast<signed char>(p[16]);
  v->NetStatus = p[17];
}

void WriteDeviceSetting(const ST_DEVICE_SETTING& s, BYTE* p) {
  const BYTE head[15] = {s.AudioCap,      s.AudioDevice, s.EncoderType,      s.EncoderTypeID,   s.AutoVolume,
                         s.VAD,           s.ArtiHighLost, s.AEC,             s.ANS,             s.AGC,
                         s.LocalPlayback, s.ModeTCP,     s.VideoDeviceCount, s.PreferredDevice, s.VedioCap};
  memcpy(p, head, sizeof head);
  for (int i = 0; i < MAX_CAMERAS; i++) WriteVideoDeviceSetting(s.Video[i], p + 15 + VIDEO_DEVICE_SETTING_SIZE * i);
}

void ReadDeviceSetting(const BYTE* p, ST_DEVICE_SETTING* s) {
  BYTE* head[15] = {&s->AudioCap,      &s->AudioDevice, &s->EncoderType,      &s->EncoderTypeID,   &s->AutoVolume,
                    &s->VAD,           &s->ArtiHighLost, &s->AEC,             &s->ANS,             &s->AGC,
                    &s->LocalPlayback, &s->ModeTCP,     &s->VideoDeviceCount, &s->PreferredDevice, &s->VedioCap};
  for (int i = 0; i < 15; i++) *head[i] = p[i];
  for (int i = 0; i < MAX_CAMERAS; i++) ReadVideoDeviceSetting(p + 15 + VIDEO_DEVICE_SETTING_SIZE * i, &s->Video[i]);
}

BOOL SameDeviceSetting(const ST_DEVICE_SETTING& a, const ST_DEVICE_SETTING& b) {
  BYTE x[DEVICE_SETTING_SIZE], y[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(a, x);
  WriteDeviceSetting(b, y);
  return memcmp(x, y, sizeof x) == 0;
}

int UsableCameraCount(int count, int limit) { return std::max(0, std::min({count, int(MAX_CAMERAS), limit})); }

BOOL DeviceSettingInRange(const ST_DEVICE_SETTING& s, std::string* field) {
  auto bad = [&](const char* name) {
    if (field) *field = name;
    return FALSE;
  };
  if (s.VedioCap > 3) return bad("VedioCap");
  for (int i = 0; i < UsableCameraCount(s.VideoDeviceCount); i++) {
    const ST_VIDEO_DEVICE_SETTING& v = s.Video[i];
    if (v.FrameSpeed < 1 || v.FrameSpeed > 50) return bad("FrameSpeed");
    if (v.KeyFrame < 1) return bad("KeyFrame");
    if (v.LevelRate >= PRESET_LEVELS) return bad("LevelRate");
    if (v.VideoCodec > 3) return bad("VideoCodec");
    if (v.NetStatus > 3) return bad("NetStatus");
    if (v.MaxBitrate > PRESET_LEVELS) return bad("MaxBitrate");
    if (v.ComPort < -1 || v.ComPort > 4) return bad("ComPort");
    if (v.CameraMode < -1 || v.CameraMode > 7) return bad("CameraMode");
  }
  return TRUE;
}

BOOL NameListWriter::Append(const char* name) {
  if (m_full || !name) return FALSE;
  const int len = int(strlen(name));
  if (m_pos + len + 2 > m_size) {
    m_full = TRUE;
    return FALSE;
  }
  memcpy(m_p + m_pos, name, len);
  m_p[m_pos + len] = 0;
  m_pos += len + 1;
  return TRUE;
}

std::vector<std::string> ReadNameList(const BYTE* record, DeviceParamArea area, int maxNames, int maxLen) {
  std::vector<std::string> names;
  const char* p = reinterpret_cast<const char*>(record + area.offset);
  int pos = 0;
  while (pos < area.size && int(names.size()) < maxNames) {
    const void* end = memchr(p + pos, 0, area.size - pos);
    const int len = end ? int(static_cast<const char*>(end) - (p + pos)) : area.size - pos;
    if (len == 0) break;  // the empty name ends the list
    names.emplace_back(p + pos, std::min(len, std::max(0, maxLen - 1)));
    pos += len + 1;
  }
  return names;
}

// ---- bit-rate presets

namespace {

struct Preset {
  const char* name;
  const char* lines[4];  // MPEG4VBR, MPEG4CBR, H264VBR, H264CBR
};
// Levels 0 to 4 keep the extra comma most of their lines end with.
const Preset kPresets[PRESET_LEVELS] = {
    {"20kbps", {"50,40,0,0,", "50,40,0,0,", "30,25,0,0,", "0,0,20,20,"}},
    {"32kbps", {"60,45,0,0,", "60,45,0,0,", "40,27,0,0,", "0,0,32,30,"}},
    {"64kbps", {"75,50,0,0,", "75,50,0,0,", "50,30,0,0,", "0,0,56,40,"}},
    {"128kbps", {"78,60,0,0,", "78,60,0,0,", "60,40,0,0,", "0,0,100,80,"}},
    {"256kbps", {"82,70,0,0,", "82,70,0,0,", "78,50,0,0,", "0,0,200,90"}},
    {"384kbps", {"85,75,0,0", "85,75,0,0", "81,60,0,0", "0,0,300,100"}},
    {"512kbps", {"88,80,0,0", "88,80,0,0", "88,65,0,0", "0,0,400,120"}},
    {"768kbps", {"91,80,0,0", "91,80,0,0", "91,70,0,0", "0,0,512,120"}},
    {"1024kbps", {"95,80,0,0", "95,80,0,0", "95,75,0,0", "0,0,768,150"}},
    {"1536kbps", {"97,82,0,0", "97,82,0,0", "97,80,0,0", "0,0,1536,150"}},
    {"2048kbps", {"98,85,0,0", "98,85,0,0", "98,80,0,0", "0,0,1024,150"}},
    {"3072kbps", {"99,85,0,0", "99,85,0,0", "99,85,0,0", "0,0,3072,180"}},
    {"4096kbps", {"100,85,0,0", "100,85,0,0", "100,85,0,0", "0,0,2048,200"}},
};
const char* const kEncoderKeys[4] = {"MPEG4VBR", "MPEG4CBR", "H264VBR", "H264CBR"};
enum { BLOCK_SIZE = 256 };

// The preset text: block n holds "[BitrateParam_n]" and five tab-led lines,
// each zero-terminated; the rest of the block is zero.
const std::vector<char>& PresetText() {
  static const std::vector<char> text = [] {
    std::vector<char> t(size_t(PRESET_LEVELS) * BLOCK_SIZE, 0);
    for (int n = 0; n < PRESET_LEVELS; n++) {
      char* p = t.data() + n * BLOCK_SIZE;
      auto line = [&](const std::string& s) {
        memcpy(p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
      };
      line("[BitrateParam_" + std::to_string(n) + "]");
      line(std::string(n == 3 ? "\t " : "\t") + "EncodeName=" + kPresets[n].name);
      for (int k = 0; k < 4; k++) line(std::string("\t") + kEncoderKeys[k] + "=" + kPresets[n].lines[k]);
    }
    return t;
  }();
  return text;
}

void CopyOut(const char* value, char* out, int size) {
  if (!out || size <= 0) return;
  const int n = std::min<int>(int(strlen(value)), size - 1);
  memcpy(out, value, n);
  out[n] = 0;
}

}  // namespace

int GetBitrateParam(const char* section, const char* key, const char* defaultValue, char* out, int size,
                    const char*) {
  // The size is not part of the lookup; the copy still stays inside it.
  const std::vector<char>& text = PresetText();
  const std::string head = std::string("[") + (section ? section : "") + "]";
  for (int n = 0; n < PRESET_LEVELS; n++) {
    const char* block = text.data() + n * BLOCK_SIZE;
    if (head != block) continue;
    const char* p = block + strlen(block) + 1;
    const char* end = block + BLOCK_SIZE;
    while (p < end && *p) {
      const char* q = p;
      while (*q == '\t') q++;
      while (*q == ' ') q++;
      const char* eq = strchr(q, '=');
      if (eq && key && size_t(eq - q) == strlen(key) && strncmp(q, key, eq - q) == 0) {
        std::string value = eq + 1;
        if (!value.empty() && value.back() == ',') value.pop_back();
        CopyOut(value.c_str(), out, size);
        return 1;
      }
      p += strlen(p) + 1;
    }
    break;
  }
  CopyOut(defaultValue ? defaultValue : "", out, size);
  return 1;
}

void LoadBitrateParamInto(int level, int codec, ST_VIDEO_DEVICE_SETTING* camera) {
  if (!camera || codec < 0 || codec > 3) return;
  char section[32], value[64] = {};
  snprintf(section, sizeof section, "BitrateParam_%d", level);
  GetBitrateParam(section, kEncoderKeys[codec], "85,75,300,100", value, sizeof value, nullptr);
  std::vector<std::string> pieces;
  std::string cur;
  for (const char* c = value; *c; c++) {
    if (*c == ',') {
      pieces.push_back(cur);
      cur.clear();
    } else {
      cur += *c;
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  if (pieces.size() < 4) return;
  camera->Quality1 = BYTE(atoi(pieces[0].c_str()));
  camera->Quality0 = BYTE(atoi(pieces[1].c_str()));
  camera->BitRate1 = WORD(atoi(pieces[2].c_str()));
  camera->BitRate0 = WORD(atoi(pieces[3].c_str()));
}

std::string PresetName(int level) {
  if (level < 0 || level >= PRESET_LEVELS) return "";
  char section[32], value[64] = {};
  snprintf(section, sizeof section, "BitrateParam_%d", level);
  GetBitrateParam(section, "EncodeName", "", value, sizeof value, nullptr);
  return value;
}

WORD MaxBitrateKbps(int entry) {
  if (entry <= 0 || entry > PRESET_LEVELS) return 0;
  return WORD(atoi(PresetName(entry - 1).c_str()));  // a name without a leading number gives 0
}
