// PNG decoding (ours beside libpng's read into RGBA), PNG encoding (ours
// beside libpng's write of the same un-premultiplied rows at level 9 with
// adaptive filters) and JPEG decoding
// (ours beside the same library driven by a bare scanline loop), on one
// photograph-like 512 × 384 picture.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/foundation/CTGlobals.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/codecs/PngDecoder.h"
#include "player/render/soft/codecs/PngEncoder.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

using namespace player;

namespace {

constexpr int kWidth = 512, kHeight = 384;
using Bytes = std::vector<uint8_t>;

class Owner : public SurfaceOwner {
public:
    CTGlobals* globals() const override { return &globals_; }

private:
    mutable CTGlobals globals_;
};

Bytes rgbaPicture() {
    Bytes rgba(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t((x * x / 300 + y) & 0xFF);
            p[1] = uint8_t((y * 3 + (x ^ y) / 8) & 0xFF);
            p[2] = uint8_t(((x + y) / 3) & 0xFF);
            p[3] = uint8_t(x < kWidth / 2 ? 255 : (y * 2) & 0xFF);
        }
    return rgba;
}

Bytes libpngEncode(const Bytes& rgba) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgba[size_t(y) * kWidth * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpegEncode(const Bytes& rgba) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgba[size_t(cinfo.next_scanline) * kWidth * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(out, out + size);
    free(out);
    return file;
}

const Bytes& pngFile() {
    static const Bytes file = libpngEncode(rgbaPicture());
    return file;
}
const Bytes& jpegFile() {
    static const Bytes file = jpegEncode(rgbaPicture());
    return file;
}

// libpng's decode of the picture into BGRA bytes, straight alpha.
void libpngDecodeInto(const Bytes& file, Bytes& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
}
Bytes libpngDecode(const Bytes& file) {
    Bytes out(size_t(kWidth) * kHeight * 4);
    libpngDecodeInto(file, out);
    return out;
}

// A 64-bit FNV-1a over the rows' pixel bytes, shown as a counter so that
// runs of two builds can be told to have decoded the same bytes.
uint64_t digestRows(const uint8_t* pixels, size_t rowBytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (int y = 0; y < kHeight; ++y)
        for (size_t i = 0; i < size_t(kWidth) * 4; ++i)
            hash = (hash ^ pixels[y * rowBytes + i]) * 0x100000001b3u;
    return hash;
}

// Ours must decode the picture, and every pixel must be libpng's,
// premultiplied as the store keeps it (each colour times alpha, shifted
// down by 8, unless alpha is 255); a run that cannot say so stops.
bool oursMatchesLibpng(const SBitmapCore& store, const Bytes& reference) {
    if (store.width() != kWidth || store.height() != kHeight || !store.bits()) return false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* r = &reference[(size_t(y) * kWidth + x) * 4];
            const uint32_t a = r[3];
            auto scale = [a](uint32_t c) { return a == 255 ? c : c * a >> 8; };
            const uint32_t want = a << 24 | scale(r[2]) << 16 | scale(r[1]) << 8 | scale(r[0]);
            uint32_t got;
            std::memcpy(&got, store.bits() + size_t(y) * store.rowBytes() + x * 4, 4);
            if (got != want) return false;
        }
    return true;
}

void BM_PngDecode_Ours(benchmark::State& state) {
    const Bytes& file = pngFile();
    {
        SBitmapCore store;
        PngDecoder decoder(file.data(), uint32_t(file.size()), &store, nullptr);
        if (!decoder.readHeader() || !decoder.decode() || !oursMatchesLibpng(store, libpngDecode(file))) {
            state.SkipWithError("the decode differs from libpng's");
            return;
        }
        state.counters["digest"] = double(digestRows(store.bits(), size_t(store.rowBytes())) >> 16);
    }
    for (auto _ : state) {
        SBitmapCore store;
        PngDecoder decoder(file.data(), uint32_t(file.size()), &store, nullptr);
        bool ok = decoder.readHeader() && decoder.decode();
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PngDecode_Libpng(benchmark::State& state) {
    const Bytes& file = pngFile();
    state.counters["digest"] = double(digestRows(libpngDecode(file).data(), size_t(kWidth) * 4) >> 16);
    Bytes out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        libpngDecodeInto(file, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegDecode_Ours(benchmark::State& state) {
    const Bytes& file = jpegFile();
    for (auto _ : state) {
        TagReader reader;
        reader.attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
        JpegDecoder decoder;
        SBitmapCore store;
        bool fatal = false;
        bool ok = decoder.open(&reader, &fatal) && decoder.decodeInto(&store, &fatal, 0, 1);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegDecode_BareLibrary(benchmark::State& state) {
    const Bytes& file = jpegFile();
    Bytes out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = &out[size_t(cinfo.output_scanline) * kWidth * 4];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The picture premultiplied, as a bitmap holds it, and the straight RGBA
// bytes that both encoders then write: libpng is handed the surface's
// pixels un-premultiplied as ours un-premultiplies them, so that both
// compress the same rows.
void fillSurface(CpuBitmapSurface& surface, const Bytes& rgba) {
    surface.lock(nullptr, 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            const uint32_t a = p[3];
            reinterpret_cast<uint32_t*>(surface.pixels() + y * surface.rowBytes())[x] =
                a << 24 | ((p[0] * a) >> 8) << 16 | ((p[1] * a) >> 8) << 8 | ((p[2] * a) >> 8);
        }
    surface.unlock(0);
}
Bytes straightRgba(CpuBitmapSurface& surface) {
    Bytes out(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(surface.storageRow(y))[x], a = p >> 24;
            auto straight = [a](uint32_t c) {
                return a == 0 || a == 255 ? c : std::min<uint32_t>(255, c * 256 / a);
            };
            uint8_t* o = &out[(size_t(y) * kWidth + x) * 4];
            o[0] = uint8_t(straight((p >> 16) & 0xFF));
            o[1] = uint8_t(straight((p >> 8) & 0xFF));
            o[2] = uint8_t(straight(p & 0xFF));
            o[3] = uint8_t(a);
        }
    return out;
}

void BM_PngEncode_Ours(benchmark::State& state) {
    Owner owner;
    CpuBitmapSurface surface(&owner, kWidth, kHeight, 2);
    fillSurface(surface, rgbaPicture());
    for (auto _ : state) {
        MemoryEncodeWriter writer;
        benchmark::DoNotOptimize(PngEncoder::encode(&surface, SRECT{0, kWidth, 0, kHeight}, &writer, false));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PngEncode_Libpng(benchmark::State& state) {
    Owner owner;
    CpuBitmapSurface surface(&owner, kWidth, kHeight, 2);
    fillSurface(surface, rgbaPicture());
    const Bytes rgba = straightRgba(surface);
    for (auto _ : state) benchmark::DoNotOptimize(libpngEncode(rgba).size());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_BareLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
