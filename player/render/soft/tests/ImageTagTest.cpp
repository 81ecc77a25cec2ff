#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "player/foundation/WorkerJob.h"
#include "player/foundation/WorkerRunContext.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"

#include "player/geometry/TagBuffer.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/ImageTagDecoder.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "player/render/soft/tests/JpegTestSupport.h"
#include "player/render/soft/tests/PngTestSupport.h"

namespace player {
namespace {

// Content-file tags as the builder writes them: a long header, the
// character id, then the body.
Bytes tag(int code, const Bytes& body) {
    Bytes out;
    const uint16_t header = uint16_t(code << 6 | 0x3F);
    out.push_back(uint8_t(header));
    out.push_back(uint8_t(header >> 8));
    const uint32_t length = uint32_t(body.size() + 2);
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(length >> s));
    out.push_back(7); // character id 7
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes lossless(int code, uint8_t format, uint16_t w, uint16_t h, const Bytes& raw, int colorCount = 0) {
    Bytes body = {format, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    if (colorCount) body.push_back(uint8_t(colorCount - 1));
    const Bytes packed = zlibCompress(raw);
    body.insert(body.end(), packed.begin(), packed.end());
    return tag(code, body);
}

class TagHost : public TestRenderHost {
public:
    ImageBuilder* imageBuilder() override { return &decoder; }
    ImageTagDecoder decoder;
};

// A store over tag bytes that the test keeps alive.
class TagStore {
public:
    TagStore(TagHost& host, const Bytes& bytes) : bytes_(bytes) {
        buffer_ = TagBuffer::create(bytes_.data(), int32_t(bytes_.size()), int32_t(bytes_.size()));
        BitmapTagRecord record;
        record.holder = buffer_;
        record.length = int32_t(bytes_.size());
        store = std::make_unique<SBitmapCore>(&host, record);
        buffer_->release();
    }
    std::unique_ptr<SBitmapCore> store;

private:
    Bytes bytes_;
    TagBuffer* buffer_;
};

uint32_t word(SBitmapCore& store, int x, int y) {
    return reinterpret_cast<const uint32_t*>(store.bits() + y * store.rowBytes())[x];
}

TEST(ImageTags, LosslessThirtyTwoBitRowsAreSwappedFromBigEndian) {
    TagHost host;
    const Bytes raw = {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x00, 0x01};
    TagStore t(host, lossless(20, 5, 2, 1, raw));
    host.decoder.buildBits(t.store.get(), &host, nullptr, true);
    EXPECT_EQ(t.store->width(), 2);
    EXPECT_EQ(t.store->format(), kBitmapArgb32);
    EXPECT_EQ(t.store->bits(), nullptr) << "header only";
    ASSERT_NE(t.store->cacheItem(), nullptr);
    t.store->lockBits(0); // the first lock decodes
    ASSERT_NE(t.store->data(), nullptr);
    EXPECT_EQ(word(*t.store, 0, 0), 0xFF102030u);
    EXPECT_EQ(word(*t.store, 1, 0), 0x80400001u);
    EXPECT_FALSE(t.store->hasAlpha());
    t.store->unlockBits();
    EXPECT_EQ(host.bitmapCache().bytes(BitmapCacheItem::kImageBits), 8u);
    // Purged, it decodes again on the next lock.
    host.bitmapCache().purgeBytes(1);
    EXPECT_EQ(t.store->bits(), nullptr);
    t.store->lockBits(0);
    EXPECT_EQ(word(*t.store, 1, 0), 0x80400001u);
    t.store->unlockBits();
}

TEST(ImageTags, LosslessFormatsAndTheirFaults) {
    TagHost host;
    // 16-bit pixels, big-endian in the tag.
    TagStore rgb16(host, lossless(20, 4, 2, 1, {0x7C, 0x00, 0x00, 0x1F}));
    host.decoder.buildBits(rgb16.store.get(), &host, nullptr, false);
    ASSERT_NE(rgb16.store->bits(), nullptr);
    rgb16.store->lockBits(0);
    EXPECT_EQ(pixelAt(*rgb16.store, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*rgb16.store, 1, 0), 0xFF0000FFu);
    rgb16.store->unlockBits();

    // A tag 36 colour table keeps its alpha 0x80 and the store is transparent.
    TagStore indexed(host,
                     lossless(36, 3, 2, 2, {10, 20, 30, 255, 40, 50, 60, 0x80, 0, 1, 0, 0, 1, 0, 0, 0}, 2));
    host.decoder.buildBits(indexed.store.get(), &host, nullptr, false);
    ASSERT_NE(indexed.store->bits(), nullptr);
    EXPECT_TRUE(indexed.store->hasAlpha());
    EXPECT_EQ(indexed.store->palette()->colors[1], 0x8028323Cu);
    indexed.store->lockBits(0);
    EXPECT_EQ(pixelAt(*indexed.store, 1, 0), 0x8028323Cu);
    EXPECT_EQ(pixelAt(*indexed.store, 0, 1), 0x8028323Cu);
    indexed.store->unlockBits();
    // Tag 20 colours are opaque.
    TagStore opaque(host, lossless(20, 3, 1, 1, {1, 2, 3, 0, 0, 0, 0}, 1));
    host.decoder.buildBits(opaque.store.get(), &host, nullptr, false);
    ASSERT_NE(opaque.store->bits(), nullptr);
    EXPECT_EQ(opaque.store->palette()->colors[0], 0xFF010203u);

    // Format 7 and up, and 6 (a frame source's, without memory), fail quietly.
    for (uint8_t format : {7, 6}) {
        TagStore badFormat(host, lossless(20, format, 2, 220, {0, 0, 0, 0}));
        host.decoder.buildBits(badFormat.store.get(), &host, nullptr, false);
        EXPECT_EQ(badFormat.store->bits(), nullptr) << int(format);
        EXPECT_FALSE(host.contentError);
    }

    // A stream that ends early leaves the rows it reached; the rest are zero.
    Bytes twoRows = lossless(20, 5, 1, 4, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6});
    TagStore shortStream(host, twoRows);
    host.decoder.buildBits(shortStream.store.get(), &host, nullptr, false);
    ASSERT_NE(shortStream.store->bits(), nullptr);
    EXPECT_EQ(word(*shortStream.store, 0, 1), 0xFF040506u);
    EXPECT_EQ(word(*shortStream.store, 0, 3), 0u);

    // A size the player refuses gets no pixels.
    host.maxPixels = 10;
    TagStore large(host, lossless(20, 5, 4, 4, Bytes(64, 0xFF)));
    host.decoder.buildBits(large.store.get(), &host, nullptr, false);
    EXPECT_EQ(large.store->bits(), nullptr);
    EXPECT_EQ(large.store->width(), 4);

    // A malformed header marks the content.
    TagStore broken(host, {0x3F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF});
    host.decoder.buildBits(broken.store.get(), &host, nullptr, false);
    EXPECT_TRUE(host.contentError);
}

TEST(ImageTags, SniffedTagsDecodeAsPngOrGif) {
    EXPECT_EQ(ImageTagDecoder::sniff(reinterpret_cast<const uint8_t*>("GIF89a..."), 9), kImageGif);
    EXPECT_EQ(ImageTagDecoder::sniff(reinterpret_cast<const uint8_t*>("GIF87a"), 6), kImageGif);
    EXPECT_EQ(ImageTagDecoder::sniff(reinterpret_cast<const uint8_t*>("QTF!"), 4), kImageQtf);
    const uint8_t xr[] = {0x49, 0x49, 0xBC, 0x01};
    EXPECT_EQ(ImageTagDecoder::sniff(xr, 4), kImageJpegXr);
    EXPECT_EQ(ImageTagDecoder::sniff(xr, 2), kImageJpeg);

    TagHost host;
    const Bytes png =
        pngFile({pngChunk("IHDR", pngHeaderData(2, 1, 8, 6)),
                 pngChunk("IDAT", zlibCompress({0, 255, 0, 0, 255, 0, 0, 255, 128})), pngChunk("IEND", {})});
    TagStore pngTag(host, tag(21, png));
    host.decoder.buildBits(pngTag.store.get(), &host, nullptr, true);
    EXPECT_EQ(pngTag.store->width(), 2);
    EXPECT_TRUE(pngTag.store->hasAlpha());
    host.decoder.buildBits(pngTag.store.get(), &host, nullptr, false);
    ASSERT_NE(pngTag.store->bits(), nullptr);
    EXPECT_EQ(word(*pngTag.store, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(word(*pngTag.store, 1, 0), 0x8000007Fu);

    // A GIF 1 × 1 of index 1 in a 2-entry table.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 9,  8,
                       7,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x4C, 0x01, 0, ';'};
    TagStore gifTag(host, tag(21, gif));
    host.decoder.buildBits(gifTag.store.get(), &host, nullptr, true);
    EXPECT_TRUE(gifTag.store->alphaNeedsDecode());
    EXPECT_FALSE(queryHasAlpha(gifTag.store.get(), &host)) << "decoded to find out";
    ASSERT_NE(gifTag.store->bits(), nullptr);
    EXPECT_EQ(gifTag.store->format(), kBitmap8Bit);
    gifTag.store->lockBits(0);
    EXPECT_EQ(pixelAt(*gifTag.store, 0, 0), 0xFF090807u);
    gifTag.store->unlockBits();

    // Data that is neither, nor JPEG, stays without pixels.
    TagStore jpeg(host, tag(21, {0xFF, 0xD8, 0xFF, 0xD9}));
    host.decoder.buildBits(jpeg.store.get(), &host, nullptr, false);
    EXPECT_EQ(jpeg.store->bits(), nullptr);
    EXPECT_FALSE(host.contentError);
}

Bytes alphaBody(const Bytes& jpeg, const Bytes& alphaRows, bool deblocking) {
    Bytes body;
    const uint32_t offset = uint32_t(jpeg.size());
    for (int s = 0; s < 32; s += 8) body.push_back(uint8_t(offset >> s));
    if (deblocking) body.insert(body.end(), {0, 1});
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    if (!alphaRows.empty()) {
        const Bytes packed = zlibCompress(alphaRows);
        body.insert(body.end(), packed.begin(), packed.end());
    }
    return body;
}

TEST(ImageTags, JpegTagsDecodeWithTheirAlphaPlanes) {
    EncodeSettings flat;
    flat.width = flat.height = 16;
    flat.quality = 100;
    Bytes red;
    for (int i = 0; i < 16 * 16; ++i) red.insert(red.end(), {200, 0, 0});
    const Bytes jpeg = encode(flat, red);
    TagHost host;

    TagStore plain(host, tag(21, jpeg));
    host.decoder.buildBits(plain.store.get(), &host, nullptr, true);
    EXPECT_EQ(plain.store->width(), 16);
    EXPECT_FALSE(plain.store->hasAlpha());
    host.decoder.buildBits(plain.store.get(), &host, nullptr, false);
    ASSERT_NE(plain.store->bits(), nullptr);
    EXPECT_NEAR(int(word(*plain.store, 5, 5) >> 16 & 0xFF), 200, 2);

    // Red 200 under alpha 100 becomes red 100, alpha 100.
    TagStore withAlpha(host, tag(35, alphaBody(jpeg, Bytes(16 * 16, 100), false)));
    host.decoder.buildBits(withAlpha.store.get(), &host, nullptr, true);
    EXPECT_TRUE(withAlpha.store->hasAlpha());
    host.decoder.buildBits(withAlpha.store.get(), &host, nullptr, false);
    ASSERT_NE(withAlpha.store->bits(), nullptr);
    EXPECT_EQ(word(*withAlpha.store, 3, 9) >> 16, 0x6464u);

    // A tag 90 whose alpha offset reaches the tag end is opaque.
    TagStore opaque(host, tag(90, alphaBody(jpeg, {}, true)));
    host.decoder.buildBits(opaque.store.get(), &host, nullptr, true);
    EXPECT_FALSE(opaque.store->hasAlpha());
    host.decoder.buildBits(opaque.store.get(), &host, nullptr, false);
    ASSERT_NE(opaque.store->bits(), nullptr);
    EXPECT_EQ(word(*opaque.store, 0, 0) >> 24, 0xFFu);

    // At 1/4 into a level, the alpha averaged over 4 × 4 bytes.
    Bytes ramp(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ramp[y * 16 + x] = uint8_t(x < 4 ? 40 : 120);
    TagStore reduced(host, tag(35, alphaBody(jpeg, ramp, false)));
    SBitmapCore level(&host);
    level.setFormat(kBitmapArgb32);
    level.setSize(4, 4);
    ASSERT_TRUE(host.decoder.decodeReduced(&level, reduced.store.get(), 4));
    EXPECT_EQ(level.width(), 4);
    EXPECT_EQ(word(level, 0, 0) >> 24, 40u);
    EXPECT_EQ(word(level, 1, 3) >> 24, 120u);
    EXPECT_TRUE(level.hasAlpha());

    // Tag 6 without the file's shared tables quietly has no pixels.
    TagStore tables(host, tag(6, jpeg));
    host.decoder.buildBits(tables.store.get(), &host, nullptr, false);
    EXPECT_EQ(tables.store->bits(), nullptr);
    EXPECT_FALSE(host.contentError);
}

TEST(ImageTags, ATagSixDecodesWithTheFilesSharedTables) {
    EncodeSettings settings;
    Bytes tablesOnly;
    const Bytes pixels = testPixels(settings);
    const Bytes abbreviated = encodeAbbreviated(settings, pixels, &tablesOnly);
    ASSERT_FALSE(abbreviated.empty());
    TagHost host;
    TagReader tablesReader;
    tablesReader.attach(tablesOnly.data(), 0, int32_t(tablesOnly.size()), int32_t(tablesOnly.size()));
    JpegDecoder shared(&host);
    bool fatal = false;
    ASSERT_TRUE(shared.open(&tablesReader, &fatal)) << "a stream of tables only is accepted";

    const Bytes bytes = tag(6, abbreviated);
    TagBuffer* buffer = TagBuffer::create(bytes.data(), int32_t(bytes.size()), int32_t(bytes.size()));
    BitmapTagRecord record;
    record.holder = buffer;
    record.length = int32_t(bytes.size());
    record.jpegTables = &shared;
    SBitmapCore store(&host, record);
    buffer->release();
    // As the player builds it: the size when the tag is read, the pixels
    // when first drawn, and again after the cache purged them. Each build
    // reads the image's header anew.
    host.decoder.buildBits(&store, &host, nullptr, true);
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = referenceDecode(encode(settings, pixels), 1, &w, &h);
    ASSERT_EQ(store.width(), w);
    EXPECT_EQ(store.bits(), nullptr);
    for (const char* build : {"first", "after a purge"}) {
        SCOPED_TRACE(build);
        store.releaseBits(false);
        host.decoder.buildBits(&store, &host, nullptr, false);
        ASSERT_NE(store.bits(), nullptr);
        EXPECT_TRUE(store.usesSharedJpegTables());
        // The same pixels as the complete file decodes to.
        ASSERT_EQ(store.width(), w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(word(store, x, y), expected[size_t(y) * w + x]) << x << "," << y;
    }
}

TEST(ImageTags, AReducedDecodeHalvesLosslessRowsStraightIntoTheLevel) {
    TagHost host;
    Bytes raw;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint32_t p = patternPixel(x, y);
            raw.insert(raw.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    TagStore t(host, lossless(20, 5, 100, 75, raw));
    SBitmapCore level(&host);
    EXPECT_FALSE(host.decoder.decodeReduced(&level, t.store.get(), 3));
    ASSERT_TRUE(host.decoder.decodeReduced(&level, t.store.get(), 2));
    EXPECT_EQ(level.width(), 50);
    EXPECT_EQ(level.height(), 37);
    auto mean = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8)
            out |= ((((a >> s) & 0xFF) + ((b >> s) & 0xFF) + ((c >> s) & 0xFF) + ((d >> s) & 0xFF)) / 4) << s;
        return out;
    };
    EXPECT_EQ(word(level, 10, 20),
              mean(patternPixel(20, 40), patternPixel(21, 40), patternPixel(20, 41), patternPixel(21, 41)));
    SBitmapCore quarter(&host);
    ASSERT_TRUE(host.decoder.decodeReduced(&quarter, t.store.get(), 4));
    EXPECT_EQ(quarter.width(), 25);
    EXPECT_EQ(
        word(quarter, 3, 2),
        mean(mean(patternPixel(12, 8), patternPixel(13, 8), patternPixel(12, 9), patternPixel(13, 9)),
             mean(patternPixel(14, 8), patternPixel(15, 8), patternPixel(14, 9), patternPixel(15, 9)),
             mean(patternPixel(12, 10), patternPixel(13, 10), patternPixel(12, 11), patternPixel(13, 11)),
             mean(patternPixel(14, 10), patternPixel(15, 10), patternPixel(14, 11), patternPixel(15, 11))));
    // Sniffed PNG data has no reduced decode.
    TagStore pngTag(host,
                    tag(21, pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 0)), pngChunk("IEND", {})})));
    EXPECT_FALSE(host.decoder.decodeReduced(&level, pngTag.store.get(), 2));
}

