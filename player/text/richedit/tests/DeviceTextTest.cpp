// Device-font text: generic names, comma lists and language fallbacks
// choosing framework fonts, device font sizes, and runs laid out through
// the device face with per-character fallback faces, the whitespace rule
// and glyph stretches split at each face change. Run widths are checked
// against FreeType's unhinted advances and HarfBuzz's shaping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/coregraphics/BitmapContext.h"
#include "host/coregraphics/Font.h"
#include "host/coregraphics/Image.h"
#include "host/uikit/Font.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/text/device/PlatformEDevice.h"
#include "tests/support/peer/Peer.h"

namespace player::richtext {
namespace {

using nimbra::test::commandOutput;

// A field as the device asks about it: a language code and a version.
class Field : public TextDeviceOwner {
public:
    int32_t language = 1;
    int32_t version = 10;
    ColorTransform cx;
    uint32_t fieldFlags() const override { return 0; }
    int32_t contentVersion() override { return version; }
    int32_t languageCode() override { return language; }
    const ColorTransform& fieldColorTransform() const override { return cx; }
    const MATRIX& fieldDeviceMatrix() const override { return matrix_; }

private:
    MATRIX matrix_;
};

std::vector<EChar> chars(const std::u16string& text) {
    std::vector<EChar> out;
    for (char16_t c : text) out.push_back(EChar{uint16_t(c), 0, 0});
    return out;
}

ECharFormat format(const std::string& name, int32_t size, uint32_t flags = 0, int32_t version = 10) {
    ECharFormat f;
    f.setFontName(name, version);
    f.size = size;
    f.flags = flags;
    return f;
}

std::string postScriptName(::fonts::FontFace* face) {
    void* platform = nullptr;
    if (!face || !::fonts::faceCreatePlatformFont(face, &platform)) return "";
    std::string name = (*platformFontOf(platform))->postScriptName();
    releasePlatformFont(platform);
    return name;
}

TEST(DeviceText, GenericNamesMapToDeviceFamilies) {
    struct Case {
        std::string name, device, engine;
    };
    const Case cases[] = {
        {"_sans", "Helvetica", "Arial"},
        {"_SANS", "Helvetica", "Arial"},
        {"_Serif", "Times New Roman", "Times New Roman"},
        {"_typewriter", "Courier New", "Courier New"},
        {"_\x83\x53\x83\x56\x83\x62\x83\x4E", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\x96\xBE\x92\xA9", "Heiti J", "Heiti J"},
        {"_\xE7\xAD\x89\xE5\xB9\x85", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"\xE6\x98\x8E\xE6\x9C\x9D", "Heiti J", "Heiti J"},
        {"_sans,Arial", "_sans,Arial", "_sans,Arial"},
        {"Verdana", "Verdana", "Verdana"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapDeviceFontName(c.name), c.device) << c.name;
        EXPECT_EQ(mapEngineDeviceFontName(c.name), c.engine) << c.name;
    }
    // A family the device lacks is the system font; bytes that are not
    // UTF-8 name no font at all.
    auto missing = createUIFont("No Such Family", 0, 12);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->name(), hostuikit::Font::kSystemFamily);
    EXPECT_EQ(createUIFont("\x83\x53\x83\x56", 0, 12), nullptr);
    EXPECT_TRUE(deviceFontAvailable("Anything"));
    EXPECT_FALSE(deviceFontAvailable("\xFF"));
    auto bold = createUIFont("Arial", 2, 12);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->fontName(), "LiberationSans-Bold");
    std::vector<std::string> families = enumerateDeviceFonts();
    EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
}

TEST(DeviceText, ChoosingFonts) {
    DeviceFontHost host;
    Field field;
    // The first piece of a comma list that yields a font wins.
    ECharFormat list = format("_sans,Arial", -240);
    auto chosen = chooseDeviceFont(list, &host, &field, 10);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name(), hostuikit::Font::kSystemFamily);
    EXPECT_EQ(host.fontsMade(), 1);
    EXPECT_EQ(deviceFontSize(list, &field, 10), 240.0f);
    EXPECT_EQ(deviceFontSize(format("x", 240), &field, 10), 24.0f);
    EXPECT_EQ(deviceFontSize(format("x", 3), &field, 10), 1.0f);
    EXPECT_EQ(deviceFontSize(format("x", 3), &field, 7), 0.0f);
    // An empty name falls back by the field's language.
    struct Case {
        int32_t language;
        const char* family;
        const char* postScript;
    };
    const Case cases[] = {
        {3, "AppleGothic", "NotoSansCJKkr-Regular"},
        {5, "Heiti TC", "NotoSansCJKtc-Regular"},
        {4, "Heiti SC", "NotoSansCJKsc-Regular"},
        {2, "Hiragino Kaku Gothic ProN", "NotoSansCJKjp-Regular"},
        {1, "Times New Roman", "LiberationSerif"},
    };
    for (const Case& c : cases) {
        field.language = c.language;
        ECharFormat empty = format("", -120);
        auto font = chooseDeviceFont(empty, &host, &field, 10);
        ASSERT_NE(font, nullptr) << c.language;
        EXPECT_EQ(font->name(), mapFamilyOrKeep(c.family, false, false)) << c.language;
        EXPECT_EQ(font->fontName(), c.postScript) << c.language;
    }
    // Old content falls back to a serif, or the Japanese gothic for a
    // double-byte format.
    ECharFormat legacy = format("", -120, ECharFormat::kDoubleByteFont, 5);
    EXPECT_EQ(chooseDeviceFont(legacy, &host, &field, 5)->fontName(), "NotoSansCJKjp-Regular");
}

