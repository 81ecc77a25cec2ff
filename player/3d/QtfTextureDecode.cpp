#include "player/3d/QtfTextureDecode.h"

#include "player/3d/texture/QtfReader.h"

namespace player {

namespace {

// The device mask's bits: DXT1, ETC1, PVRTC, DXT5, ETC1 with its alpha
// image, PVRTC with alpha.
constexpr uint32_t kDxt1 = 1, kEtc1 = 2, kPvrtc = 4, kDxt5 = 16, kEtc1Alpha = 32, kPvrtcAlpha = 64;

bool formatTakesCode(uint32_t format, uint32_t code) {
    switch (format) {
    case 1:
    case 11:
        return code == 0 || code == 1;
    case 6:
    case 12:
        return code == 2 || code == 3;
    case 8:
    case 13:
        return code == 4 || code == 5;
    default:
        return false;
    }
}

} // namespace

QtfTextureDecode decodeQtfForTexture(QtfReader& reader, const QtfTextureTarget& target) {
    QtfTextureDecode result;
    if (!reader.readHeader()) return result;
    const uint32_t code = reader.formatCode();
    if (target.cube && reader.width() != reader.height()) {
        result.outcome = QtfTextureOutcome::NotSquare;
        return result;
    }
    if (reader.width() != target.width || reader.height() != target.height) {
        result.outcome = QtfTextureOutcome::SizeMismatch;
        return result;
    }
    const bool pvrtcAllowed = target.cube || target.width == target.height;

    if (target.hasStorage) {
        QtfEncoding encoding = QtfEncoding::Pixels;
        switch (target.gpuFormat) {
        case kDxt1:
        case kDxt5:
            encoding = QtfEncoding::Dxt;
            break;
        case kEtc1:
        case kEtc1Alpha:
            encoding = QtfEncoding::Etc1;
            break;
        case kPvrtc:
        case kPvrtcAlpha:
            if (pvrtcAllowed) encoding = QtfEncoding::Pvrtc;
            break;
        default:
            break;
        }
        result.outcome = reader.decode(encoding) ? QtfTextureOutcome::Decoded : QtfTextureOutcome::Failed;
        return result;
    }

    if (target.strictTextureChecks && !formatTakesCode(target.format, code)) {
        result.outcome = QtfTextureOutcome::FormatMismatch;
        return result;
    }
    const uint32_t f = target.format;
    const bool alphaBlocks = f == 8 || f == 13 || f == 14 || f == 15;
    const bool colourBlocks = f == 6 || f == 12;
    // Blocks of YCoCg colour (codes 10 and 11) suit none of the texture
    // formats: drawn as they are they would show their Y, Co and Cg as
    // colours, so they are decoded to pixels (and the texture takes them
    // uncompressed).
    const bool ycocg = code == 10 || code == 11;
    if ((alphaBlocks || colourBlocks) && !ycocg) {
        struct Try {
            uint32_t bit;
            QtfEncoding encoding;
            bool allowed;
        };
        const Try tries[3] = {
            {alphaBlocks ? kDxt5 : kDxt1, QtfEncoding::Dxt, true},
            {alphaBlocks ? kEtc1Alpha : kEtc1, QtfEncoding::Etc1, true},
            {alphaBlocks ? kPvrtcAlpha : kPvrtc, QtfEncoding::Pvrtc, pvrtcAllowed},
        };
        for (const Try& t : tries) {
            if (!(target.deviceMask & t.bit) || !t.allowed) continue;
            if (reader.decode(t.encoding)) {
                result.outcome = QtfTextureOutcome::Decoded;
                result.recordFamily = true;
                result.family = t.bit;
                return result;
            }
        }
    }
    if (alphaBlocks || colourBlocks) {
        if (!reader.decode(QtfEncoding::Pixels)) return result;
        result.outcome = QtfTextureOutcome::Decoded;
        result.recordFamily = true;
        result.family = 0;
        return result;
    }
    result.outcome =
        reader.decode(QtfEncoding::Pixels) ? QtfTextureOutcome::Decoded : QtfTextureOutcome::Failed;
    return result;
}

} // namespace player
