// PNG decoding and the right-angle rotations and flips against the imaging
// library of Python: it writes PNGs of several colour types and depths with
// its own decoding and transpositions of them, and ours must give the same
// pixels. Our PNG representation decodes in it to the pixels we wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/coregraphics/Image.h"

namespace hostcg {
namespace {

namespace fs = std::filesystem;

std::string python() {
    return NIMBRA_PYTHON3;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Premultiplied words from straight RGBA bytes, as the decoder makes them.
BitmapContext fromRGBA(const std::vector<uint8_t>& rgba, int w, int h) {
    BitmapContext ctx(w, h);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* p = &rgba[size_t(i) * 4];
        ctx.data()[i] = premultiply((uint32_t(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2]);
    }
    return ctx;
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nimbra-cg-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void runPython(const std::string& script) {
        fs::path file = dir / "make.py";
        std::ofstream(file) << script;
        std::string cmd = python() + " '" + file.string() + "' '" + dir.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    fs::path dir;
};

constexpr const char* kMakeImages = R"(
import sys, os, random
from PIL import Image
d = sys.argv[1]
random.seed(7)
W, H = 7, 5
rgba = Image.new('RGBA', (W, H))
rgba.putdata([(random.randrange(256), random.randrange(256), random.randrange(256),
               random.choice([0, 1, 128, 254, 255])) for _ in range(W * H)])
opaque = Image.new('RGB', (W, H))
opaque.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(W * H)])
pal = opaque.convert('P', palette=Image.ADAPTIVE, colors=5)
gray = opaque.convert('L')
la = rgba.convert('LA')
gray16 = Image.new('I;16', (W, H))
gray16.putdata([random.randrange(65536) for _ in range(W * H)])
cases = {'rgba': rgba, 'rgb': opaque, 'pal': pal, 'gray': gray, 'la': la, 'gray16': gray16}
for name, im in cases.items():
    args = {'transparency': 2} if name == 'pal' else {}
    im.save(os.path.join(d, name + '.png'), **args)
    dec = Image.open(os.path.join(d, name + '.png'))
    if dec.mode.startswith('I'):
        # 16-bit samples as decoded, cut to their high byte as we do.
        g = Image.new('L', dec.size)
        g.putdata([v >> 8 for v in dec.getdata()])
        dec = g
    with open(os.path.join(d, name + '.rgba'), 'wb') as f:
        f.write(dec.convert('RGBA').tobytes())
ops = {'cw90': Image.Transpose.ROTATE_270, 'half': Image.Transpose.ROTATE_180,
       'ccw90': Image.Transpose.ROTATE_90, 'fliph': Image.Transpose.FLIP_LEFT_RIGHT,
       'flipv': Image.Transpose.FLIP_TOP_BOTTOM}
for name, op in ops.items():
    with open(os.path.join(d, name + '.rgba'), 'wb') as f:
        f.write(opaque.transpose(op).convert('RGBA').tobytes())
)";

TEST_F(ImageTest, DecodesEveryColourTypeAsThePythonLibraryDoes) {
    runPython(kMakeImages);
    for (const char* name : {"rgba", "rgb", "pal", "gray", "la", "gray16"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto image = Image::fromPNGFile((dir / (std::string(name) + ".png")).string(), &error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(image->width(), 7);
        ASSERT_EQ(image->height(), 5);
        auto expected = fromRGBA(readFile(dir / (std::string(name) + ".rgba")), 7, 5);
        EXPECT_EQ(image->bitmap(), expected);
    }
}

TEST_F(ImageTest, RotationsAndFlipsEqualTheLibraryTranspositions) {
    runPython(kMakeImages);
    auto image = Image::fromPNGFile((dir / "rgb.png").string());
    ASSERT_TRUE(image);
    const BitmapContext& src = image->bitmap();
    using R = BitmapContext::Rotation;
    struct Case {
        const char* file;
        BitmapContext got;
    } cases[] = {{"cw90", src.rotated(R::Clockwise90)},
                 {"half", src.rotated(R::Half)},
                 {"ccw90", src.rotated(R::CounterClockwise90)},
                 {"fliph", src.flippedHorizontally()},
                 {"flipv", src.flippedVertically()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        bool quarter = c.got.width() == 5;
        auto expected =
            fromRGBA(readFile(dir / (std::string(c.file) + ".rgba")), quarter ? 5 : 7, quarter ? 7 : 5);
        EXPECT_EQ(c.got, expected);
    }
    EXPECT_EQ(src.rotated(R::None), src);
}

TEST_F(ImageTest, PngRepresentationRoundTripsThroughTheLibrary) {
    BitmapContext ctx(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ctx.setPixel(x, y, 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 90) << 8 | 7);
    ctx.setPixel(0, 0, 0); // fully transparent
    auto png = Image(ctx).pngRepresentation();
    ASSERT_FALSE(png.empty());
    {
        std::ofstream(dir / "ours.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    runPython(R"(
import sys, os
from PIL import Image
d = sys.argv[1]
open(os.path.join(d, 'ours.rgba'), 'wb').write(Image.open(os.path.join(d, 'ours.png')).convert('RGBA').tobytes())
)");
    EXPECT_EQ(fromRGBA(readFile(dir / "ours.rgba"), 4, 3), ctx);
    EXPECT_EQ(std::system(("pngcheck -q '" + (dir / "ours.png").string() + "'").c_str()), 0);
    auto back = Image::fromPNG(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bitmap(), ctx);
}

TEST(ImageErrorsTest, BadDataIsRefusedWithAReason) {
    std::string error;
    std::vector<uint8_t> junk = {1, 2, 3};
    EXPECT_FALSE(Image::fromPNG(junk, &error));
    EXPECT_EQ(error, "not PNG data");
    BitmapContext ctx(3, 3);
    auto png = Image(ctx).pngRepresentation();
    png.resize(png.size() / 2);
    EXPECT_FALSE(Image::fromPNG(png, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Image::fromPNGFile("/nonexistent/x.png", &error));
    EXPECT_THROW(BitmapContext(-1, 2), std::invalid_argument);
}

} // namespace
} // namespace hostcg
