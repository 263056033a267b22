// Reads a record file back through the record reader: every record in file
// order with its stream, flags and payload, played to its end.
#pragma once

#include "play/tapeplay.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct ReadRecord {
  WORD id;
  DWORD flags;
  std::vector<BYTE> data;
  DWORD time;
};

struct ReadBack {
  bool opened = false;
  DWORD duration = 0;
  std::vector<ReadRecord> records;
  std::vector<REC_STREAM_TYPE> streams;
};

namespace readback_detail {
struct State {
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  std::vector<ReadRecord> records;
};
inline int Callback(DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD time) {
  auto* s = reinterpret_cast<State*>(user);
  std::lock_guard<std::mutex> g(s->mu);
  if (id == 0 && len == 0) {
    s->ended = true;
    s->cv.notify_all();
  } else {
    s->records.push_back({id, flags, std::vector<BYTE>(data, data + len), time});
  }
  return 0;
}
}  // namespace readback_detail

// Plays the file from its start to its end (within timeoutMs).
inline ReadBack ReadRecordFile(const std::string& path, int timeoutMs = 60000) {
  ReadBack out;
  readback_detail::State state;
  HRECREADER h = OrvRecRdr_Open(path.c_str(), &readback_detail::Callback, reinterpret_cast<DWORD_PTR>(&state));
  if (!h) return out;
  out.opened = true;
  OrvRecRdr_GetDuration(h, &out.duration);
  for (WORD id = 1; id < 16; ++id) {
    REC_STREAM_TYPE t = {};
    if (OrvRecRdr_GetStream(h, id, &t)) out.streams.push_back(t);
  }
  OrvRecRdr_Play(h);
  {
    std::unique_lock<std::mutex> lk(state.mu);
    state.cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return state.ended; });
  }
  OrvRecRdr_Close(h);
  out.records = std::move(state.records);
  return out;
}
