#include "host/coregraphics/ImageContext.h"

#include <cmath>
#include <stdexcept>

namespace hostcg {

namespace {

int pixelsFor(double points, double scale) {
    double n = std::ceil(points * scale - 1e-9);
    if (!(n >= 0) || n > 1 << 15) throw std::invalid_argument("image context size out of range");
    return int(n);
}

uint32_t sourceOver(uint32_t src, uint32_t dst) {
    uint32_t a = src >> 24;
    if (a == 255 || dst == 0) return src;
    if (a == 0) return dst;
    uint32_t keep = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = src >> shift & 255, d = dst >> shift & 255;
        uint32_t v = s + (d * keep + 127) / 255;
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

} // namespace

ImageContext::ImageContext(Size size, bool opaque, double scale)
    : scale_(scale > 0 && std::isfinite(scale) ? scale : 1), ctm_(AffineTransform::scale(scale_, scale_)) {
    pixels_ = BitmapContext(pixelsFor(size.width, scale_), pixelsFor(size.height, scale_));
    if (opaque) pixels_.fill(0xFF000000);
}

void ImageContext::translateCTM(double tx, double ty) {
    ctm_ = AffineTransform::translation(tx, ty).concat(ctm_);
}

void ImageContext::scaleCTM(double sx, double sy) {
    ctm_ = AffineTransform::scale(sx, sy).concat(ctm_);
}

void ImageContext::concatCTM(const AffineTransform& transform) {
    ctm_ = transform.concat(ctm_);
}

void ImageContext::drawImage(const Image& image, const Rect& rect) {
    if (rect.isEmpty() || image.width() == 0 || image.height() == 0) return;
    bool ok = false;
    AffineTransform toUser = ctm_.inverted(&ok);
    if (!ok) return;
    const BitmapContext& src = image.bitmap();
    double w = std::fabs(rect.size.width), h = std::fabs(rect.size.height);
    for (int py = 0; py < pixels_.height(); ++py) {
        for (int px = 0; px < pixels_.width(); ++px) {
            Point user = toUser.apply(Point{px + 0.5, py + 0.5});
            double u = (user.x - rect.minX()) / w * src.width();
            double v = (rect.maxY() - user.y) / h * src.height();
            if (!(u >= 0 && u < src.width() && v >= 0 && v < src.height())) continue;
            int sx = int(u), sy = int(v);
            pixels_.setPixel(px, py, sourceOver(src.pixel(sx, sy), pixels_.pixel(px, py)));
        }
    }
}

} // namespace hostcg
