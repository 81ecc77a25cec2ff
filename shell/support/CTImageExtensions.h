// Re-orienting an image: a new image drawn upright from one whose pixels
// lie as an image orientation says (0 up, 1 down, 2 left, 3 right, 4 to 7
// the same mirrored), through an image context.
#pragma once

#include <memory>

#include "host/coregraphics/Image.h"

namespace ctshell {

using ImagePtr = std::shared_ptr<const hostcg::Image>;

// Null for a null image or an orientation of 8 or more (or below 0); the
// image itself for orientation 0. The context has the shell's scale
// (CTUtilities::scale), or the one given.
ImagePtr imageRotatedToOrientation(const ImagePtr& image, int orientation);
ImagePtr imageRotatedToOrientation(const ImagePtr& image, int orientation, double scale);

} // namespace ctshell
