// Random text of every script through the analysis and the whole shaping
// pipeline, over the distribution's faces or a font carried by the input,
// with random element options. Byte 0 picks the face (0xFF: the bytes after
// the text are the font), byte 1 the options, byte 2 the length n; then n
// code points of two bytes each, a block and an offset in it. After every
// pass the buffer must be consistent and bounded: the end it reports is its
// length, every entry is mapped, the boundaries stay within the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/TextAnalysis.h"

namespace {

using namespace fonts;

const char* const kFaces[] = {
    "dejavu/DejaVuSans.ttf",
    "noto/NotoSansArabic-Regular.ttf",
    "noto/NotoSansHebrew-Regular.ttf",
    "noto/NotoSansDevanagari-Regular.ttf",
    "noto/NotoSansBengali-Regular.ttf",
    "noto/NotoSansThai-Regular.ttf",
    "noto/NotoSansLao-Regular.ttf",
    "noto/NotoSansKhmer-Regular.ttf",
    "noto/NotoSerifTibetan-Regular.ttf",
};
constexpr size_t kFaceCount = sizeof(kFaces) / sizeof(kFaces[0]);

// The first code point of each block the text draws from.
const uint32_t kBlocks[] = {0x0000, 0x0080, 0x0300, 0x0590, 0x0600, 0x0900, 0x0980, 0x0A00,
                            0x0B00, 0x0C00, 0x0D00, 0x0D80, 0x0E00, 0x0E80, 0x0F00, 0x1780,
                            0x2000, 0x3000, 0x4E00, 0xFE00, 0xFF00, 0x25CC};

struct Face {
    std::vector<uint8_t> bytes;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    ~Face() {
        destroyFontFace(face);
        destroyFontSource(source);
    }
};

Face* distributionFace(size_t index) {
    static std::unique_ptr<Face> faces[kFaceCount];
    if (!faces[index]) {
        faces[index] = std::make_unique<Face>();
        Face& f = *faces[index];
        std::ifstream in(std::string("/usr/share/fonts/truetype/") + kFaces[index], std::ios::binary);
        f.bytes.assign(std::istreambuf_iterator<char>(in), {});
        int32_t err = 0;
        if (!f.bytes.empty())
            f.source = createMemoryFontSource(heapFontAllocator(), &err, f.bytes.data(),
                                              static_cast<int64_t>(f.bytes.size()), 0, nullptr);
        if (f.source) f.face = openFontFace(heapFontAllocator(), &err, f.source, 0);
    }
    return faces[index].get();
}

void check(bool ok) {
    if (!ok) std::abort();
}

void shapeOnce(FontFace* face, uint8_t options, const std::vector<uint16_t>& text) {
    int32_t err = 0;
    GlyphBuffer* b = GlyphBuffer::create(heapFontAllocator(), &err, options & 1);
    if (!b) return;
    int32_t n = static_cast<int32_t>(text.size());
    b->appendText(text.data(), 0, n, decodeUtf16Text, 0);
    if (b->error == 0 && b->length > 0) {
        analyseText(b, 0, b->length);
        for (int32_t i = 0; i < b->length; ++i) {
            b->entry(i).font = face;
            b->entry(i).fontSize = 2048 * (1 + (options >> 5));
            if (options & 2) b->setKerning(i, 1);
            if (options & 4) b->setLigatureMask(i, (options & 8) ? 15 : 1);
            b->entry(i).flags2 =
                (b->entry(i).flags2 & ~0x1Fu) | ((options >> 3) & 3) | (((options >> 2) & 7) << 2);
            if (options & 0x10) b->setRotation(i, 1);
        }
        int32_t length = b->length;
        int32_t end = shapeRuns(b, 0, b->length, nullptr, (options & 0x80) ? 72 * 2048 : 0);
        check(end == b->length || b->error != 0);
        check(b->length <= kLayoutSubtableBudget * (length + 16) * 4);
        for (int32_t i = 0; i < b->length && b->error == 0; ++i) check(b->kind(i) != kGlyphUnmapped);
        // Reordering moves entries (a reph pair with the boundary between
        // them), so offsets need not rise; they stay within the text.
        check(b->offset(b->length) == static_cast<uint32_t>(n));
        for (int32_t i = 0; i < b->length; ++i) check(b->offset(i) <= static_cast<uint32_t>(n));
    }
    b->destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t pick = data[0], options = data[1];
    size_t n = data[2];
    if (size < 3 + 2 * n) n = (size - 3) / 2;
    std::vector<uint16_t> text;
    for (size_t k = 0; k < n; ++k) {
        uint32_t block = kBlocks[data[3 + 2 * k] % (sizeof(kBlocks) / sizeof(kBlocks[0]))];
        uint32_t c = block + (block == 0x25CC ? 0 : data[4 + 2 * k] % 0x80);
        text.push_back(static_cast<uint16_t>(c));
    }
    if (pick != 0xFF) {
        Face* f = distributionFace(pick % kFaceCount);
        if (f->face) shapeOnce(f->face, options, text);
        return 0;
    }
    const uint8_t* font = data + 3 + 2 * n;
    size_t fontSize = size - 3 - 2 * n;
    int32_t err = 0;
    FontSource* source =
        createMemoryFontSource(heapFontAllocator(), &err, font, static_cast<int64_t>(fontSize), 0, nullptr);
    if (!source) return 0;
    if (FontFace* face = openFontFace(heapFontAllocator(), &err, source, 0)) {
        shapeOnce(face, options, text);
        destroyFontFace(face);
    }
    destroyFontSource(source);
    return 0;
}
