#include "AudioMixer.h"

#include "AudioFormat.h"
#include "critsec.h"

#include <cstring>
#include <new>

namespace {

AUDIO_OUTPUT_FORMAT MonoFormat(DWORD rate)
{
    return AUDIO_OUTPUT_FORMAT{1, 1, rate, rate * 2, 2, 16};
}

} // namespace

CAudioMixer::CAudioMixer() : m_Format(MonoFormat(kAudioSampleRate))
{
    m_pLocal = new (std::nothrow) AudioSource(m_Format);
}

CAudioMixer::~CAudioMixer()
{
    for (auto& entry : m_Sources) delete entry.second;
    m_Sources.clear();
    delete m_pLocal;
    delete[] m_pMixBuf;
}

AudioSource* CAudioMixer::Find(WORD id)
{
    for (auto& entry : m_Sources)
        if (entry.first == id) return entry.second;
    return nullptr;
}

BOOL CAudioMixer::AddSource(WORD id)
{
    CCritScope lock(m_cs);
    if (!m_bFormatSet || Find(id)) return FALSE;
    AudioSource* source = new (std::nothrow) AudioSource(m_Format);
    if (!source) return FALSE;
    m_Sources.emplace_back(id, source);
    return TRUE;
}

BOOL CAudioMixer::RemoveSource(WORD id)
{
    AudioSource* source = nullptr;
    {
        CCritScope lock(m_cs);
        for (auto it = m_Sources.begin(); it != m_Sources.end(); ++it) {
            if (it->first == id) {
                source = it->second;
                m_Sources.erase(it);
                break;
            }
        }
    }
    if (!source) return FALSE;
    source->Stop();
    delete source;
    return TRUE;
}

BOOL CAudioMixer::HasSource(WORD id)
{
    CCritScope lock(m_cs);
    return Find(id) != nullptr;
}

int CAudioMixer::GetSourceCount()
{
    CCritScope lock(m_cs);
    return int(m_Sources.size());
}

UINT CAudioMixer::ReadMix(BYTE* dst, UINT len)
{
    if (!dst) return 0;
    CCritScope lock(m_cs);
    if (m_nMixSize < len) {
        delete[] m_pMixBuf;
        m_nMixSize = 0;
        m_pMixBuf = new (std::nothrow) short[(len + 1) / 2];
        if (!m_pMixBuf) return 0;
        m_nMixSize = len;
    }
    std::memset(dst, 0, len);
    const BYTE* mix = reinterpret_cast<const BYTE*>(m_pMixBuf);
    bool first = true;
    for (auto& entry : m_Sources) {
        if (entry.second->Read(m_pMixBuf, len) != len) continue;
        if (first) {
            std::memcpy(dst, mix, len);
            first = false;
            continue;
        }
        for (UINT i = 0; i + 1 < len; i += 2) {
            short a, b;
            std::memcpy(&a, dst + i, 2);
            std::memcpy(&b, mix + i, 2);
            short s = SaturateAdd16(a, b);
            std::memcpy(dst + i, &s, 2);
        }
    }
    if (m_bMeterOn) m_Meter.Update(dst, len);
    return len;
}

BOOL CAudioMixer::InsertPacket(AUDIO_FRAME* frame)
{
    if (!frame) return FALSE;
    if (frame->dwSourceId > 0xFFFF) return FALSE;
    CCritScope lock(m_cs);
    AudioSource* source = Find(WORD(frame->dwSourceId));
    if (!source) return FALSE;
    source->InsertPacket(frame);
    return TRUE;
}

void CAudioMixer::SetMixParam(int value)
{
    CCritScope lock(m_cs);
    m_nMixParam = value;
}

int CAudioMixer::GetSourceVolume(WORD id)
{
    CCritScope lock(m_cs);
    AudioSource* source = Find(id);
    return source ? source->GetVolume() : 0;
}

BOOL CAudioMixer::SetSourceVolume(WORD id, int volume)
{
    CCritScope lock(m_cs);
    AudioSource* source = Find(id);
    if (!source) return FALSE;
    source->SetVolume(volume);
    return TRUE;
}

int CAudioMixer::GetSourceLevel(WORD id)
{
    CCritScope lock(m_cs);
    AudioSource* source = Find(id);
    return source ? source->GetLevel() : 0;
}

BOOL CAudioMixer::GetSourceReport(WORD id, AUDIO_LOSS_STATS* report)
{
    CCritScope lock(m_cs);
    AudioSource* source = Find(id);
    return source ? source->GetReport(report) : FALSE;
}

int CAudioMixer::GetLevel()
{
    CCritScope lock(m_cs);
    if (!m_bMeterOn) {
        m_bMeterOn = TRUE;
        m_Meter.Start();
        return 0;
    }
    return m_Meter.GetLevel();
}

BOOL CAudioMixer::SetOutputRate(int rate)
{
    CCritScope lock(m_cs);
    if (rate == 8000 || rate == 16000 || rate == 22050) m_Format = MonoFormat(DWORD(rate));
    m_bFormatSet = TRUE;
    if (m_pLocal) m_pLocal->SetFormat(m_Format);
    return TRUE;
}

int CAudioMixer::InsertLocal(AUDIO_FRAME* frame)
{
    return m_pLocal ? m_pLocal->InsertPacket(frame) : 0;
}

BOOL CAudioMixer::ReadLocal(BYTE* buf, UINT len)
{
    if (!m_pLocal || !buf) return FALSE;
    return m_pLocal->Read(reinterpret_cast<short*>(buf), len) == len;
}
