// Float matrices against cairo's matrix functions on the same inputs:
// mapping a rectangle to its bounding box, concatenation and inversion. And
// the stream reader's rate in fields per second over a stream of bit-packed
// rectangles and matrices.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "player/geometry/MATRIX.h"
#include "player/geometry/TagReader.h"

using namespace player;

namespace {

constexpr int kCount = 1024;

struct Inputs {
    std::vector<MATRIX> ours;
    std::vector<cairo_matrix_t> theirs;
    std::vector<SRECT> rects;
    Inputs() {
        std::mt19937 rng(68);
        std::uniform_real_distribution<float> linear(-2, 2);
        std::uniform_int_distribution<int32_t> coordinate(-20000, 20000);
        for (int i = 0; i < kCount; ++i) {
            MATRIX m = MATRIX::floating(linear(rng), linear(rng), linear(rng), linear(rng), coordinate(rng),
                                        coordinate(rng));
            ours.push_back(m);
            cairo_matrix_t c;
            cairo_matrix_init(&c, m._fp.a, m._fp.b, m._fp.c, m._fp.d, m.tx, m.ty);
            theirs.push_back(c);
            int32_t x0 = coordinate(rng), x1 = coordinate(rng), y0 = coordinate(rng), y1 = coordinate(rng);
            rects.push_back({std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)});
        }
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

void BM_TransformRect(benchmark::State& state) {
    const Inputs& in = inputs();
    size_t i = 0;
    for (auto _ : state) {
        SRECT out;
        in.ours[i % kCount].transformRect(in.rects[i % kCount], out);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_TransformRect);

// cairo has no rectangle mapping: the four corners and their box, as a
// caller of cairo does it.
void BM_CairoTransformRect(benchmark::State& state) {
    const Inputs& in = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const cairo_matrix_t& m = in.theirs[i % kCount];
        const SRECT& r = in.rects[i % kCount];
        double xs[4] = {double(r.xmin), double(r.xmax), double(r.xmax), double(r.xmin)};
        double ys[4] = {double(r.ymax), double(r.ymax), double(r.ymin), double(r.ymin)};
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int k = 0; k < 4; ++k) {
            cairo_matrix_transform_point(&m, &xs[k], &ys[k]);
            x0 = std::min(x0, xs[k]);
            x1 = std::max(x1, xs[k]);
            y0 = std::min(y0, ys[k]);
            y1 = std::max(y1, ys[k]);
        }
        benchmark::DoNotOptimize(x0 + x1 + y0 + y1);
        ++i;
    }
}
BENCHMARK(BM_CairoTransformRect);

void BM_Concat(benchmark::State& state) {
    std::vector<MATRIX> ours = inputs().ours;
    size_t i = 0;
    for (auto _ : state) {
        MATRIX out;
        MATRIX::concat(ours[i % kCount], ours[(i + 1) % kCount], out);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_Concat);

void BM_CairoMultiply(benchmark::State& state) {
    const Inputs& in = inputs();
    size_t i = 0;
    for (auto _ : state) {
        cairo_matrix_t out;
        cairo_matrix_multiply(&out, &in.theirs[i % kCount], &in.theirs[(i + 1) % kCount]);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_CairoMultiply);

void BM_Invert(benchmark::State& state) {
    const Inputs& in = inputs();
    size_t i = 0;
    for (auto _ : state) {
        MATRIX out;
        benchmark::DoNotOptimize(in.ours[i % kCount].invert(out, true));
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_Invert);

void BM_CairoInvert(benchmark::State& state) {
    const Inputs& in = inputs();
    size_t i = 0;
    for (auto _ : state) {
        cairo_matrix_t m = in.theirs[i % kCount];
        benchmark::DoNotOptimize(cairo_matrix_invert(&m));
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(BM_CairoInvert);

// Bits written most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (used % 8));
            ++used;
        }
    }
    void align() { used = (used + 7) & ~7; }
};

// A stream of alternating rectangles (4 fields) and matrices with scale,
// skew and translation (6 fields), each byte-aligned as in content files.
void BM_TagReaderFields(benchmark::State& state) {
    BitWriter w;
    std::mt19937 rng(68);
    const int records = 4096;
    for (int i = 0; i < records; ++i) {
        w.put(15, 5);
        for (int k = 0; k < 4; ++k) w.put(rng() & 0x7FFF, 15);
        w.align();
        w.put(1, 1);
        w.put(18, 5);
        w.put(rng() & 0x3FFFF, 18);
        w.put(rng() & 0x3FFFF, 18);
        w.put(1, 1);
        w.put(17, 5);
        w.put(rng() & 0x1FFFF, 17);
        w.put(rng() & 0x1FFFF, 17);
        w.put(16, 5);
        w.put(rng() & 0xFFFF, 16);
        w.put(rng() & 0xFFFF, 16);
        w.align();
    }
    for (auto _ : state) {
        TagReader r;
        r.attach(w.bytes.data(), 0, int32_t(w.bytes.size()));
        SRECT rect;
        MATRIX m;
        for (int i = 0; i < records; ++i) {
            r.readRect(rect);
            r.readMatrix(m);
            benchmark::DoNotOptimize(rect);
            benchmark::DoNotOptimize(m);
        }
        if (r.overflow()) state.SkipWithError("the stream overflowed");
    }
    state.SetItemsProcessed(state.iterations() * records * 10);
}
BENCHMARK(BM_TagReaderFields);

} // namespace

BENCHMARK_MAIN();