TEST(DeviceText, OneFormatSelectedTwiceChoosesOnce) {
    DeviceFontHost host;
    PlatformEDevice device(&host);
    device.beginDraw(nullptr);
    ECharFormat f = format("Arial", -16, ECharFormat::kBold);
    device.setCharFormat(f, 10);
    device.setCharFormat(f, 10);
    EXPECT_EQ(host.fontsMade(), 1);
    ASSERT_NE(device.uiFont(), nullptr);
    EXPECT_EQ(postScriptName(device.face()), "LiberationSans-Bold");
    EXPECT_EQ(device.fontSize(), 16.0f);
    // The font stays with the format's font object until its style changes.
    auto* font = dynamic_cast<PlatformEFont*>(&f.font());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cachedFont, device.uiFont());
    f.flags = 0;
    device.setCharFormat(f, 10);
    EXPECT_EQ(host.fontsMade(), 2);
    EXPECT_EQ(postScriptName(device.face()), "LiberationSans");
    int32_t ascent = 0, descent = 0, mid = 0;
    device.deviceMetrics(ascent, descent, mid);
    EXPECT_GT(ascent, 10);
    EXPECT_GT(descent, 1);
    EXPECT_EQ(mid, 16);
    device.endDraw();
}

TEST(DeviceText, WhitespaceEndsOnWholeUnits) {
    EXPECT_NEAR(wholeUnitSpaceAdvance(10.4f, 5.3f), 5.6f, 1e-5);
    EXPECT_NEAR(10.4f + wholeUnitSpaceAdvance(10.4f, 5.3f), 16.0f, 1e-5);
    EXPECT_NEAR(wholeUnitSpaceAdvance(0, 3.6f), 4.0f, 1e-5);
    for (uint16_t c : {0x20, 0x09, 0xA0, 0x1680, 0x180E, 0x2000, 0x200A, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(isDeviceSpace(c)) << c;
    for (uint16_t c : {0x200B, 0x41, 0xFEFF}) EXPECT_FALSE(isDeviceSpace(c)) << c;
}

struct Stretch {
    std::string face;
    float x;
    int32_t count;
    float width;
};

class Recorder : public DeviceGlyphSink {
public:
    std::vector<Stretch> calls;
    void showGlyphs(::fonts::FontFace* face, float x, const uint16_t*, const float* advances,
                    int32_t count) override {
        float width = 0;
        for (int32_t i = 0; i < count; ++i) width += advances[i];
        calls.push_back({postScriptName(face), x, count, width});
    }
};

TEST(DeviceText, MissingCharactersComeFromTheFirstFallbackFace) {
    DeviceFontHost host;
    host.setPreferredLanguage("en");
    PlatformEDevice device(&host);
    device.beginDraw(nullptr);
    device.setCharFormat(format("Arial", -20), 10);
    Recorder recorder;
    std::vector<EChar> run = chars(u"Ab\u0E01\u0E02 c");
    int32_t width = device.layoutDeviceRun(run.data(), int32_t(run.size()), 10, &recorder);
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].face, "LiberationSans");
    EXPECT_EQ(recorder.calls[0].count, 2);
    EXPECT_EQ(recorder.calls[1].face, "NotoSansThai-Regular");
    EXPECT_EQ(recorder.calls[1].count, 2);
    EXPECT_EQ(recorder.calls[2].face, "LiberationSans");
    EXPECT_EQ(recorder.calls[2].count, 2);
    // Each stretch starts at the truncated end of the one before.
    EXPECT_EQ(recorder.calls[1].x, std::trunc(recorder.calls[0].width));
    EXPECT_EQ(recorder.calls[2].x, std::trunc(recorder.calls[0].width + recorder.calls[1].width));
    EXPECT_EQ(width, int32_t(recorder.calls[0].width + recorder.calls[1].width + recorder.calls[2].width));
    EXPECT_EQ(device.measureDeviceRun(run.data(), int32_t(run.size()), 10), width);
    device.endDraw();
}

