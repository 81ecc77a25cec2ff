#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/GPUResource.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/tests/BandPool.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

// The window definition of one blur pass over one channel, edges repeated.
std::vector<uint32_t> referencePass(const std::vector<uint32_t>& in, double r, int32_t shift) {
    BoxBlurKernel k;
    const int32_t n = int32_t(in.size());
    if (!makeBoxBlurKernel(n, k, r)) return in;
    const int32_t h = int32_t(k.half) - 1;
    const uint32_t e = k.fullWeight(), m = k.edgeWeight, total = k.total();
    auto at = [&](int32_t i) { return (in[std::clamp(i, 0, n - 1)] >> shift) & 0xFF; };
    std::vector<uint32_t> out(in.size());
    for (int32_t x = 0; x < n; ++x) {
        uint32_t s = m * (at(x - h - 1) + at(x + h + 1));
        for (int32_t i = x - h; i <= x + h; ++i) s += e * at(i);
        out[size_t(x)] = (s / total) << shift;
    }
    return out;
}

std::vector<uint32_t> referenceRow(std::vector<uint32_t> row, double r, int32_t passes) {
    for (int32_t p = 0; p < passes; ++p) {
        std::vector<uint32_t> next(row.size(), 0);
        for (int32_t shift : {0, 8, 16, 24}) {
            const std::vector<uint32_t> channel = referencePass(row, r, shift);
            for (size_t i = 0; i < row.size(); ++i) next[i] |= channel[i];
        }
        row = next;
    }
    return row;
}

