// JPEG XR images of texture containers and image files decoded by forked
// children of this process (the library is fed bytes from content: a crash
// or a stall only refuses the image). The children write straight into a
// shared mapping; an image stored in tile columns is split over idle
// threads of the background pool, one child per column, when the header
// says it is worth it, and is otherwise decoded whole by the one child that
// read its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace player {

class BackgroundThreadManager;

// Where and how one image is decoded.
struct JxrDecodeRequest {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int format = 0;                  // the NIMBRA_JXR_ kind the image must have
    int maxWidth = 0, maxHeight = 0; // the image may be smaller, not larger
    // At least stride x maxHeight bytes, rows stride bytes apart: with
    // outShared a MAP_SHARED mapping the children write into, else this
    // process's own memory, into which the image is copied from the child
    // that decoded it.
    uint8_t* out = nullptr;
    ptrdiff_t stride = 0;
    bool outShared = true;
    // A 24-bit image written as 32-bit BGRA pixels of alpha 255 (out then
    // holds 4 bytes a pixel).
    bool widenToBgra = false;
    // Tile columns go to idle threads of pool (none: decoded whole); at
    // most 15 at a time, or half the columns with halfTheColumns.
    BackgroundThreadManager* pool = nullptr;
    bool halfTheColumns = false;
};

struct JxrDecodeResult {
    bool decoded = false;
    int width = 0, height = 0;
    // Tile columns decoded by pool threads (0: the image was decoded whole).
    int columnsOnPool = 0;
};

JxrDecodeResult decodeJxrShared(const JxrDecodeRequest& request);

// A JPEG XR image of format (the NIMBRA_JXR_ kinds) of at most maxWidth x
// maxHeight decoded, its rows stride bytes apart, then given to place with
// its size (place's result is the decode's). False, and place is not
// called, for an image refused. columnsOnPool, when given, gains the tile
// columns decoded on pool threads.
bool decodeJxrApart(const uint8_t* data, size_t size, int format, int maxWidth, int maxHeight,
                    ptrdiff_t stride,
                    const std::function<bool(const uint8_t* rows, int width, int height)>& place,
                    BackgroundThreadManager* pool = nullptr, bool halfTheColumns = false,
                    int* columnsOnPool = nullptr);

} // namespace player