TEST(DeviceText, LongRunsAreHandedOutInChunks) {
    DeviceFontHost host;
    PlatformEDevice device(&host);
    device.beginDraw(nullptr);
    device.setCharFormat(format("DejaVu Sans", -12), 10);
    std::u16string text;
    for (int i = 0; i < 100; ++i) text += u"lorem ipsum ";
    std::vector<EChar> run = chars(text);
    Recorder recorder;
    int32_t width = device.layoutDeviceRun(run.data(), int32_t(run.size()), 10, &recorder);
    ASSERT_EQ(recorder.calls.size(),
              (run.size() + PlatformEDevice::kGlyphChunk - 1) / PlatformEDevice::kGlyphChunk);
    float x = 0;
    int32_t glyphs = 0;
    for (const Stretch& s : recorder.calls) {
        EXPECT_NEAR(s.x, x, 1e-3);
        x += s.width;
        glyphs += s.count;
    }
    EXPECT_EQ(glyphs, int32_t(run.size()));
    EXPECT_EQ(width, int32_t(x));
    device.endDraw();
}

TEST(DeviceText, WithoutAFaceNothingIsMeasured) {
    // No host: a framework font but no face to map the characters with.
    PlatformEDevice device(nullptr);
    device.beginDraw(nullptr);
    device.setCharFormat(format("Arial", -12), 10);
    EXPECT_NE(device.uiFont(), nullptr);
    EXPECT_EQ(device.face(), nullptr);
    std::vector<EChar> run = chars(u"Width");
    EXPECT_EQ(device.measureDeviceRun(run.data(), int32_t(run.size()), 10), 0);
    EXPECT_EQ(device.layoutDeviceRun(nullptr, 3, 10, nullptr), 0);
    device.endDraw();
}