TEST(BoxBlur, KernelsByRadius) {
    BoxBlurKernel k;
    EXPECT_FALSE(makeBoxBlurKernel(100, k, 1.0)) << "a radius of one copies";
    struct Case {
        double r;
        uint32_t e, h, m, total, edgeShift, innerShift, totalShift;
    } cases[] = {
        {1.5, 64, 0, 16, 96, 4, 0, 0},
        {4, 16, 1, 8, 64, 3, 3, 6},
        {3, 32, 1, 0, 96, 0, 5, 0},
        {200, 1, 99, 0, 199, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(makeBoxBlurKernel(1000, k, c.r)) << c.r;
        EXPECT_EQ(k.fullWeight(), c.e) << c.r;
        EXPECT_EQ(k.half, c.h + 1) << c.r;
        EXPECT_EQ(k.span, 2 * (c.h + 1)) << c.r;
        EXPECT_EQ(k.edgeWeight, c.m) << c.r;
        EXPECT_EQ(k.innerWeight, c.e - c.m) << c.r;
        EXPECT_EQ(k.total(), c.total) << c.r;
        EXPECT_EQ(k.edgeShift, c.edgeShift) << c.r;
        EXPECT_EQ(k.innerShift, c.innerShift) << c.r;
        EXPECT_EQ(k.totalShift, c.totalShift) << c.r;
        EXPECT_EQ(k.recip24, 16777216 / c.total + 1) << c.r;
        EXPECT_EQ(k.primeWeight, 2 * c.e * (c.h + 1)) << c.r;
        EXPECT_EQ(k.middleCount, 1000 - 2 * (c.h + 1)) << c.r;
    }
    // A radius beyond half the row is cut to it: 40 on 30 pixels is 15.
    BoxBlurKernel cut, fifteen;
    ASSERT_TRUE(makeBoxBlurKernel(30, cut, 40));
    ASSERT_TRUE(makeBoxBlurKernel(1000, fifteen, 15));
    EXPECT_EQ(cut.half, fifteen.half);
    EXPECT_EQ(cut.edgeWeight, fifteen.edgeWeight);
    EXPECT_EQ(cut.scaleShift, fifteen.scaleShift);
    EXPECT_EQ(cut.middleCount, 30 - 2 * cut.half);
    // Radii above 254 count as 254; the total weight stays below 254.
    ASSERT_TRUE(makeBoxBlurKernel(100000, k, 1e9));
    EXPECT_LE(k.total(), 253u);
}

TEST(BoxBlur, RowsFollowTheWindowAndComeOutTransposed) {
    // One opaque white pixel among transparent ones, radius 4, one pass.
    std::vector<uint32_t> row(20, 0);
    row[10] = 0xFFFFFFFF;
    std::vector<uint32_t> out(20, 0xDEADBEEF);
    ASSERT_TRUE(blurRowsTransposed(reinterpret_cast<uint8_t*>(row.data()), 80,
                                   reinterpret_cast<uint8_t*>(out.data()), 4, 20, 1, 1, 4));
    for (int32_t x = 0; x < 20; ++x) {
        const int32_t d = std::abs(x - 10);
        const uint32_t v = d <= 1 ? 63 : d == 2 ? 31 : 0;
        EXPECT_EQ(out[size_t(x)], v * 0x01010101u) << x;
    }

    // Random premultiplied rows, several radii and passes, against the
    // window definition; three rows written as three columns, bottom-up.
    // Both the scalar and the vector form of the middle part.
    std::mt19937 rng(5);
    const bool vectorWas = rasterVectorFlag();
    for (bool vector : {false, true})
        for (double r : {1.5, 2.0, 3.0, 4.0, 5.3, 17.0, 70.0}) {
            setRasterVectorFlag(vector);
            for (int32_t passes : {1, 2, 3}) {
                constexpr int32_t kN = 150, kRows = 3;
                std::vector<uint32_t> image(size_t(kN) * kRows);
                for (uint32_t& p : image) {
                    const uint32_t a = rng() % 4 == 0 ? 0 : rng() & 0xFF;
                    p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
                }
                std::vector<uint32_t> columns(size_t(kN) * kRows, 0);
                // Destination rows bottom-up: the first output row is the last.
                uint8_t* last = reinterpret_cast<uint8_t*>(columns.data()) + int64_t(kN - 1) * kRows * 4;
                ASSERT_TRUE(blurRowsTransposed(reinterpret_cast<uint8_t*>(image.data()), kN * 4, last,
                                               -kRows * 4, kN, kRows, passes, r));
                for (int32_t i = 0; i < kRows; ++i) {
                    const std::vector<uint32_t> want = referenceRow(
                        std::vector<uint32_t>(image.begin() + i * kN, image.begin() + (i + 1) * kN), r,
                        passes);
                    for (int32_t x = 0; x < kN; ++x)
                        ASSERT_EQ(columns[size_t(kN - 1 - x) * kRows + size_t(i)], want[size_t(x)])
                            << "vector " << vector << " r " << r << " passes " << passes << " row " << i
                            << " x " << x;
                }
                // The mask form is the alpha channel alone.
                std::vector<uint8_t> mask(kN, 0), maskOut(kN, 0);
                for (int32_t x = 0; x < kN; ++x) mask[size_t(x)] = uint8_t(image[size_t(x)] >> 24);
                ASSERT_TRUE(blurMaskRowsTransposed(r, mask.data(), kN, maskOut.data(), 1, kN, 1, passes));
                const std::vector<uint32_t> want =
                    referenceRow(std::vector<uint32_t>(image.begin(), image.begin() + kN), r, passes);
                for (int32_t x = 0; x < kN; ++x) ASSERT_EQ(maskOut[size_t(x)], want[size_t(x)] >> 24) << x;
            }
        }
    setRasterVectorFlag(vectorWas);
}

TEST(BoxBlur, UniformRowsStayUniformAndRadiusOneCopies) {
    std::vector<uint32_t> row(64, 0x80402010u), out(64, 0);
    ASSERT_TRUE(blurRowsTransposed(reinterpret_cast<uint8_t*>(row.data()), 256,
                                   reinterpret_cast<uint8_t*>(out.data()), 4, 64, 1, 7, 9.5));
    EXPECT_EQ(out, row);
    std::vector<uint32_t> ramp(8), copy(8, 0);
    for (uint32_t i = 0; i < 8; ++i) ramp[i] = 0xFF000000u | i * 30;
    ASSERT_TRUE(blurRowsTransposed(reinterpret_cast<uint8_t*>(ramp.data()), 32,
                                   reinterpret_cast<uint8_t*>(copy.data()), 4, 8, 1, 3, 1.0));
    EXPECT_EQ(copy, ramp);
    // No passes write nothing.
    std::vector<uint32_t> untouched(8, 7);
    ASSERT_TRUE(blurRowsTransposed(reinterpret_cast<uint8_t*>(ramp.data()), 32,
                                   reinterpret_cast<uint8_t*>(untouched.data()), 4, 8, 1, 0, 3.0));
    EXPECT_EQ(untouched, std::vector<uint32_t>(8, 7));
}

TEST(BlurFilter, ExtentsAndOutputRectangles) {
    EXPECT_FLOAT_EQ(blurQualityFactor(3), 2.7f);
    EXPECT_FLOAT_EQ(blurQualityFactor(15), 7.0f);
    EXPECT_FLOAT_EQ(blurQualityFactor(0), 0.0f);
    BlurFilterCore blur;
    SRECT out;
    blur.generateRect(SRECT{0, 100, 0, 50}, SRECT{0, 100, 0, 50}, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{-2, 102, -2, 52}));
    blur.quality = 3;
    blur.generateRect(SRECT{0, 100, 0, 50}, SRECT{0, 100, 0, 50}, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{-6, 106, -6, 56}));
    blur.generateRect(SRECT{0, 100, 0, 50}, SRECT{0, 100, 0, 50}, out, 2, FilterScale{});
    EXPECT_EQ(out, (SRECT{-12, 112, -12, 62}));
    // Amounts from content files are unclamped: the extent saturates.
    blur.blurX = 1e300;
    blur.generateRect(SRECT{0, 100, 0, 50}, SRECT{0, 100, 0, 50}, out, 1, FilterScale{});
    EXPECT_LT(out.xmin, -1000000);
    EXPECT_GT(out.xmax, 1000000);
}

