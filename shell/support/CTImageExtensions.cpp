#include "shell/support/CTImageExtensions.h"

#include "host/coregraphics/ImageContext.h"
#include "shell/support/CTUtilities.h"

namespace ctshell {

using hostcg::AffineTransform;

ImagePtr imageRotatedToOrientation(const ImagePtr& image, int orientation) {
    if (!image || orientation < 0 || orientation >= 8) return nullptr;
    if (orientation == 0) return image;
    return imageRotatedToOrientation(image, orientation, CTUtilities::scale());
}

ImagePtr imageRotatedToOrientation(const ImagePtr& image, int orientation, double scale) {
    if (!image || orientation < 0 || orientation >= 8) return nullptr;
    if (orientation == 0) return image;
    const double pi = 3.14159265358979323846;
    const double halfPi = double(1.5707964f);
    double w = image->size().width, h = image->size().height;
    // Each step applies to the transform built so far, before it.
    auto then = [](const AffineTransform& t, const AffineTransform& step) { return step.concat(t); };
    AffineTransform t;
    switch (orientation) {
    case 1:
        t = then(AffineTransform::translation(w, h), AffineTransform::rotation(pi));
        break;
    case 2:
        t = then(AffineTransform::translation(0, w), AffineTransform::rotation(-halfPi));
        break;
    case 3:
        t = then(AffineTransform::translation(h, 0), AffineTransform::rotation(halfPi));
        break;
    case 4:
        t = then(AffineTransform::translation(w, 0), AffineTransform::scale(-1, 1));
        break;
    case 5:
        t = then(AffineTransform::translation(0, h), AffineTransform::scale(1, -1));
        break;
    case 6:
        t = then(then(AffineTransform::translation(h, w), AffineTransform::scale(-1, 1)),
                 AffineTransform::rotation(-halfPi));
        break;
    case 7:
        t = then(AffineTransform::scale(-1, 1), AffineTransform::rotation(halfPi));
        break;
    }
    bool sideways = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    hostcg::ImageContext context(sideways ? hostcg::Size{h, w} : hostcg::Size{w, h}, false, scale);
    if (sideways) {
        context.scaleCTM(-1, 1);
        context.translateCTM(-h, 0);
    } else {
        context.scaleCTM(1, -1);
        context.translateCTM(0, -h);
    }
    context.concatCTM(t);
    context.drawImage(*image, {{0, 0}, {w, h}});
    return std::make_shared<const hostcg::Image>(context.image());
}

} // namespace ctshell
