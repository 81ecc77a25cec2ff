// Builds a QVF content file in memory: the 8-byte header, the frame
// rectangle, rate and count, and the tags in the order they are added;
// optionally compressed (zlib for "CQV", LZMA1 for "ZQV"). Sprites collect
// their own tags between beginSprite and endSprite. The same calls always
// give the same bytes.
//
// Failure fixtures: raw tags, a forced long header or a wrong declared tag
// length, a declared file length of any value, any signature bytes, and the
// output cut at any byte.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/qvfbuild/TagWriter.h"

namespace qvfbuild {

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Compression { None, Zlib, Lzma };

struct TagOptions {
    // Write the 6-byte header even for a short body.
    bool longHeader = false;
    // The length written in the header instead of the body's.
    std::optional<uint32_t> declaredLength;
};

class QvfBuilder {
public:
    QvfBuilder();

    // Three signature bytes; the compression follows the first, compared
    // without regard to case ('U', 'C' or 'Z'). Anything else is refused.
    void setSignature(const std::string& sig);
    void setVersion(uint8_t v) { version_ = v; }
    uint8_t version() const { return version_; }
    void setFrameRect(const Rect& r) { frameRect_ = r; }
    // Frames a second in 8.8 fixed point.
    void setFrameRate(uint16_t rate88) { frameRate_ = rate88; }
    // Unless set, the count of show-frame tags at the top level.
    void setFrameCount(uint16_t n) { frameCount_ = n; }
    // The file length written in the header instead of the real one.
    void setDeclaredFileLength(uint32_t n) { declaredFileLength_ = n; }
    // Keeps only the first n bytes of the output.
    void setTruncate(size_t n) { truncate_ = n; }
    // No end tag is appended to the file's tags.
    void setNoEnd(bool v) { noEnd_ = v; }

    // Adds a tag to the current timeline (the file's, or the open sprite's).
    void addTag(uint16_t code, const std::vector<uint8_t>& body, const TagOptions& opt = {});
    void addTag(uint16_t code, TagWriter& body, const TagOptions& opt = {}) {
        addTag(code, body.data(), opt);
    }

    // Opens a sprite (tag 39) whose tags follow until endSprite. Its frame
    // count is its show frames unless given; an end tag is appended unless
    // the sprite's last tag is one.
    void beginSprite(uint16_t id, std::optional<uint16_t> frameCount = {}, const TagOptions& opt = {});
    void endSprite();

    // The file; appends an end tag first unless the last tag is one or
    // setNoEnd was given.
    std::vector<uint8_t> build() const;
    // The uncompressed form (signature 'U' kept in its case) of the same file.
    std::vector<uint8_t> buildUncompressed() const;

    static std::vector<uint8_t> encodeTag(uint16_t code, const std::vector<uint8_t>& body,
                                          const TagOptions& opt);
    static std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& in);
    // The raw LZMA1 stream with an end marker and its 5 property bytes.
    static std::vector<uint8_t> lzmaCompress(const std::vector<uint8_t>& in, uint8_t props[5]);

private:
    struct Timeline {
        std::vector<uint8_t> tags;
        int showFrames = 0;
        uint16_t lastCode = 0xFFFF;
        uint16_t id = 0;
        std::optional<uint16_t> frameCount;
        TagOptions opt;
    };
    std::vector<uint8_t> body() const;

    std::string signature_ = "UQV";
    uint8_t version_ = 10;
    Rect frameRect_{0, 11000, 0, 8000};
    uint16_t frameRate_ = 24 << 8;
    std::optional<uint16_t> frameCount_;
    std::optional<uint32_t> declaredFileLength_;
    std::optional<size_t> truncate_;
    bool noEnd_ = false;
    std::vector<Timeline> stack_;
};

} // namespace qvfbuild
