// Ids of the audio engine's parameters (GetParam/SetParam), shared by the
// engine, its device control, the audio stream and their callers. Ids up to
// 11 are the device control's (the engine keeps 8 to 11 itself as well),
// those from 101 the engine's.
#pragma once

enum AudioParamId : int {
    AUDIO_PARAM_ANS_LEVEL = 1,        // noise suppression, 0 off or 1..4
    AUDIO_PARAM_ECHO_CANCEL = 2,      // 0 or 1
    AUDIO_PARAM_AGC_LEVEL = 3,        // gain control, 0 off or 1..3
    AUDIO_PARAM_AUTO_MIC_LEVEL = 4,   // 0 or 1
    AUDIO_PARAM_SPEAKER_VOLUME = 5,   // percent
    AUDIO_PARAM_MIC_VOLUME = 6,       // percent
    AUDIO_PARAM_SPEAKER_MUTE = 7,     // 0 or 1
    AUDIO_PARAM_MUTE = 8,             // capture mute, 0 or 1
    AUDIO_PARAM_MONITOR = 9,          // hear the own capture in the mix
    AUDIO_PARAM_SEND = 10,            // hand coded frames to the sender
    AUDIO_PARAM_RECORD_LOCAL = 11,    // mix the own capture into the recording
    AUDIO_PARAM_CAPTURE_LEVEL = 101,  // read only
    AUDIO_PARAM_PLAY_LEVEL = 102,     // read only
    AUDIO_PARAM_SILENCE_SUPPRESSION = 103,
    AUDIO_PARAM_FEC_TYPE = 104,
    AUDIO_PARAM_FEC_TYPE_COUNT = 105,  // read only
    AUDIO_PARAM_ADAPTIVE_FEC = 106,
    AUDIO_PARAM_CODEC = 107,           // codec id of the sent frames
};
