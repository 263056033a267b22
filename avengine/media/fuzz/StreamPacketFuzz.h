// Fuzzes the readers of received bytes: control messages in both
// directions, the stream packet check and dispatcher, and the video FEC
// reader with reassembly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FecDecoder.h"
#include "MediaInterfaces.h"
#include "MediaProtocol.h"
#include "StreamControl.h"
#include "StreamPacket.h"

namespace spfuzz {
struct NullSink : IStreamControlSink {
  int SendControlData(BYTE*, int) override { return 1; }
  void NotifyTransportMode(BOOL) override {}
  void OnRecvVideoPacket(BYTE* p, int n) override { Touch(p, n); }
  void OnRecvAudioPacket(BYTE* p, int n) override { Touch(p, n); }
  void OnRecvAudioReport(BYTE* p, int n) override { Touch(p, n); }
  void SendAudioReports() override {}
  static void Touch(const BYTE* p, int n) {
    volatile BYTE x = 0;
    for (int i = 0; i < n; ++i) x = BYTE(x ^ p[i]);
  }
};
}  // namespace spfuzz

inline void FuzzStreamPacketOne(const uint8_t* data, size_t size) {
  // Exact-size copies so any over-read hits the sanitizer.
  std::vector<BYTE> buf(data, data + size);
  MdMessage m;
  if (MdParseServerMessage(buf.data(), int(size), &m) == MdParse::Ok && m.pData) spfuzz::NullSink::Touch(m.pData, m.nDataLen);
  MdParseClientMessage(buf.data(), int(size), &m);

  static spfuzz::NullSink sink;
  static CStreamControl* sc = [] {
    auto* s = new CStreamControl;
    s->SetSink(&sink);
    return s;
  }();
  sc->DispatchPacket(buf.empty() ? nullptr : buf.data(), int(size));

  // The same bytes as a stream of FEC video packets: split at 0xFF-prefixed lengths.
  static CFecDecoder* dec = new CFecDecoder;
  size_t pos = 0;
  while (pos + 2 <= size) {
    size_t len = (size_t(data[pos]) << 8 | data[pos + 1]) % 1100;
    pos += 2;
    if (len > size - pos) len = size - pos;
    std::vector<BYTE> pkt(data + pos, data + pos + len);
    dec->OnRecvFecData(pkt.empty() ? nullptr : pkt.data(), int(len));
    int flen = 0, ts = 0;
    while (BYTE* f = dec->ReadFrame(&flen, &ts)) spfuzz::NullSink::Touch(f, flen);
    pos += len;
  }
}
