// The encoded forms of an image that the application framework hands out:
// JPEG at a quality from 0 to 1 (libjpeg-turbo; alpha is dropped, the
// colours taken as they show over black) and PNG (libpng, with alpha).
// Both return an empty vector when the image cannot be encoded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/coregraphics/Image.h"

namespace hostuikit {

std::vector<uint8_t> jpegRepresentation(const hostcg::Image& image, double quality);
std::vector<uint8_t> pngRepresentation(const hostcg::Image& image);

} // namespace hostuikit
