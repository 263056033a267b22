// CAudioMixer: the receive mixer of the audio engine.
//
// Keeps one AudioSource per remote media id plus a local-audio source of
// its own. ReadMix() is called by the playback thread for every output
// frame: it reads the same number of bytes from every source, in the order
// they were added, and adds them with saturation to -32767..32767.
// Payloads arrive through InsertPacket() on the network thread and go to
// the source named by the record's source id.
//
// Sources can only be added once the output format is set
// (SetOutputRate). Lock order: mixer lock, then a source's lock.
//
//   CAudioMixer mixer;
//   mixer.SetOutputRate(16000);
//   mixer.AddSource(id);
//   mixer.InsertPacket(&payload);   // network thread
//   mixer.ReadMix(buf, 640);        // playback thread, every 20 ms
#pragma once

#include <windef.h>
#include <winbase.h>

#include <utility>
#include <vector>

#include "AudioFrame.h"
#include "AudioSource.h"
#include "critsec.h"
#include "LevelMeter.h"

class CAudioMixer {
public:
    CAudioMixer();
    virtual ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // 0 when the output format is not set or the id already exists.
    virtual BOOL AddSource(WORD id);
    virtual BOOL RemoveSource(WORD id);
    virtual BOOL HasSource(WORD id);
    // Fills dst with len bytes of the mix; returns len (0 when no mix buffer
    // can be had).
    virtual UINT ReadMix(BYTE* dst, UINT len);
    // 1 when a source with the record's source id exists (its own result
    // is not passed on).
    virtual BOOL InsertPacket(AUDIO_FRAME* frame);
    // A setting kept for the engine; nothing reads it.
    virtual void SetMixParam(int value);
    virtual int GetSourceVolume(WORD id);
    virtual BOOL SetSourceVolume(WORD id, int volume);
    virtual int GetSourceLevel(WORD id);
    virtual BOOL GetSourceReport(WORD id, AUDIO_LOSS_STATS* report);
    // Level of the mixed output; the first call switches the meter on and
    // returns 0.
    virtual int GetLevel();
    // 8000, 16000 or 22050 Hz mono 16-bit; another rate keeps the format.
    virtual BOOL SetOutputRate(int rate);

    int GetSourceCount();
    int InsertLocal(AUDIO_FRAME* frame);
    // TRUE when the local source filled len bytes.
    BOOL ReadLocal(BYTE* buf, UINT len);

private:
    AudioSource* Find(WORD id);

    BOOL m_bMeterOn = FALSE;
    CLevelMeter m_Meter;
    int m_nMixParam = 0;
    short* m_pMixBuf = nullptr;
    UINT m_nMixSize = 0;  // bytes
    BOOL m_bFormatSet = FALSE;
    AUDIO_OUTPUT_FORMAT m_Format;
    std::vector<std::pair<WORD, AudioSource*>> m_Sources;
    AudioSource* m_pLocal = nullptr;
    CCritSection m_cs;
};
