// Converts pictures read from standard input to padded 4:2:0 planes for
// yuv_model.py to compare with its numpy model. Each request is one line
// "FORMAT WIDTH HEIGHT BOTTOMUP STRIDE" followed by STRIDE * HEIGHT bytes;
// the answer is the Y plane, then Cb and Cr, of the padded size.
#include <cstdio>
#include <vector>

#include "player/media/ColorConverter.h"

int main() {
    using namespace player;
    ColorConverter* converter = createColorConverter(kMatrixBt601, 0);
    int format = 0, width = 0, height = 0, bottomUp = 0, stride = 0;
    while (std::scanf("%d %d %d %d %d", &format, &width, &height, &bottomUp, &stride) == 5) {
        std::getchar();
        std::vector<uint8_t> pixels(size_t(stride) * height);
        if (std::fread(pixels.data(), 1, pixels.size(), stdin) != pixels.size()) return 1;
        const int pw = (width + 15) & ~15, ph = (height + 15) & ~15;
        std::vector<uint8_t> y(size_t(pw) * ph), cb(y.size() / 4), cr(y.size() / 4);
        RgbImage image{format, width, height, bottomUp, stride, pixels.data()};
        if (format == RgbImage::kFormatRgb24)
            convertRgb24ToYuv420(&image, pw, ph, y.data(), cb.data(), cr.data());
        else
            convertRgb32ToYuv420(&image, pw, ph, y.data(), cb.data(), cr.data());
        std::fwrite(y.data(), 1, y.size(), stdout);
        std::fwrite(cb.data(), 1, cb.size(), stdout);
        std::fwrite(cr.data(), 1, cr.size(), stdout);
        std::fflush(stdout);
    }
    destroyColorConverter(converter);
    return 0;
}