struct Surfaces {
    TestRenderHost host;
    std::unique_ptr<CpuBitmapSurface> make(int32_t w, int32_t h, uint32_t fill = 0) {
        auto s = std::make_unique<CpuBitmapSurface>(&host, w, h, 2);
        const SRECT all{0, w, 0, h};
        s->fillRect(&all, fill);
        return s;
    }
    static uint32_t at(CpuBitmapSurface& s, int32_t x, int32_t y) {
        SurfaceLock lock(s);
        uint32_t v;
        std::memcpy(&v, s.pixels() + y * s.rowBytes() + x * 4, 4);
        return v;
    }
};

TEST(BlurFilter, ApplyGrowsTheImageSymmetricallyAndInPlaceAgrees) {
    Surfaces s;
    auto source = s.make(20, 20);
    const SRECT square{5, 15, 5, 15};
    source->fillRect(&square, 0xFFFFFFFF);
    BlurFilterCore blur;
    blur.blurX = blur.blurY = 4;
    blur.quality = 2;
    const SRECT bounds{0, 20, 0, 20};
    SRECT out;
    blur.generateRect(bounds, bounds, out, 1, FilterScale{});
    const int32_t w = out.xmax - out.xmin, h = out.ymax - out.ymin;
    ASSERT_GT(w, 20);
    auto destination = s.make(w, h, 0x12345678);
    // The output rectangle as it stands: apply moves it by its growth, so
    // the output lands at (0, 0).
    ASSERT_EQ(blur.apply(source.get(), bounds, destination.get(), out, bounds, FilterScale{}), 1);
    const int32_t g = -out.xmin;
    EXPECT_EQ(Surfaces::at(*destination, g + 10, g + 10), 0xFFFFFFFFu) << "the centre stays opaque";
    EXPECT_EQ(Surfaces::at(*destination, 0, 0), 0u) << "the margin starts transparent";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = Surfaces::at(*destination, x, y);
            ASSERT_EQ(p, Surfaces::at(*destination, w - 1 - x, y)) << x << "," << y;
            ASSERT_EQ(p, Surfaces::at(*destination, x, h - 1 - y)) << x << "," << y;
        }
    // The same through one surface: the source placed in the middle of a
    // surface of the output's size, filtered onto itself.
    auto same = s.make(w, h);
    const CopySource from(source.get());
    copyPixelsCore(from, *same, bounds, SPOINT{g, g}, nullptr, nullptr, true, nullptr);
    const SRECT inner{g, g + 20, g, g + 20};
    ASSERT_EQ(blur.apply(same.get(), inner, same.get(), out, inner, FilterScale{}), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(Surfaces::at(*same, x, y), Surfaces::at(*destination, x, y)) << x << "," << y;
    // Into part of a larger surface: through a temporary surface.
    auto larger = s.make(w + 10, h + 10, 0xFF00FF00);
    const SRECT shifted{out.xmin + 5, out.xmax + 5, out.ymin + 5, out.ymax + 5};
    ASSERT_EQ(blur.apply(source.get(), bounds, larger.get(), shifted, bounds, FilterScale{}), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(Surfaces::at(*larger, x + 5, y + 5), Surfaces::at(*destination, x, y)) << x << "," << y;
    EXPECT_EQ(Surfaces::at(*larger, 2, 2), 0xFF00FF00u) << "outside the output nothing changes";
}

TEST(BlurFilter, QualityZeroCopiesAndMissingSurfacesFail) {
    Surfaces s;
    auto source = s.make(8, 8, 0xFF102030);
    auto destination = s.make(8, 8);
    BlurFilterCore blur;
    blur.quality = 0;
    const SRECT all{0, 8, 0, 8};
    ASSERT_EQ(blur.apply(source.get(), all, destination.get(), all, all, FilterScale{}), 1);
    EXPECT_EQ(Surfaces::at(*destination, 3, 4), 0xFF102030u);
    EXPECT_EQ(blur.apply(nullptr, all, destination.get(), all, all, FilterScale{}), 0);
    EXPECT_EQ(blur.applyRows(source.get(), all, nullptr, all, all, FilterScale{}, nullptr, SRECT{}), 0);
    // Clone and equality.
    blur.blurX = 7;
    std::unique_ptr<BitmapFilterCore> copy(blur.clone());
    EXPECT_TRUE(copy->equals(blur));
    static_cast<BlurFilterCore&>(*copy).blurY = 5;
    EXPECT_FALSE(copy->equals(blur));
    EXPECT_STREQ(copy->className(), "vantel.filters.BlurFilter");
    EXPECT_EQ(copy->toScriptObject(nullptr), nullptr);
}

class Counted : public GPUResource {
public:
    explicit Counted(GPUResourceOwner* owner, bool restores = true, int64_t bytes = 0)
        : GPUResource(owner), restores_(restores), bytes_(bytes) {}
    int32_t release() override {
        ++released;
        // As GPU filters do: out of the list on release.
        if (leavesOnRelease && owner()) owner()->unlink(this);
        return 0;
    }
    bool restore() override {
        ++restored;
        if (leavesOnRestore && owner()) owner()->unlink(this);
        return restores_;
    }
    int64_t gpuBytes() const override { return bytes_; }
    int32_t released = 0, restored = 0;
    bool leavesOnRelease = false, leavesOnRestore = false;

private:
    bool restores_;
    int64_t bytes_;
};

TEST(FilterFramework, ResourceListsLinkReleaseAndRestore) {
    GPUResourceOwner owner, other;
    Counted a(&owner, true, 10), b(&owner, false, 5), c(nullptr);
    EXPECT_EQ(owner.head(), &b);
    EXPECT_EQ(c.owner(), nullptr);
    EXPECT_EQ(owner.totalBytes(), 15);
    owner.releaseAll();
    EXPECT_EQ(a.released + b.released, 2);
    // Restoring stops at the first failure, which is the head.
    EXPECT_FALSE(owner.restoreAll());
    EXPECT_EQ(b.restored, 1);
    EXPECT_EQ(a.restored, 0);
    EXPECT_TRUE(GPUResourceOwner().restoreAll());
    // Unlinking by another list does nothing; another list cannot adopt a
    // resource that is still on one.
    other.unlink(&a);
    EXPECT_EQ(a.owner(), &owner);
    EXPECT_FALSE(other.adopt(&a));
    EXPECT_EQ(a.owner(), &owner);
    EXPECT_TRUE(owner.adopt(&a));
    EXPECT_FALSE(owner.adopt(nullptr));
    owner.unlink(&a);
    EXPECT_EQ(a.owner(), nullptr);
    EXPECT_TRUE(other.adopt(&a));
    EXPECT_EQ(a.owner(), &other);
    EXPECT_EQ(owner.head(), &b);
    EXPECT_EQ(b.nextResource(), nullptr);
    {
        Counted d(&other);
        EXPECT_EQ(other.head(), &d);
    }
    EXPECT_EQ(other.head(), &a);
    EXPECT_EQ(a.previousResource(), nullptr);
    // A list that goes first leaves its resources detached.
    auto list = std::make_unique<GPUResourceOwner>();
    Counted e(list.get());
    list.reset();
    EXPECT_EQ(e.owner(), nullptr);
}

TEST(FilterFramework, AResourceLeavingItsListDoesNotStopTheWalks) {
    GPUResourceOwner owner;
    Counted last(&owner), middle(&owner), first(&owner);
    first.leavesOnRelease = middle.leavesOnRelease = true;
    owner.releaseAll();
    EXPECT_EQ(first.released + middle.released + last.released, 3);
    EXPECT_EQ(owner.head(), &last);
    Counted again(&owner);
    again.leavesOnRestore = true;
    EXPECT_TRUE(owner.restoreAll());
    EXPECT_EQ(last.restored, 1);
    EXPECT_EQ(owner.head(), &last);
}

class FakeGpuFilter : public GpuFilter {
public:
    explicit FakeGpuFilter(int32_t* deaths) : deaths_(deaths) {}
    ~FakeGpuFilter() override { ++*deaths_; }

private:
    int32_t* deaths_;
};

class FakeGpuFactory : public GpuFilterFactory {
public:
    GpuFilter* createGpuFilter(const BitmapFilterCore&) override {
        ++made;
        return new FakeGpuFilter(&deaths);
    }
    GPUResourceOwner* resourceOwner() override { return withList ? &list : nullptr; }
    GPUResourceOwner list;
    bool withList = true;
    int32_t made = 0, deaths = 0;
};

TEST(FilterFramework, GpuFiltersAreMadeOnceAndReleasedWithTheContext) {
    FakeGpuFactory gpu;
    auto blur = std::make_unique<BlurFilterCore>();
    GpuFilter* first = blur->getGpuFilter(&gpu);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(blur->getGpuFilter(&gpu), first);
    EXPECT_EQ(gpu.made, 1);
    EXPECT_EQ(gpu.list.head(), blur.get());
    // A lost context releases it.
    gpu.list.releaseAll();
    EXPECT_EQ(gpu.deaths, 1);
    EXPECT_EQ(blur->gpuFilter(), nullptr);
    EXPECT_EQ(gpu.list.head(), nullptr);
    // Without a resource list the record still owns and frees its object.
    gpu.withList = false;
    ASSERT_NE(blur->getGpuFilter(&gpu), nullptr);
    EXPECT_EQ(blur->releaseGpuResources(), 0);
    EXPECT_NE(blur->gpuFilter(), nullptr) << "kept: no list to leave";
    blur.reset();
    EXPECT_EQ(gpu.deaths, 2);
}

// A kind that records the bands it is given.
class BandRecorder : public BitmapFilterCore {
public:
    BandRecorder() : BitmapFilterCore(99) {}
    int32_t filterType() const override { return 99; }
    void generateRect(const SRECT&, const SRECT& in, SRECT& out, int32_t, const FilterScale&) const override {
        out = in;
    }
    int32_t apply(BitmapSurface*, const SRECT&, BitmapSurface*, const SRECT&, const SRECT&,
                  const FilterScale&) override {
        return 1;
    }
    int32_t applyRows(BitmapSurface*, const SRECT& source, BitmapSurface*, const SRECT& dest, const SRECT&,
                      const FilterScale&, BitmapSurface*, const SRECT& extra) override {
        std::lock_guard<std::mutex> hold(mutex);
        bands.push_back({source, dest, extra});
        return dest.ymin == failAt ? 0 : 1;
    }
    const char* className() const override { return ""; }
    BitmapFilterCore* clone() const override { return new BandRecorder(); }
    void copySettingsFrom(const BitmapFilterCore&) override {}
    bool equals(const BitmapFilterCore&) const override { return false; }
    struct Band {
        SRECT source, dest, extra;
    };
    std::mutex mutex;
    std::vector<Band> bands;
    int32_t failAt = -1;
};

TEST(FilterFramework, BandsSplitLargeAreasAndAdvanceTogether) {
    Surfaces s;
    BandPool pool(s.host.globals());
    auto surface = s.make(100, 100);
    struct Case {
        int32_t side, forced;
        bool many;
    } cases[] = {{60, 0, false}, {70, 0, true}, {70, 3, true}, {5, 15, true}};
    for (const Case& c : cases) {
        BandRecorder recorder;
        const SRECT dest{0, c.side, 10, 10 + c.side}, source{30, 30 + c.side, 0, c.side};
        int32_t used = 0;
        const FilterBands bands{&s.host, c.forced};
        ASSERT_EQ(runFilterBands(recorder, surface.get(), source, surface.get(), dest, SRECT{}, FilterScale{},
                                 nullptr, source, true, bands, &used),
                  1);
        EXPECT_EQ(used > 1, c.many) << c.side;
        if (c.forced) {
            EXPECT_LE(used, std::min(c.forced + 1, c.side)) << c.side;
        }
        EXPECT_EQ(int32_t(recorder.bands.size()), used);
        // The bands tile the rows; source and extra rows move with them.
        std::vector<int32_t> rows(size_t(c.side), 0);
        for (const auto& b : recorder.bands) {
            EXPECT_EQ(b.source.ymin - source.ymin, b.dest.ymin - dest.ymin);
            EXPECT_EQ(b.source.ymax - b.source.ymin, b.dest.ymax - b.dest.ymin);
            EXPECT_EQ(b.extra, b.source);
            for (int32_t y = b.dest.ymin; y < b.dest.ymax; ++y) ++rows[size_t(y - dest.ymin)];
        }
        EXPECT_EQ(rows, std::vector<int32_t>(size_t(c.side), 1)) << c.side;
    }
    // A failing band fails the whole.
    BandRecorder failing;
    failing.failAt = 10;
    EXPECT_EQ(runFilterBands(failing, surface.get(), SRECT{0, 70, 0, 70}, surface.get(), SRECT{0, 70, 10, 80},
                             SRECT{}, FilterScale{}, nullptr, SRECT{}, false, FilterBands{&s.host, 4}),
              0);
    // A player without threaded rendering runs one band.
    s.host.threaded = false;
    BandRecorder single;
    int32_t used = 0;
    runFilterBands(single, surface.get(), SRECT{0, 90, 0, 90}, surface.get(), SRECT{0, 90, 0, 90}, SRECT{},
                   FilterScale{}, nullptr, SRECT{}, false, FilterBands{&s.host, 0}, &used);
    EXPECT_EQ(used, 1);
}

// ImageMagick's convolution of a grey image, or nothing when it is not here.
// The kernel is normalised; what lies outside the image reads as the edge,
// which the tests keep black.
std::vector<uint8_t> magickConvolve(const std::vector<uint8_t>& image, int32_t side,
                                    const std::string& kernel, int32_t iterations) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "blur-oracle-" + std::to_string(::getpid());
    const std::string in = (dir / (stem + ".pgm")).string(), out = (dir / (stem + "-out.pgm")).string();
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return {};
    std::fprintf(f, "P5\n%d %d\n255\n", side, side);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    const std::string command =
        "convert " + in + " -define convolve:scale='!' -morphology Convolve:" + std::to_string(iterations) +
        " '" + kernel + "' -depth 8 " + out + " 2>/dev/null";
    std::vector<uint8_t> result;
    if (std::system(command.c_str()) == 0 && (f = std::fopen(out.c_str(), "rb"))) {
        int w = 0, h = 0, max = 0;
        if (std::fscanf(f, "P5 %d %d %d", &w, &h, &max) == 3 && w == side && h == side && max == 255) {
            std::fgetc(f);
            result.resize(image.size());
            if (std::fread(result.data(), 1, result.size(), f) != result.size()) result.clear();
        }
        std::fclose(f);
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return result;
}

bool magickPresent() {
    return std::system("convert -version > /dev/null 2>&1") == 0;
}

// Both directions of the mask blur: the rows, then the transposed result's
// rows, which restores the orientation.
std::vector<uint8_t> ourBlur(const std::vector<uint8_t>& image, int32_t side, double r, int32_t passes) {
    std::vector<uint8_t> across(image.size()), both(image.size());
    EXPECT_TRUE(blurMaskRowsTransposed(r, image.data(), side, across.data(), side, side, side, passes));
    EXPECT_TRUE(blurMaskRowsTransposed(r, across.data(), side, both.data(), side, side, side, passes));
    return both;
}

// The box of radius r as a kernel of weights: r pixels wide about the
// centre, the end pixels weighted by the fraction they cover.
std::string boxKernel(double r, bool across) {
    const double d = r * 0.5 - 0.5;
    const int32_t h = int32_t(std::trunc(d));
    const double end = d - h;
    std::vector<double> weights;
    if (end > 0) weights.push_back(end);
    for (int32_t i = -h; i <= h; ++i) weights.push_back(1);
    if (end > 0) weights.push_back(end);
    std::string text =
        across ? std::to_string(weights.size()) + "x1:" : "1x" + std::to_string(weights.size()) + ":";
    for (size_t i = 0; i < weights.size(); ++i) text += (i ? "," : "") + std::to_string(weights[i]);
    return text;
}

TEST(BoxBlur, AgreesWithImageMagicksConvolution) {
    NIMBRA_REQUIRE_PEER(magickPresent(), "ImageMagick's convert (imagemagick)");
    // Random grey values inside a black margin wider than any pass reaches.
    constexpr int32_t kSide = 56, kMargin = 14;
    std::mt19937 rng(11);
    std::vector<uint8_t> noise(size_t(kSide) * kSide, 0), square(noise.size(), 0);
    for (int32_t y = kMargin; y < kSide - kMargin; ++y)
        for (int32_t x = kMargin; x < kSide - kMargin; ++x) {
            noise[size_t(y * kSide + x)] = uint8_t(rng());
            square[size_t(y * kSide + x)] = 255;
        }
    // The box itself, whole and fractional radii, one and three passes. We
    // round to bytes after every pass and direction, ImageMagick only at
    // the end; a radius whose end weight is no multiple of the kernel's
    // fixed-point step (5.3) adds the difference of that step.
    struct Case {
        double r;
        int32_t passes;
        int32_t tolerance;
    } cases[] = {{3, 1, 2}, {5, 1, 2}, {4, 1, 2}, {6, 3, 6}, {5, 3, 6}, {5.3, 1, 4}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> ours = ourBlur(noise, kSide, c.r, c.passes);
        // One iteration of ImageMagick runs the list's kernels in turn.
        const std::string kernel = boxKernel(c.r, true) + ";" + boxKernel(c.r, false);
        const std::vector<uint8_t> theirs = magickConvolve(noise, kSide, kernel, c.passes);
        ASSERT_EQ(theirs.size(), ours.size()) << "convert failed on " << kernel;
        int32_t worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, c.tolerance) << "r " << c.r << " passes " << c.passes;
    }
    // Three passes of a box of 5 approximate a Gaussian of variance
    // 3 * (5 * 5 - 1) / 12 = 6: at the edges of a white square the profiles
    // differ by the approximation's error, under 3 levels, and by our six
    // passes each rounding down.
    const std::vector<uint8_t> ours = ourBlur(square, kSide, 5, 3);
    const std::vector<uint8_t> gauss =
        magickConvolve(square, kSide, "Gaussian:0x" + std::to_string(std::sqrt(6.0)), 1);
    ASSERT_EQ(gauss.size(), ours.size());
    int32_t worst = 0;
    int64_t sum = 0, edge = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int32_t d = std::abs(ours[i] - gauss[i]);
        worst = std::max(worst, d);
        if (gauss[i] != 0 && gauss[i] != 255) sum += d, ++edge;
    }
    EXPECT_LE(worst, 9);
    ASSERT_GT(edge, 0);
    EXPECT_LE(double(sum) / double(edge), 3.0) << "on average over the blurred edges";
    EXPECT_GT(worst, 0) << "a box is not a Gaussian";
}