// An input the fuzzer saved: a lossless tag of eight bytes declaring
// 25,445 x 65,535 pixels over an empty stream, which once had a reduced
// decode allocate a gigabyte level and halve rows for minutes. The level's
// size is the player's to allow; a stream that ends before the rows fails
// the reduced decode, while the whole image still decodes with its missing
// rows as zero.
TEST(ImageTags, AReducedDecodeAsksTheSizeRuleAndFailsOnAShortStream) {
    std::ifstream in(std::string(FUZZ_REGRESSIONS) + "/image_tags/lossless-declares-25445x65535-empty-stream",
                     std::ios::binary);
    const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(input.size(), 8u);
    TagHost host;
    host.maxPixels = 1 << 20;
    TagStore saved(host, tag(20, Bytes(input.begin() + 1, input.end())));
    SBitmapCore refused(&host);
    EXPECT_FALSE(host.decoder.decodeReduced(&refused, saved.store.get(), 2));
    EXPECT_EQ(refused.bits(), nullptr);

    Bytes raw;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x) raw.insert(raw.end(), {0xFF, 0x40, 0x80, 0xC0});
    TagStore shortStream(host, lossless(20, 5, 100, 75, raw));
    SBitmapCore level(&host);
    EXPECT_FALSE(host.decoder.decodeReduced(&level, shortStream.store.get(), 2));
    host.decoder.buildBits(shortStream.store.get(), &host, nullptr, false);
    ASSERT_NE(shortStream.store->bits(), nullptr);
    EXPECT_EQ(word(*shortStream.store, 5, 9), 0xFF4080C0u);
    EXPECT_EQ(word(*shortStream.store, 5, 10), 0u);
}

