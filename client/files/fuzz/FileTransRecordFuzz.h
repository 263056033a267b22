// The body of the file-record fuzz target, shared with its replay in the
// suite: one record of type 270 or 271 from a participant, handed to the
// file-transfer window's four handlers the way the dispatcher picks them,
// and its names through the offered-name checks; the name as accepted is
// reserved in a receive folder of the process's own and must land there
// (abort otherwise).
//   data[0]: bit 0 the type (270 / 271), bits 1-3 the sender (4..32, some unknown)
//   data[1..]: the payload
#pragma once

#include <cstddef>
#include <cstdint>

void FileTransRecordFuzz(const uint8_t* data, size_t size);