// Skia's Gaussian blur of the same white square, read from the fixture its
// peer script wrote: three box passes of 5 must follow that profile within
// the same bounds as ImageMagick's Gaussian above.
TEST(BoxBlur, FollowsSkiasGaussianProfile) {
    constexpr int32_t kSide = 56, kMargin = 14;
    std::FILE* f = std::fopen(FILTER_FIXTURES "/skia_blur_square.pgm", "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(std::fscanf(f, "P5 %d %d %d", &w, &h, &max), 3);
    ASSERT_EQ(w, kSide);
    ASSERT_EQ(h, kSide);
    std::fgetc(f);
    std::vector<uint8_t> skia(size_t(kSide) * kSide);
    ASSERT_EQ(std::fread(skia.data(), 1, skia.size(), f), skia.size());
    std::fclose(f);
    std::vector<uint8_t> square(skia.size(), 0);
    for (int32_t y = kMargin; y < kSide - kMargin; ++y)
        for (int32_t x = kMargin; x < kSide - kMargin; ++x) square[size_t(y * kSide + x)] = 255;
    const std::vector<uint8_t> ours = ourBlur(square, kSide, 5, 3);
    int32_t worst = 0;
    int64_t sum = 0, edge = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int32_t d = std::abs(ours[i] - skia[i]);
        worst = std::max(worst, d);
        if (skia[i] != 0 && skia[i] != 255) sum += d, ++edge;
    }
    EXPECT_LE(worst, 9);
    ASSERT_GT(edge, 0);
    EXPECT_LE(double(sum) / double(edge), 3.0) << "on average over the blurred edges";
    // The square's centre stays white and its corners black in both.
    EXPECT_EQ(ours[size_t(kSide / 2 * kSide + kSide / 2)], 255);
    EXPECT_EQ(ours[0], 0);
}

} // namespace
} // namespace player
