#include "LevelMeter.h"

#include <winbase.h>

namespace {

uint64_t SumMono8(const BYTE* d, UINT n)
{
    uint64_t s = 0;
    for (UINT i = 0; i < n; ++i) s += d[i] & 0x7F;
    return s;
}

uint64_t SumMono16(const BYTE* d, UINT n)
{
    const short* p = reinterpret_cast<const short*>(d);
    uint64_t s = 0;
    for (UINT i = 0; i < n; ++i) s += UINT(p[i] < 0 ? -int(p[i]) : int(p[i]));
    return s;
}

uint64_t SumStereo8(const BYTE* d, UINT n)
{
    uint64_t s = 0;
    for (UINT i = 0; i < n; ++i) s += (d[2 * i] & 0x7F) + (d[2 * i + 1] & 0x7F);
    return s;
}

uint64_t SumStereo16(const BYTE* d, UINT n)
{
    const short* p = reinterpret_cast<const short*>(d);
    uint64_t s = 0;
    for (UINT i = 0; i < 2 * n; ++i) s += UINT(p[i] < 0 ? -int(p[i]) : int(p[i]));
    return s;
}

} // namespace

MagnitudeSumFunc GetMagnitudeSumFunc(int channels, int bits)
{
    if (channels == 1 && bits == 8) return SumMono8;
    if (channels == 1 && bits == 16) return SumMono16;
    if (channels == 2 && bits == 8) return SumStereo8;
    if (channels == 2 && bits == 16) return SumStereo16;
    return nullptr;
}

void CLevelMeter::Start()
{
    m_dwLastTick = GetTickCount();
    m_pSum = GetMagnitudeSumFunc(1, 16);
}

void CLevelMeter::Update(const BYTE* pcm, UINT length)
{
    DWORD now = GetTickCount();
    if (now - m_dwLastTick >= 100) {
        uint64_t level = m_nCount ? (m_nSum / m_nCount) * 100 / 24575 : 0;
        m_nLevel.store(level > 100 ? 100 : int(level), std::memory_order_relaxed);
        m_nSum = 0;
        m_nCount = 0;
        m_dwLastTick = now;
    }
    if (!pcm || !m_pSum) return;
    UINT samples = length / 2;
    m_nCount += samples;
    m_nSum += m_pSum(pcm, samples);
}
