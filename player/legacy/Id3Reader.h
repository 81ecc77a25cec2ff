// The reader of the ID3 tags MP3 sounds carry: the version 2 header at the
// start of the data and its text frames, yielded one by one as UTF-8. Every
// size comes from the file, so every read is bounded by the tag end and by
// the bytes given; a frame that does not fit ends the iteration.
#pragma once

#include <cstdint>
#include <string>

#include "bytes/ByteCursor.h"

namespace player {

class Id3Reader {
public:
    Id3Reader() = default;
    Id3Reader(const Id3Reader&) = delete;
    Id3Reader& operator=(const Id3Reader&) = delete;

    // The tag end (the header's size + 10) on success, 0 when the tag is
    // longer than the data, -1 when the data holds no valid header.
    int32_t parseHeader(const uint8_t* data, int32_t length);
    // The next text frame of the parsed tag: true with its four-letter id
    // and its value as UTF-8, false at the end.
    bool nextTextFrame(std::string& frameId, std::string& value);

    int32_t version() const { return version_; }
    int32_t end() const { return end_; }

    // Removes trailing tabs, line feeds, carriage returns and spaces.
    static void trimTrailingSpace(std::string& text);

private:
    uint32_t readInt(int32_t n, bool unsynchronised);
    uint32_t readSyncsafe(int32_t n);
    // Up to n positions of the tag, 0x00 after 0xFF dropped when
    // unsynchronised (in a version 3 tag, whose sizes count the bytes as
    // they were before, n bytes kept); the bytes kept are appended to out
    // when given.
    int32_t readBytes(int32_t n, std::string* out, bool unsynchronised);
    int32_t readByte(bool unsynchronised, bool* kept);
    // One NUL-ended string of encoding e from text[from, to); returns where
    // it stopped.
    size_t decodeText(std::string& out, const std::string& text, size_t from, size_t to, int32_t encoding);
    void appendUnit(std::string& out, uint32_t unit);

    // The parsed tag, up to its end (which lies inside the bytes given).
    bytes::ByteCursor tag_;
    int32_t end_ = -1;
    bool unsynchronised_ = false;
    int32_t version_ = 4;
    uint16_t pendingHigh_ = 0;
    uint8_t lastByte_ = 0;
};

} // namespace player