class RecordingLoader : public DecodeCompletion {
public:
    void addRef() override { ++refs; }
    void release() override { --refs; }
    void decodeCompleted(SBitmapCore* store, bool decoded) override {
        ++completions;
        lastStore = store;
        lastDecoded = decoded;
    }
    int refs = 1;
    int completions = 0;
    SBitmapCore* lastStore = nullptr;
    bool lastDecoded = false;
};

Bytes rowsOf(int w, int h) {
    Bytes raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = patternPixel(x, y);
            raw.insert(raw.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    return raw;
}

// A load-time decode runs on a worker while the main thread's lock waits
// for it; the finish and the loader's report come on the main thread.
TEST(AsyncImageDecode, AWorkerDecodesWhileTheMainThreadWaits) {
    TagHost host;
    TagStore t(host, lossless(20, 5, 64, 48, rowsOf(64, 48)));
    SBitmapHandle* node = t.store->takeHandle();
    RecordingLoader loader;
    EXPECT_EQ(host.decoder.startAsyncDecode(&host, &loader, node, 4), nullptr) << "not a decoding load kind";
    WorkerJob* job = host.decoder.startAsyncDecode(&host, &loader, node, 2);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(host.postedJobs, (std::vector<WorkerJob*>{job}));
    EXPECT_EQ(host.decoder.startAsyncDecode(&host, &loader, node, 2), nullptr)
        << "one queued decode per store";
    EXPECT_EQ(loader.refs, 2);
    EXPECT_EQ(node->count(), 3);

    std::thread worker([job] {
        WorkerRunContext context;
        job->run(context);
    });
    t.store->lockBits(0); // waits for the worker's decode
    ASSERT_NE(t.store->data(), nullptr);
    EXPECT_EQ(pixelAt(*t.store, 63, 47), patternPixel(63, 47));
    t.store->unlockBits();
    worker.join();
    EXPECT_EQ(t.store->lockCount(), 0);
    job->complete(nullptr);
    EXPECT_EQ(loader.completions, 1);
    EXPECT_TRUE(loader.lastDecoded);
    EXPECT_EQ(loader.lastStore, t.store.get());
    EXPECT_EQ(host.bitmapCache().bytes(BitmapCacheItem::kImageBits), 64u * 48 * 4);
    job->destroy();
    EXPECT_EQ(loader.refs, 1);
    EXPECT_EQ(node->count(), 2);
    SBitmapHandle::release(node, false);
}

TEST(AsyncImageDecode, ACancelledDecodeStillHandsTheStoreBack) {
    TagHost host;
    TagStore t(host, lossless(20, 5, 32, 32, rowsOf(32, 32)));
    SBitmapHandle* node = t.store->takeHandle();
    RecordingLoader loader;
    WorkerJob* job = host.decoder.startAsyncDecode(&host, &loader, node, 16);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(cancelImageDecode(job));
    std::thread worker([job] {
        WorkerRunContext context;
        job->run(context);
    });
    // The wait ends although the job decoded nothing; the lock then decodes
    // on the main thread.
    t.store->lockBits(0);
    worker.join();
    EXPECT_FALSE(t.store->decodeQueued());
    ASSERT_NE(t.store->data(), nullptr);
    EXPECT_EQ(pixelAt(*t.store, 5, 6), patternPixel(5, 6));
    t.store->unlockBits();
    job->complete(nullptr);
    EXPECT_EQ(loader.completions, 0) << "a cancelled job reports nothing";
    job->destroy();
    EXPECT_EQ(loader.refs, 1);
    EXPECT_EQ(node->count(), 2);
    SBitmapHandle::release(node, false);
}

} // namespace
} // namespace player
