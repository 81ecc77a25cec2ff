// What the native objects of Bitmap and BitmapData answer when they are
// passed where a bitmap is expected (bitmapDataArgument).
#pragma once

namespace qvmplus {
class ScriptObject;
}

namespace player {

class BitmapDataCore;

class BitmapArgument {
public:
    virtual ~BitmapArgument() = default;
    // A Bitmap: its bitmap data object (null when it has none); a
    // BitmapData: null.
    virtual qvmplus::ScriptObject* bitmapDataOfBitmap() = 0;
    // A BitmapData: its pixel store (null when it has none); a Bitmap: null.
    virtual BitmapDataCore* bitmapDataStore() = 0;
};

} // namespace player
