// Decoding a QTF container for a 2D or cube texture: which of the
// container's block families (or plain pixels) the texture takes, from its
// format, whether it already has storage, the family it recorded, the
// device's compressed formats and the strict texture checks. The inputs
// are taken on the main thread, so a decode may run on the texture's own
// thread without touching the driver texture.
#pragma once

#include <cstdint>

namespace player {

class QtfReader;

struct QtfTextureTarget {
    uint32_t format = 1;     // the texture's internal format
    bool hasStorage = false; // the driver texture's storage exists
    uint32_t gpuFormat = 0;  // the family it recorded
    uint32_t deviceMask = 0; // the device's compressed formats at creation
    bool strictTextureChecks = true;
    bool cube = false;
    // The texture's size (a cube's in both); a container of another size is
    // refused from its header, before its level buffer is allocated.
    uint32_t width = 1, height = 1;
};

enum class QtfTextureOutcome : int32_t {
    Decoded,
    Failed,
    FormatMismatch,
    SizeMismatch,
    NotSquare, // a cube container whose faces are not square
};

struct QtfTextureDecode {
    QtfTextureOutcome outcome = QtfTextureOutcome::Failed;
    // Whether the texture is to record family (0: plain pixels, the
    // texture's format turning into its uncompressed form).
    bool recordFamily = false;
    uint32_t family = 0;
};

// Reads the container into reader's level buffer for target.
QtfTextureDecode decodeQtfForTexture(QtfReader& reader, const QtfTextureTarget& target);

} // namespace player