// FreeType's unhinted advances (pixels) of the text's characters.
std::vector<double> freetypeAdvances(const std::string& path, int pixels, const std::string& text) {
    const char* script = "import sys, freetype\n"
                         "f = freetype.Face(sys.argv[1]); f.set_pixel_sizes(0, int(sys.argv[2]))\n"
                         "for ch in sys.argv[3]:\n"
                         "    f.load_char(ch, freetype.FT_LOAD_NO_HINTING)\n"
                         "    print(f.glyph.linearHoriAdvance / 65536.0)\n";
    std::istringstream in(commandOutput(std::string(NIMBRA_PYTHON3) + " -c '" + script + "' '" + path + "' " +
                                        std::to_string(pixels) + " '" + text + "'"));
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// HarfBuzz's advances in font units, its features off.
std::vector<int32_t> harfbuzzAdvances(const std::string& path, const std::string& text) {
    std::string output = commandOutput("hb-shape --no-glyph-names --no-clusters "
                                       "--features=-kern,-liga,-clig,-calt --font-size=upem '" +
                                       path + "' '" + text + "'");
    std::vector<int32_t> out;
    for (size_t at = output.find('+'); at != std::string::npos; at = output.find('+', at + 1))
        out.push_back(std::atoi(output.c_str() + at + 1));
    return out;
}

TEST(DeviceText, RunWidthsMatchFreeTypeAndHarfBuzz) {
    const std::string text =
        "The quick brown fox jumps over the lazy dog.  Sphinx of black quartz, judge my vow!";
    auto font = hostcg::Font::createWithFontName("DejaVu Sans");
    ASSERT_NE(font, nullptr);
    std::vector<int32_t> units = harfbuzzAdvances(font->path(), text);
    ASSERT_EQ(units.size(), text.size());
    DeviceFontHost host;
    for (int pixels : {12, 16, 24}) {
        PlatformEDevice device(&host);
        device.beginDraw(nullptr);
        device.setCharFormat(format("DejaVu Sans", -pixels), 10);
        ASSERT_NE(device.face(), nullptr);
        int32_t err = 0;
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(
                ::fonts::faceAdvanceWidth(&err, device.face(),
                                          ::fonts::faceGlyphForChar(&err, device.face(), uint8_t(text[i]))),
                units[i])
                << text[i];
        std::vector<double> advances = freetypeAdvances(font->path(), pixels, text);
        ASSERT_EQ(advances.size(), text.size());
        double want = 0;
        for (size_t i = 0; i < text.size(); ++i)
            want += text[i] == ' ' ? std::ceil(want + std::round(advances[i])) - want : advances[i];
        std::vector<EChar> run = chars(std::u16string(text.begin(), text.end()));
        int32_t width = device.layoutDeviceRun(run.data(), int32_t(run.size()), 10, nullptr);
        EXPECT_NEAR(width, want, 1.0) << pixels << " px";
        EXPECT_GT(width, pixels * 30) << pixels << " px";
        device.endDraw();
    }
}

TEST(DeviceText, ClipScopesClipAndRestore) {
    hostcg::BitmapContext context(300, 200);
    {
        DeviceClipScope whole(&context);
        EXPECT_EQ(whole.clip.xmin, 0);
        EXPECT_EQ(whole.clip.xmax, 300);
        EXPECT_EQ(whole.clip.ymin, 0);
        EXPECT_EQ(whole.clip.ymax, 200);
        EXPECT_EQ(context.savedStates(), 1u);
        EXPECT_EQ(context.clip(), (hostcg::BitmapContext::Clip{0, 0, 300, 200}));
        DeviceClipScope part(&context, SRECT{250, 10, 20, 40});
        EXPECT_EQ(context.clip(), (hostcg::BitmapContext::Clip{10, 20, 250, 40}));
    }
    EXPECT_EQ(context.savedStates(), 0u);
    EXPECT_EQ(context.clip(), (hostcg::BitmapContext::Clip{0, 0, 300, 200}));
}

// The colours of "H" drawn in red under a transform that turns red to blue.
std::pair<int, int> redAndBluePixels(const std::string& renderMode) {
    DeviceFontHost host;
    host.setRenderMode(renderMode);
    Field field;
    field.cx.rMul = 0;
    field.cx.bAdd = 255;
    field.cx.updateFlags();
    PlatformEDevice device(&host);
    device.owner = &field;
    hostcg::BitmapContext context(40, 40);
    DeviceClipScope scope(&context);
    device.beginDraw(&scope);
    device.setCharFormat(format("DejaVu Sans", -24), 10);
    std::vector<EChar> run = chars(u"H");
    device.drawDeviceRun(run.data(), 1, 5, 30, 0xFFFF0000);
    device.endDraw();
    int red = 0, blue = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t p = context.pixel(x, y);
            if ((p >> 24) == 0xFF && (p >> 16 & 0xFF) == 0xFF && (p & 0xFF) == 0) ++red;
            if ((p >> 24) == 0xFF && (p & 0xFF) == 0xFF && (p >> 16 & 0xFF) == 0) ++blue;
        }
    return {red, blue};
}

TEST(DeviceText, LinesAndFillsOnTheContext) {
    DeviceFontHost host;
    Field field;
    field.cx.rMul = 0;
    field.cx.bAdd = 255;
    field.cx.updateFlags();
    PlatformEDevice device(&host);
    device.owner = &field;
    hostcg::BitmapContext context(20, 20);
    DeviceClipScope scope(&context);
    device.beginDraw(&scope);
    // An underline through the transform: blue, the end points included.
    device.drawLine(2, 5, 12, 5, 0xFFFF0000, true);
    EXPECT_EQ(context.pixel(2, 5), 0xFF0000FFu);
    EXPECT_EQ(context.pixel(12, 5), 0xFF0000FFu);
    EXPECT_EQ(context.pixel(13, 5), 0u);
    EXPECT_EQ(context.pixel(7, 4), 0u);
    // Fills are opaque and take no transform; clips hold for the pass.
    device.clipDeviceRect(SRECT{0, 10, 0, 20});
    device.fillDeviceRect(SRECT{5, 15, 10, 12}, 0x0000FF00);
    EXPECT_EQ(context.pixel(5, 10), 0xFF00FF00u);
    EXPECT_EQ(context.pixel(9, 11), 0xFF00FF00u);
    EXPECT_EQ(context.pixel(10, 11), 0u);
    device.endDraw();
    EXPECT_EQ(context.clip(), (hostcg::BitmapContext::Clip{0, 0, 20, 20}));
    // Outside a pass nothing is drawn.
    device.drawLine(0, 0, 19, 19, 0xFFFF0000, true);
    EXPECT_EQ(context.pixel(0, 0), 0u);
}

