// Bodies of the document-list and web-share fuzz targets, shared with the
// regression test: a list reply into a document tree (and the addresses its
// web documents would open), and a relayed web-share transmission into a
// web frame. Nothing may read past the input (the sanitizers watch); a
// breach of the tree's or the frame's bounds stops the run.
#pragma once

#include <cstddef>
#include <cstdint>

void DocListFuzz(const uint8_t* data, size_t size);
void WebShareFuzz(const uint8_t* data, size_t size);
