// The mixer API over the virtual devices' lines.
#include <gtest/gtest.h>

#include "mmsystem.h"
#include "platform_test.h"

namespace {

struct MixerFixture : ::testing::Test {
  void SetUp() override { PlatformTest_MediaUseVirtualDevices(1, 1); }
  static DWORD VolumeControl(HMIXER m, DWORD componentType, MIXERCONTROLA* c) {
    MIXERLINEA line{};
    line.cbStruct = sizeof(line);
    line.dwComponentType = componentType;
    EXPECT_EQ(mixerGetLineInfo(HMIXEROBJ(m), &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof(lc);
    lc.dwLineID = line.dwLineID;
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof(*c);
    lc.pamxctrl = c;
    EXPECT_EQ(mixerGetLineControls(HMIXEROBJ(m), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
    return c->dwControlID;
  }
  static MMRESULT SetVolume(HMIXER m, DWORD id, DWORD v) {
    MIXERCONTROLDETAILS_UNSIGNED u{v};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof(d);
    d.dwControlID = id;
    d.cChannels = 1;
    d.cbDetails = sizeof(u);
    d.paDetails = &u;
    return mixerSetControlDetails(HMIXEROBJ(m), &d, MIXER_SETCONTROLDETAILSF_VALUE);
  }
};

TEST_F(MixerFixture, PlaybackVolumeAndMuteActOnTheLine) {
  EXPECT_EQ(mixerGetNumDevs(), 2u);
  HMIXER m = nullptr;
  ASSERT_EQ(mixerOpen(&m, 0, 0, 0, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NOERROR);
  // The open handle names its mixer (the playback one, after the capture one).
  MIXERCAPSA byHandle{}, byId{};
  ASSERT_EQ(mixerGetDevCaps(UINT_PTR(m), &byHandle, sizeof byHandle), MMSYSERR_NOERROR);
  ASSERT_EQ(mixerGetDevCaps(1, &byId, sizeof byId), MMSYSERR_NOERROR);
  EXPECT_STREQ(byHandle.szPname, byId.szPname);
  MIXERCONTROLA c;
  DWORD id = VolumeControl(m, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &c);
  EXPECT_EQ(c.Bounds.dwMaximum, 65535u);
  EXPECT_EQ(SetVolume(m, id, 1000), MMSYSERR_NOERROR);
  EXPECT_EQ(PlatformTest_MediaGetLineVolume(false, 0), 1000u);
  EXPECT_NE(SetVolume(m, id, 70000), MMSYSERR_NOERROR);
  EXPECT_EQ(PlatformTest_MediaGetLineVolume(false, 0), 1000u);
  mixerClose(m);

  PlatformTestMixerLine line;
  line.hasMute = FALSE;
  line.volumeDisabled = TRUE;
  PlatformTest_MediaSetMixerLine(false, 0, line);
  ASSERT_EQ(mixerOpen(&m, 0, 0, 0, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NOERROR);
  id = VolumeControl(m, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &c);
  EXPECT_TRUE(c.fdwControl & MIXERCONTROL_CONTROLF_DISABLED);
  EXPECT_NE(SetVolume(m, id, 10), MMSYSERR_NOERROR);
  MIXERLINEA dst{};
  dst.cbStruct = sizeof(dst);
  dst.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(m), &dst, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
  MIXERCONTROLA mc;
  MIXERLINECONTROLSA lc{};
  lc.cbStruct = sizeof(lc);
  lc.dwLineID = dst.dwLineID;
  lc.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
  lc.cControls = 1;
  lc.cbmxctrl = sizeof(mc);
  lc.pamxctrl = &mc;
  EXPECT_NE(mixerGetLineControls(HMIXEROBJ(m), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
  mixerClose(m);
}

TEST_F(MixerFixture, RecordingDestinationHasMuxNamingTheMicrophone) {
  HMIXER m = nullptr;
  ASSERT_EQ(mixerOpen(&m, 0, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
  MIXERLINEA dst{};
  dst.cbStruct = sizeof(dst);
  dst.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(m), &dst, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
  ASSERT_EQ(dst.cConnections, 1u);
  MIXERLINEA src{};
  src.cbStruct = sizeof(src);
  src.dwSource = 0;
  ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(m), &src, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_STREQ(src.szShortName, "Microphone");
  MIXERCONTROLA ctl[4];
  MIXERLINECONTROLSA lc{};
  lc.cbStruct = sizeof(lc);
  lc.dwLineID = dst.dwLineID;
  lc.cControls = dst.cControls;
  lc.cbmxctrl = sizeof(MIXERCONTROLA);
  lc.pamxctrl = ctl;
  ASSERT_EQ(mixerGetLineControls(HMIXEROBJ(m), &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
  ASSERT_EQ(ctl[0].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_MUX));
  MIXERCONTROLDETAILS_LISTTEXTA text[1];
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof(d);
  d.dwControlID = ctl[0].dwControlID;
  d.cChannels = 1;
  d.cMultipleItems = ctl[0].cMultipleItems;
  d.cbDetails = sizeof(text[0]);
  d.paDetails = text;
  ASSERT_EQ(mixerGetControlDetails(HMIXEROBJ(m), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_NOERROR);
  EXPECT_STREQ(text[0].szName, "Microphone");
  MIXERCONTROLA vol;
  DWORD id = VolumeControl(m, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, &vol);
  EXPECT_EQ(SetVolume(m, id, 30000), MMSYSERR_NOERROR);
  EXPECT_EQ(PlatformTest_MediaGetLineVolume(true, 0), 30000u);
  mixerClose(m);
  EXPECT_EQ(mixerOpen(&m, 1, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_BADDEVICEID);
}

}  // namespace
