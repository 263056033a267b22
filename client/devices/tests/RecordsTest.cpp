// The device settings records on the wire, the parameter record's name lists
// and the bit-rate presets.
#include "DeviceRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteLayout.h"

namespace {

struct Rec : veltest::ByteLayout<Rec> {
  explicit Rec(size_t n) : ByteLayout(n) {}
};

ST_DEVICE_SETTING Sample() {
  ST_DEVICE_SETTING s;
  s.AudioCap = 1;
  s.AudioDevice = 2;
  s.EncoderType = 3;
  s.EncoderTypeID = 6;
  s.AutoVolume = 1;
  s.VAD = 1;
  s.ArtiHighLost = 0;
  s.AEC = 1;
  s.ANS = 1;
  s.AGC = 0;
  s.LocalPlayback = 1;
  s.ModeTCP = 0;
  s.VideoDeviceCount = 2;
  s.PreferredDevice = 0;
  s.VedioCap = 1;
  ST_VIDEO_DEVICE_SETTING& v = s.Video[1];
  v.VideoInput = 255;
  v.VideoSize = 3;
  v.VideoCodec = 2;
  v.VideoEncodeMode = 1;
  v.FrameSpeed = 25;
  v.KeyFrame = 30;
  v.LevelRate = 12;
  v.BitRate0 = 0x1234;
  v.Quality0 = 85;
  v.BitRate1 = 0xABCD;
  v.Quality1 = 100;
  v.MaxBitrate = 0x0102;
  v.ComPort = -1;
  v.CameraMode = 6;
  v.NetStatus = 3;
  return s;
}

TEST(DeviceRecords, SettingBytesAtTheirOffsets) {
  // Written from the offsets: camera 1 starts at 15 + 18.
  Rec want(87);
  want.u8(0, 1).u8(1, 2).u8(2, 3).u8(3, 6).u8(4, 1).u8(5, 1).u8(7, 1).u8(8, 1).u8(10, 1).u8(12, 2).u8(14, 1);
  const size_t c = 15 + 18;
  want.u8(c + 0, 0xFF).u8(c + 1, 3).u8(c + 2, 2).u8(c + 3, 1).u8(c + 4, 25).u8(c + 5, 30).u8(c + 6, 12);
  want.u16(c + 7, 0x1234).u8(c + 9, 85).u16(c + 10, 0xABCD).u8(c + 12, 100).u16(c + 13, 0x0102);
  want.u8(c + 15, 0xFF).u8(c + 16, 6).u8(c + 17, 3);
  BYTE got[87];
  memset(got, 0xEE, sizeof got);
  WriteDeviceSetting(Sample(), got);
  EXPECT_EQ(want.b, std::vector<uint8_t>(got, got + 87));

  ST_DEVICE_SETTING back;
  ReadDeviceSetting(want.b.data(), &back);
  EXPECT_TRUE(SameDeviceSetting(back, Sample()));
  EXPECT_EQ(-1, back.Video[1].ComPort);
  EXPECT_EQ(0x0102, back.Video[1].MaxBitrate);
}

TEST(DeviceRecords, ReceivedFieldRanges) {
  struct Case {
    const char* field;
    void (*spoil)(ST_DEVICE_SETTING&);
  };
  const Case cases[] = {
      {"VedioCap", [](ST_DEVICE_SETTING& s) { s.VedioCap = 4; }},
      {"FrameSpeed", [](ST_DEVICE_SETTING& s) { s.Video[1].FrameSpeed = 0; }},
      {"FrameSpeed", [](ST_DEVICE_SETTING& s) { s.Video[0].FrameSpeed = 51; }},
      {"KeyFrame", [](ST_DEVICE_SETTING& s) { s.Video[0].KeyFrame = 0; }},
      {"LevelRate", [](ST_DEVICE_SETTING& s) { s.Video[0].LevelRate = 13; }},
      {"VideoCodec", [](ST_DEVICE_SETTING& s) { s.Video[0].VideoCodec = 4; }},
      {"NetStatus", [](ST_DEVICE_SETTING& s) { s.Video[1].NetStatus = 4; }},
      {"MaxBitrate", [](ST_DEVICE_SETTING& s) { s.Video[0].MaxBitrate = 14; }},
      {"MaxBitrate", [](ST_DEVICE_SETTING& s) { s.Video[0].MaxBitrate = 20; }},
      {"ComPort", [](ST_DEVICE_SETTING& s) { s.Video[0].ComPort = 5; }},
      {"ComPort", [](ST_DEVICE_SETTING& s) { s.Video[0].ComPort = -2; }},
      {"CameraMode", [](ST_DEVICE_SETTING& s) { s.Video[0].CameraMode = 8; }},
  };
  for (const Case& c : cases) {
    ST_DEVICE_SETTING s = Sample();
    s.Video[1].MaxBitrate = 13;
    s.Video[0] = s.Video[1];
    c.spoil(s);
    std::string field;
    EXPECT_FALSE(DeviceSettingInRange(s, &field)) << c.field;
    EXPECT_EQ(c.field, field);
  }
  ST_DEVICE_SETTING ok = Sample();
  ok.Video[1].MaxBitrate = 13;
  ok.Video[0] = ok.Video[1];
  ok.Video[3].FrameSpeed = 0;  // past VideoDeviceCount: not looked at
  EXPECT_TRUE(DeviceSettingInRange(ok, nullptr));
  ok.VideoDeviceCount = 255;  // clamped to four: camera 3 is looked at now
  EXPECT_FALSE(DeviceSettingInRange(ok, nullptr));
  EXPECT_EQ(4, UsableCameraCount(255));
  EXPECT_EQ(2, UsableCameraCount(6, 2));
}

TEST(DeviceRecords, ParamNameListsFillAndReadInsideTheirArea) {
  std::vector<BYTE> rec(DEVICE_PARAM_SIZE, 0);
  // Thirty 20-character names in the 400-byte camera area: the 19th goes at
  // 378 (378 + 20 + 2 = 400 fits), the 20th at 399 does not.
  NameListWriter w(rec.data(), kParamVideoDevices);
  int added = 0;
  for (int i = 0; i < 30; i++) {
    char name[32];
    snprintf(name, sizeof name, "Camera %013d", i);
    added += w.Append(name) ? 1 : 0;
  }
  EXPECT_EQ(19, added);
  EXPECT_EQ(0, rec[87 + 399]);  // the final empty name
  EXPECT_EQ(0, rec[487]);       // the next area untouched
  std::vector<std::string> names = ReadNameList(rec.data(), kParamVideoDevices, 100, 260);
  ASSERT_EQ(19u, names.size());
  EXPECT_EQ("Camera 0000000000018", names.back());

  // A hostile area without terminators stops at its end; names are cut.
  std::vector<BYTE> bad(DEVICE_PARAM_SIZE, 'A');
  names = ReadNameList(bad.data(), kParamAudioCodecs, 100, 32);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(31u, names[0].size());
  names = ReadNameList(bad.data(), ParamCameraSizes(3), 7, 36);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(35u, names[0].size());
}

TEST(BitratePresets, EdgeCases) {
  struct Case {
    int level, codec;
    int q1, q0, r1, r0;
  } const cases[] = {
      {5, 0, 85, 75, 0, 0},     {5, 3, 0, 0, 300, 100},   {0, 2, 30, 25, 0, 0},   {12, 3, 0, 0, 2048, 200},
      {10, 3, 0, 0, 1024, 150}, {13, 0, 85, 75, 300, 100}, {99, 2, 85, 75, 300, 100},
  };
  for (const Case& c : cases) {
    ST_VIDEO_DEVICE_SETTING v;
    LoadBitrateParamInto(c.level, c.codec, &v);
    EXPECT_EQ(c.q1, v.Quality1) << c.level << "/" << c.codec;
    EXPECT_EQ(c.q0, v.Quality0) << c.level << "/" << c.codec;
    EXPECT_EQ(c.r1, v.BitRate1) << c.level << "/" << c.codec;
    EXPECT_EQ(c.r0, v.BitRate0) << c.level << "/" << c.codec;
  }
  ST_VIDEO_DEVICE_SETTING keep;
  keep.Quality1 = 7;
  LoadBitrateParamInto(5, 4, &keep);  // no key for encoder 4: the record keeps its values
  EXPECT_EQ(7, keep.Quality1);

  char out[64];
  GetBitrateParam("BitrateParam_3", "EncodeName", "x", out, sizeof out, nullptr);
  EXPECT_STREQ("128kbps", out);
  GetBitrateParam("BitrateParam_0", "H264CBR", "x", out, sizeof out, nullptr);
  EXPECT_STREQ("0,0,20,20", out);
  GetBitrateParam("BitrateParam_0", "H264", "x", out, sizeof out, nullptr);
  EXPECT_STREQ("x", out);
  GetBitrateParam("BitrateParam_0", "MPEG4", "x", out, sizeof out, nullptr);
  EXPECT_STREQ("x", out);
  GetBitrateParam("BitrateParam_44", "EncodeName", "dflt", out, sizeof out, nullptr);
  EXPECT_STREQ("dflt", out);

  EXPECT_EQ(0, MaxBitrateKbps(0));
  EXPECT_EQ(384, MaxBitrateKbps(6));
  EXPECT_EQ(4096, MaxBitrateKbps(13));
  EXPECT_EQ(0, MaxBitrateKbps(14));
  EXPECT_EQ(0, MaxBitrateKbps(20));
  EXPECT_EQ("384kbps", PresetName(5));
}

}  // namespace
