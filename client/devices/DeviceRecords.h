// The device settings records and the bit-rate presets.
// - ST_DEVICE_SETTING (87 bytes on the wire) with four ST_VIDEO_DEVICE_SETTING
//   (18 bytes each): the page's current and working settings and the payload
//   of relayed types 261 and (first part) 260. In memory they are plain
//   structs; on the wire they are written and read byte by byte at their
//   offsets, little-endian (16-bit fields lie at odd offsets).
// - ST_DEVICE_PARAM (2,849 bytes, type 260): the settings and the name lists
//   behind every index in them, built and read only through the helpers here.
// - The preset text: 13 blocks of ini-like lines read by GetBitrateParam.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

struct ST_VIDEO_DEVICE_SETTING {
  BYTE VideoInput = 0;
  BYTE VideoSize = 0;
  BYTE VideoCodec = 0;
  BYTE VideoEncodeMode = 0;
  BYTE FrameSpeed = 0;
  BYTE KeyFrame = 0;
  BYTE LevelRate = 0;
  WORD BitRate0 = 0;
  BYTE Quality0 = 0;
  WORD BitRate1 = 0;
  BYTE Quality1 = 0;
  WORD MaxBitrate = 0;
  signed char ComPort = 0;
  signed char CameraMode = 0;
  BYTE NetStatus = 0;
};

struct ST_DEVICE_SETTING {
  BYTE AudioCap = 0;
  BYTE AudioDevice = 0;
  BYTE EncoderType = 0;
  BYTE EncoderTypeID = 0;
  BYTE AutoVolume = 0;
  BYTE VAD = 0;
  BYTE ArtiHighLost = 0;
  BYTE AEC = 0;
  BYTE ANS = 0;
  BYTE AGC = 0;
  BYTE LocalPlayback = 0;
  BYTE ModeTCP = 0;
  BYTE VideoDeviceCount = 0;
  BYTE PreferredDevice = 0;
  BYTE VedioCap = 0;
  ST_VIDEO_DEVICE_SETTING Video[4];
};

enum {
  DEVICE_SETTING_SIZE = 87,
  VIDEO_DEVICE_SETTING_SIZE = 18,
  DEVICE_PARAM_SIZE = 2849,
  MAX_CAMERAS = 4,
  MAX_CAMERA_INPUTS = 6,
  MAX_CAMERA_SIZES = 7,
  INPUT_NAME_SIZE = 260,
  SIZE_NAME_SIZE = 36,
  PRESET_LEVELS = 13,
  MAX_BITRATE_ENTRIES = 20,
};

// Areas of ST_DEVICE_PARAM: offset and size of each name list.
struct DeviceParamArea {
  int offset, size;
};
extern const DeviceParamArea kParamVideoDevices;    // 87, 400
extern const DeviceParamArea kParamVideoEncoders;   // 487, 100
DeviceParamArea ParamCameraInputs(int camera);      // 587 + 250 n, 250
DeviceParamArea ParamCameraSizes(int camera);       // 1587 + 128 n, 128
extern const DeviceParamArea kParamAudioCapture;    // 2099, 250
extern const DeviceParamArea kParamAudioPlayback;   // 2349, 250
extern const DeviceParamArea kParamAudioCodecs;     // 2599, 250

void WriteVideoDeviceSetting(const ST_VIDEO_DEVICE_SETTING& v, BYTE* out);  // 18 bytes
void ReadVideoDeviceSetting(const BYTE* in, ST_VIDEO_DEVICE_SETTING* v);
void WriteDeviceSetting(const ST_DEVICE_SETTING& s, BYTE* out);  // 87 bytes
void ReadDeviceSetting(const BYTE* in, ST_DEVICE_SETTING* s);
// TRUE when both records give the same 87 bytes.
BOOL SameDeviceSetting(const ST_DEVICE_SETTING& a, const ST_DEVICE_SETTING& b);

// The number of camera records in use: min(count, 4, limit).
int UsableCameraCount(int count, int limit = MAX_CAMERAS);

// TRUE when every field of a received record lies in its range (cameras
// below the usable count only); else FALSE with the first field out of range.
BOOL DeviceSettingInRange(const ST_DEVICE_SETTING& s, std::string* field);

// Name lists of ST_DEVICE_PARAM. Append: an entry of L characters goes at P
// only while P + L + 2 <= size; the first that does not fit ends the list
// (FALSE then). Read: the names of one area, never past its end, each cut to
// maxLen - 1 characters, at most maxNames.
class NameListWriter {
 public:
  NameListWriter(BYTE* record, DeviceParamArea area) : m_p(record + area.offset), m_size(area.size) {}
  BOOL Append(const char* name);

 private:
  BYTE* m_p;
  int m_size;
  int m_pos = 0;
  BOOL m_full = FALSE;
};
std::vector<std::string> ReadNameList(const BYTE* record, DeviceParamArea area, int maxNames, int maxLen);

// ---- bit-rate presets

// The ini reader over the built-in preset text; size and file name unused.
int GetBitrateParam(const char* section, const char* key, const char* defaultValue, char* out, int size,
                    const char* fileName);
// Fills Quality1, Quality0, BitRate1, BitRate0 of a camera record from the
// preset of level for encoder codec (0..3; any other keeps the record).
void LoadBitrateParamInto(int level, int codec, ST_VIDEO_DEVICE_SETTING* camera);
// The EncodeName of a level ("20kbps".."4096kbps"), empty past the table.
std::string PresetName(int level);
// Entry n of the maximum bit-rate table: 0 for 0 and past the list, else the
// leading number of preset n-1's name, kbit/s.
WORD MaxBitrateKbps(int entry);
