#include "player/media/ScreenVideoCodec.h"

#include "bytes/ByteOrder.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"

namespace player {

namespace {

// The four size bytes: block width code and image width, block height code
// and image height.
struct PacketSizes {
    int32_t blockWidth, width, blockHeight, height;
};

PacketSizes readSizes(const uint8_t* p) {
    return {((p[0] >> 4) + 1) * 16, bytes::loadBe16(p) & 0x0FFF, ((p[2] >> 4) + 1) * 16,
            bytes::loadBe16(p + 2) & 0x0FFF};
}

} // namespace

ScreenVideoCodec::ScreenVideoCodec(VideoCodecHost* host, SObject* node, int32_t ownerValue)
    : VideoCodec(host, ownerValue) {
    (void)node;
}

int32_t ScreenVideoCodec::embeddedCodec(SObject* node) const {
    if (node && node->character && node->character->kind == kVideoChar &&
        node->character->videoCodec == kCodecId2)
        return kCodecId2;
    return kCodecId;
}

bool ScreenVideoCodec::decodeMessage(SObject* node, const uint8_t* data, int32_t length, bool decodeOnly) {
    // The frame byte, four size bytes and at least two of blocks.
    if (!data || length < 7 || data[0] < 16) return false;
    const int32_t codec = data[0] & 0x0F;
    if (codec != kCodecId && codec != kCodecId2) return false;
    return decodePacket(node, data + 1, length - 1, codec, (data[0] >> 4) == 1, decodeOnly);
}

bool ScreenVideoCodec::decodeFrame(SObject* node, const uint8_t* data, int32_t size) {
    if (!data || size < 6) return false;
    const int32_t codec = embeddedCodec(node);
    return decodePacket(node, data, size, codec, carriesEveryBlock(data, size, codec), false);
}

bool ScreenVideoCodec::isKeyFrame(SObject* node, const uint8_t* data, int32_t size) {
    if (!data || size < 6) return false;
    return carriesEveryBlock(data, size, embeddedCodec(node));
}

bool ScreenVideoCodec::carriesEveryBlock(const uint8_t* p, int32_t length, int32_t codec) {
    if (length < 4) return false;
    const PacketSizes s = readSizes(p);
    if (s.width == 0 || s.height == 0) return false;
    const int64_t cells = int64_t((s.width + s.blockWidth - 1) / s.blockWidth) *
                          ((s.height + s.blockHeight - 1) / s.blockHeight);
    int64_t at = 4;
    if (codec == kCodecId2) {
        if (at >= length) return false;
        const uint8_t flags = p[at++];
        if (flags & 1) {
            if (at + 2 > length) return false;
            const int32_t size = bytes::loadBe16(p + at);
            at += 2;
            if (size != 0 && at + size <= length) at += size;
        }
    }
    for (int64_t n = 0; n < cells; ++n) {
        if (at + 2 > length) return false;
        const int32_t size = bytes::loadBe16(p + at);
        at += 2;
        if (size == 0 || at + size > length) return false;
        // A block built on earlier contents belongs to an inter frame.
        if (codec == kCodecId2 && (p[at] & 0x07) != 0) return false;
        at += size;
    }
    return true;
}

bool ScreenVideoCodec::decodePacket(SObject* node, const uint8_t* sizes, int32_t length, int32_t codec,
                                    bool keyFrame, bool decodeOnly) {
    const PacketSizes s = readSizes(sizes);
    if (s.width == 0 || s.height == 0) return false;
    if (!grid_.configure(s.width, s.height, s.blockWidth, s.blockHeight)) return false;
    if (grid_.decodeBlocks(sizes + 4, length - 4, codec, keyFrame) < 0) return false;
    if (node) {
        updateSurface(node, s.width, s.height, false, false, kBitmapArgb32);
        SBitmapCore* surface = bitmap();
        if (!decodeOnly && surface->bits() && surface->format() != kBitmapExternal &&
            surface->width() >= s.width && surface->height() >= s.height && surface->rowBytes() % 4 == 0) {
            surface->lockBits(1);
            surface->ensureDecoded();
            grid_.render(reinterpret_cast<uint32_t*>(surface->bits()), surface->rowBytes() / 4);
            surface->invalidateLevels(0, surface->width() - 1, 0, surface->height() - 1);
            surface->unlockBits();
        }
    }
    ++decodedFrames_;
    return true;
}

} // namespace player
