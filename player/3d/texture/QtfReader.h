// The reader of QTF texture containers: a 2D texture or a cube map with its
// mip levels, each level carrying its picture for up to three GPU block
// families (DXT, PVRTC 4 bpp, ETC1) or as pixels. A decode builds one level
// buffer: a 52-byte level descriptor (the layout of a version 2 PVR
// header), then the data of every face and level, either the blocks of one
// family or 32-bit BGRA pixels.
//
// The container comes from content: every length is checked against the
// data, and the level buffer is sized from the header alone, after the
// header's checks, without the aborting allocation (readHeader lets a
// caller weigh the sizes before anything is allocated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bytes/ByteCursor.h"

namespace player {

class BackgroundThreadManager;

// What a decode produces.
enum class QtfEncoding : int32_t {
    Dxt = 0,    // DXT1 blocks, DXT5 for formats with alpha
    Pvrtc = 1,  // PVRTC 4 bpp blocks
    Etc1 = 2,   // ETC1 blocks, the alpha image's after the colour image's
    Pixels = 3, // BGRA pixels from the first family present (DXT, PVRTC, ETC1)
    PixelsFromDxt = 4,
    PixelsFromPvrtc = 5,
    PixelsFromEtc1 = 6,
};

// The level buffer's descriptor, thirteen 32-bit little-endian fields.
struct QtfLevelDescriptor {
    uint32_t headerSize, height, width, levelsMinusOne, flags, dataSize, bitCount;
    uint32_t redMask, greenMask, blueMask, alphaMask, tag, surfaceCount;
};

class QtfReader {
public:
    static constexpr size_t kDescriptorSize = 52;
    static constexpr uint32_t kMaxLevels = 13;

    // data (size bytes) must outlive the reader. apiLevel: the player's;
    // the long header form needs 30. blockAlphaAllowed: whether formats 4
    // and 5 may be read (the context's strict texture checks; bitmaps pass
    // true).
    QtfReader(int32_t apiLevel, const uint8_t* data, size_t size, bool blockAlphaAllowed);

    // The pool a coded DXT1 family's index plane is unpacked on while its
    // endpoint image decodes, and the tile columns of JPEG XR images are
    // decoded on (none: one after the other, images whole).
    void setBackgroundPool(BackgroundThreadManager* pool) { pool_ = pool; }
    // The tile columns the last decode had decoded on the pool.
    int32_t columnsDecodedOnPool() const { return columnsOnPool_; }

    // Parses and checks the header only; false for a container refused.
    bool readHeader();
    // Parses the whole container into a new level buffer for encoding;
    // false when anything in it is refused (a partial buffer may remain).
    bool decode(QtfEncoding encoding);

    // The data of one level of one face in the level buffer; null past the
    // levels or the faces, or before a decode.
    const uint8_t* levelData(uint32_t level, uint32_t face) const;
    // The bytes of one level in the level buffer for the last encoding.
    size_t levelSize(uint32_t level) const;
    const uint8_t* buffer() const { return buffer_.get(); }
    size_t bufferSize() const { return bufferSize_; }
    QtfLevelDescriptor descriptor() const;
    // Whether the level was missing from the container (the last face read
    // decides); its data stays zero.
    bool levelAbsent(uint32_t level) const { return level < 16 && absent_[level]; }

    uint8_t formatByte() const { return formatByte_; }
    uint32_t formatCode() const { return formatByte_ & 0x7F; }
    bool isCube() const { return (formatByte_ & 0x80) != 0; }
    uint32_t faceCount() const { return isCube() ? 6 : 1; }
    bool hasAlpha() const { return alpha_; }
    uint32_t version() const { return version_; }
    uint32_t declaredLength() const { return declaredLength_; }
    uint32_t width() const { return 1u << widthExponent_; }
    uint32_t height() const { return 1u << heightExponent_; }
    uint32_t levelCount() const { return levelCount_; }
    // Whether the format carries block families.
    bool isBlockFormat() const;

    // Container face k is side kCubeSides[k] of a cube texture.
    static constexpr uint32_t kCubeSides[6] = {1, 0, 3, 2, 5, 4};

private:
    enum Family : int32_t { kDxt = 0, kPvrtc = 1, kEtc1 = 2 };
    bool readLength(uint32_t& length);
    bool readLevel(uint32_t level, uint8_t* out);
    bool readPixelsLevel(uint32_t level, uint8_t* out);
    // A code 0 or 1 level's JPEG XR image decoded into out in the child.
    bool decodeBgraLevel(uint32_t level, uint32_t length, uint8_t* out);
    bool readBlockLevel(uint32_t level, uint8_t* out);
    // Reads (into, or steps over when into is null) the sections of one
    // family; present is false when all of them are empty.
    bool readFamily(uint32_t level, Family family, uint8_t* into, bool& present);
    // The coded sections of one family (LZMA planes and JPEG XR endpoint
    // images) into its blocks, which start zeroed.
    bool readCodedFamily(uint32_t level, Family family, uint8_t* into, bool& present);
    // One section: its bytes, the cursor moved past them.
    bool nextSection(const uint8_t*& at, uint32_t& length);
    size_t familyBytes(uint32_t level, Family family) const;
    bool decodeFamilyToPixels(uint32_t level, Family family, const uint8_t* blocks, uint8_t* out) const;
    void writeDescriptor();

    int32_t apiLevel_;
    // The container, read once a section at a time.
    bytes::ByteCursor in_;
    bool blockAlphaAllowed_;
    BackgroundThreadManager* pool_ = nullptr;
    int32_t columnsOnPool_ = 0;
    QtfEncoding encoding_ = QtfEncoding::Pixels;
    // The level buffer is a mapping of its own (huge pages where the
    // system gives them); a JPEG XR level is copied into it from the child
    // process that runs the library.
    struct Unmap {
        size_t size;
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Unmap> buffer_;
    size_t bufferSize_ = 0;
    std::unique_ptr<uint8_t[]> scratch_;
    uint32_t declaredLength_ = 0;
    uint32_t version_ = 0;
    uint8_t formatByte_ = 0;
    uint32_t widthExponent_ = 0, heightExponent_ = 0, levelCount_ = 0;
    bool alpha_ = false;
    bool absent_[16] = {};
};

} // namespace player