TEST(DeviceText, GpuRenderingKeepsTheTextsColour) {
    auto [gpuRed, gpuBlue] = redAndBluePixels("gpu");
    EXPECT_GT(gpuRed, 20);
    EXPECT_EQ(gpuBlue, 0);
    auto [cpuRed, cpuBlue] = redAndBluePixels("cpu");
    EXPECT_EQ(cpuRed, 0);
    EXPECT_GT(cpuBlue, 20);
}

// Glyphs drawn by the device against HarfBuzz's rendering of the same text,
// font and size (black on white, no margin, the baseline at the ascent).
TEST(DeviceText, DrawnTextMatchesHbView) {
    auto font = hostcg::Font::createWithFontName("DejaVu Sans");
    ASSERT_NE(font, nullptr);
    const std::string text = "Hamburgefonstiv";
    const std::string dir = ::testing::TempDir();
    const std::string theirs = dir + "/device-text-hb.png", ours = dir + "/device-text-ours.png";
    commandOutput("hb-view --font-size=24 --margin=0 --background=FFFFFF --foreground=000000 -O png -o '" +
                  theirs + "' '" + font->path() + "' '" + text + "'");
    auto reference = hostcg::Image::fromPNGFile(theirs);
    ASSERT_TRUE(reference) << "hb-view wrote no image";
    DeviceFontHost host;
    PlatformEDevice device(&host);
    hostcg::BitmapContext context(reference->width(), reference->height());
    context.fill(0xFFFFFFFF);
    DeviceClipScope scope(&context);
    device.beginDraw(&scope);
    device.setCharFormat(format("DejaVu Sans", -24), 10);
    // hb-view puts the baseline at the font's ascent, rounded.
    ASSERT_NE(device.uiFont(), nullptr);
    int32_t baseline = int32_t(std::lround(device.uiFont()->ascender()));
    std::vector<EChar> run = chars(std::u16string(text.begin(), text.end()));
    device.drawDeviceRun(run.data(), int32_t(run.size()), 0, baseline, 0xFF000000);
    device.endDraw();
    std::vector<uint8_t> png =
        hostcg::encodePNG(context.data(), context.width(), context.height(), context.stride());
    std::ofstream(ours, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // ImageMagick's normalised root-mean-square difference of the two
    // images blurred by a pixel (HarfBuzz places glyphs on its own
    // sub-pixel grid), and their mean ink.
    auto grey = [&](const std::string& from, const std::string& to) {
        commandOutput("convert '" + from + "' -alpha off -colorspace gray -blur 0x1 '" + to + "'");
    };
    grey(ours, ours + ".grey.png");
    grey(theirs, theirs + ".grey.png");
    std::string metric = commandOutput("compare -metric RMSE '" + ours + ".grey.png' '" + theirs +
                                       ".grey.png' null: 2>&1 || true");
    size_t open = metric.find('(');
    ASSERT_NE(open, std::string::npos) << metric;
    double rmse = std::atof(metric.c_str() + open + 1);
    EXPECT_LT(rmse, 0.07) << metric;
    auto mean = [&](const std::string& path) {
        return std::atof(
            commandOutput("convert '" + path + "' -alpha off -colorspace gray -format '%[fx:mean]' info:")
                .c_str());
    };
    EXPECT_NEAR(mean(ours), mean(theirs), 0.01);
    // Not a blank page: the text is there.
    int dark = 0;
    for (int y = 0; y < context.height(); ++y)
        for (int x = 0; x < context.width(); ++x) dark += (context.pixel(x, y) & 0xFF) < 128;
    EXPECT_GT(dark, 100);
    for (const std::string& path : {ours, theirs, ours + ".grey.png", theirs + ".grey.png"})
        std::remove(path.c_str());
}

} // namespace
} // namespace player::richtext
