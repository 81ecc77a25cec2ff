// The JPEG library's source over the data of a content-file tag: blocks
// from the tag's reader, an end-of-image marker once the tag is exhausted,
// and at the end of a decode the unconsumed bytes given back to the reader,
// which then steps over application segments that follow the image.
#pragma once

#include <cstdint>

#include "player/render/soft/codecs/JpegLibrary.h"

namespace player {

class TagReader;

struct JpegTagSource {
    // The unit of a tag still arriving.
    static constexpr int32_t kBlock = 512;
    // Where the reader holds the whole tag, refills are this large: the
    // library's Huffman decoder takes its fast path only while several
    // kilobytes are buffered.
    static constexpr int32_t kLargestRefill = 32768;

    jpeg_source_mgr pub;
    TagReader* reader;
    // kBlock up to kLargestRefill.
    int32_t largestRefill;
    JOCTET buffer[kLargestRefill];

    // Points the library's decompressor at this source (all fields reset
    // but the reader and the refill size).
    void install(j_decompress_ptr cinfo);

    static boolean fillInputBuffer(j_decompress_ptr cinfo);
    static void skipInputData(j_decompress_ptr cinfo, long count);
    static void termSource(j_decompress_ptr cinfo);
};

} // namespace player
