// The memory of a content file's buffer: address space reserved at the
// declared length whose pages the system commits only as bytes are written,
// so that the buffer never moves while it fills and a small file that
// declares gigabytes costs no more than it delivers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class TagReader;

namespace FileBuffer {

// A zero-filled reservation of at least `bytes`, or null.
uint8_t* reserve(size_t bytes);
void release(const uint8_t* data, size_t bytes);
// Attaches the reservation to the reader as its owned buffer of `length`
// readable bytes; the buffer's last release unmaps it.
void attach(TagReader& reader, uint8_t* data, size_t bytes, int32_t length);

} // namespace FileBuffer
} // namespace player
