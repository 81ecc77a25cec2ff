// An image context: a bitmap to draw an image into through a current
// transform, as the application framework opens one. User space has its
// origin at the top left, y down, in points; the context's pixels are the
// points times its scale. Drawing an image puts the image's first row at the
// rectangle's maximum y (images are y-up in user space), so code that wants
// it upright flips the transform first. Pixels are taken from the nearest
// source pixel, which keeps right-angle turns and flips exact.
#pragma once

#include "host/coregraphics/BitmapContext.h"
#include "host/coregraphics/Geometry.h"
#include "host/coregraphics/Image.h"

namespace hostcg {

class ImageContext {
public:
    // A cleared context of size × scale pixels (rounded up); a size that is
    // negative, not finite or too large throws std::invalid_argument.
    ImageContext(Size size, bool opaque, double scale);

    // Each puts the change before the current transform, so that it applies
    // to user coordinates first.
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void concatCTM(const AffineTransform& transform);

    // Draws the image scaled into the rectangle, source over.
    void drawImage(const Image& image, const Rect& rect);
    // An image of the pixels drawn so far, with the context's scale.
    Image image() const { return Image(pixels_, scale_); }

private:
    BitmapContext pixels_;
    double scale_;
    AffineTransform ctm_;
};

} // namespace hostcg
