// The character record of a bitmap defined by a content-file image tag: the
// counted buffer of the tag's bytes with the tag's start and length, and,
// when the file carries shared JPEG tables, the decoder that holds them.
#pragma once

#include <cstdint>
#include <memory>

namespace player {

class JpegDecoder;
class TagBuffer;

struct BitmapTagRecord {
    static constexpr int32_t kBitmapCharacter = 1;

    TagBuffer* holder = nullptr;
    int32_t start = 0;
    int32_t length = 0;
    int32_t kind = kBitmapCharacter;
    // The content file's shared-tables decoder, or null; when the file
    // shares it, the owner keeps it for as long as a store needs it.
    JpegDecoder* jpegTables = nullptr;
    std::shared_ptr<JpegDecoder> jpegTablesOwner;
};

} // namespace player
