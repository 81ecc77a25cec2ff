// The encoded forms of an image that the application framework hands out:
// JPEG at a quality from 0 to 1 (libjpeg-turbo; alpha is dropped, the
// colours taken as they show over black) and PNG (libpng, with alpha).
// Both return an empty vector when the image cannot be encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/coregraphics/Image.h"

namespace hostuikit {

std::vector<uint8_t> jpegRepresentation(const hostcg::Image& image, double quality);
std::vector<uint8_t> pngRepresentation(const hostcg::Image& image);

// A JPEG decoded into an opaque image; nullopt when the data is not a
// whole, valid JPEG.
std::optional<hostcg::Image> imageFromJPEG(std::span<const uint8_t> data);
std::optional<hostcg::Image> imageFromJPEGFile(const std::string& path);

// Test hook: the next JPEG encoding is made while the system runs short of
// memory, so the application hears a memory warning first.
void warnOfMemoryAtNextJPEGEncoding();

} // namespace hostuikit
