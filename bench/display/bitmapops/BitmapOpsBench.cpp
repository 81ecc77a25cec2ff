// BitmapData from compiled script (the player library's natives in a
// player's VM core) beside the libraries doing the same work in one run:
// copyPixels of 1024 x 768 (opaque into opaque) beside pixman's SRC
// composite, encode to PNG beside libpng at the same compression level and
// filters, and encode to JPEG beside libjpeg driven as cjpeg drives it
// (RGB rows, defaults, the quality). Wanted: within 1.5x, 1.5x and 1.2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <pixman.h>
#include <png.h>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_display_bitmapops_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kWidth = 1024, kHeight = 768;

using ScriptWorld = bench_support::BenchScriptWorld;

ScriptWorld& world() {
    static ScriptWorld* w = new ScriptWorld(qvmplus::aot::bench_display_bitmapops_block::blockInfo, 8192);
    return *w;
}

// The picture of BitmapOpsBench.setUp, as 32-bit words and as RGB rows.
std::vector<uint32_t> pictureWords() {
    std::vector<uint32_t> words(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            words[size_t(y) * kWidth + x] =
                0xFF000000u | uint32_t(x >> 2) << 16 | uint32_t(y / 3) << 8 | uint32_t((x ^ y) & 0xFF);
    return words;
}

std::vector<uint8_t> pictureRgb() {
    const std::vector<uint32_t> words = pictureWords();
    std::vector<uint8_t> rgb(words.size() * 3);
    for (size_t i = 0; i < words.size(); ++i) {
        rgb[3 * i] = uint8_t(words[i] >> 16);
        rgb[3 * i + 1] = uint8_t(words[i] >> 8);
        rgb[3 * i + 2] = uint8_t(words[i]);
    }
    return rgb;
}

void runOnce(benchmark::State& state, const char* name, int32_t argument) {
    ScriptWorld& w = world();
    static bool ready = false;
    if (!ready) {
        w.call("setUp", 0);
        ready = true;
    }
    double result = 0;
    for (auto _ : state) result = w.call(name, argument);
    state.counters["result"] = result;
}

void BM_ScriptCopyPixels1024x768(benchmark::State& state) {
    runOnce(state, "copyOnce", 0);
}

void BM_PixmanSrcComposite1024x768(benchmark::State& state) {
    std::vector<uint32_t> from = pictureWords(), into(from.size());
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, from.data(), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, into.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(into.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// libpng with our encoder's choices: RGB, zlib level 9 (1 when fast),
// window 15, memory level 9, adaptive filters (none when fast).
size_t libpngEncode(const std::vector<uint8_t>& rgb, bool fast) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_compression_level(png, fast ? 1 : 9);
    png_set_compression_mem_level(png, 9);
    png_set_filter(png, 0, fast ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < kHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * kWidth * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

void BM_ScriptEncodePng(benchmark::State& state) {
    runOnce(state, "pngOnce", int32_t(state.range(0)));
}

void BM_LibpngEncode(benchmark::State& state) {
    const std::vector<uint8_t> rgb = pictureRgb();
    size_t size = 0;
    for (auto _ : state) benchmark::DoNotOptimize(size = libpngEncode(rgb, state.range(0) != 0));
    state.counters["result"] = double(size);
}

void BM_ScriptEncodeJpeg(benchmark::State& state) {
    runOnce(state, "jpegOnce", int32_t(state.range(0)));
}

// What cjpeg does with an RGB picture: defaults, the quality (baseline
// forced), then the rows, into memory.
void BM_CjpegEncode(benchmark::State& state) {
    const std::vector<uint8_t> rgb = pictureRgb();
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, int(state.range(0)), TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(cinfo.next_scanline) * kWidth * 3]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        free(out);
    }
    state.counters["result"] = double(size);
}

BENCHMARK(BM_ScriptCopyPixels1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanSrcComposite1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptEncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEncodeJpeg)->Arg(80)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjpegEncode)->Arg(80)->Arg(90)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
