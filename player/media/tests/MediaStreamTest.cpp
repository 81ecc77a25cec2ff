// Media streams: the reader that makes a picked picture's encoded bytes
// readable 8,192 at a time from its worker, its notices on the main thread
// with the counted reference they need, and the picture's encoding.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <thread>

#include "gc/GCHeap.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/tests/AsyncTestSupport.h"
#include "player/media/MediaBuffer.h"
#include "player/media/MediaStreamReader.h"

namespace player {
namespace {

class Bytes : public MediaDataSource {
public:
    explicit Bytes(uint32_t n, bool loads = true) : loads_(loads) {
        for (uint32_t i = 0; i < n; ++i) data_.push_back(uint8_t(i * 31 + 7));
    }
    bool read(void* destination, uint32_t offset, uint32_t size) override {
        if (uint64_t(offset) + size > data_.size()) return false;
        std::copy_n(data_.begin() + offset, size, static_cast<uint8_t*>(destination));
        return true;
    }
    bool isLoaded() override { return loaded_; }
    uint32_t availableSize() override { return loaded_ ? uint32_t(data_.size()) : 0; }
    bool load() override { return loaded_ = loads_; }

    std::vector<uint8_t> data_;

private:
    bool loads_;
    std::atomic<bool> loaded_{false};
};

// The script side: every event as text, and what the reader shows then.
class Client : public MediaStreamClient {
public:
    void holdStream(bool hold) override {
        held = hold;
        holds += hold ? "+" : "-";
    }
    void streamNotice(const MediaStreamNotice& n) override {
        if (n.ioError) events.push_back("ioError 2032");
        if (n.progress) {
            events.push_back("progress " + std::to_string(n.loaded) + "/" + std::to_string(n.total));
            available.push_back(reader->bytesAvailable());
        }
        if (n.complete) events.push_back("complete");
        if (n.close) events.push_back("close");
        if (onNotice) onNotice();
    }
    MediaStreamReader* reader = nullptr;
    std::vector<std::string> events;
    std::vector<uint32_t> available;
    bool held = false;
    std::string holds;
    std::function<void()> onNotice;
};

class MediaStreamTest : public ::testing::Test {
public:
    void SetUp() override {
        HXgc::GCHeapConfig config;
        config.initialPages = 64;
        HXgc::GCHeap::init(config);
        reader = new MediaStreamReader(manager, &player, &client);
        client.reader = reader;
    }
    void TearDown() override {
        reader->forgetClient();
        for (int i = 0; i < 2000 && !reader->isDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        manager.reap(nullptr);
        HXgc::GCHeap::destroy();
    }
    // Delivers notices until the last event is `until` (or two seconds pass).
    void pumpUntil(const std::string& until) {
        for (int i = 0; i < 2000; ++i) {
            player.pumpMessages(1000);
            if (!client.events.empty() && client.events.back() == until) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "no " << until;
    }

    ASyncManager manager;
    testing::TestPlayer player{manager};
    Client client;
    MediaStreamReader* reader = nullptr;
};

TEST_F(MediaStreamTest, BytesBecomeReadableAStepAtATime) {
    auto* source = new Bytes(20000);
    reader->attachSource(std::unique_ptr<MediaDataSource>(source));
    EXPECT_FALSE(reader->isLoaded());
    EXPECT_TRUE(reader->closed());
    reader->open();
    EXPECT_TRUE(client.held);
    pumpUntil("complete");
    const std::vector<std::string> expected = {"progress 8192/20000", "progress 16384/20000",
                                               "progress 20000/20000", "complete"};
    EXPECT_EQ(client.events, expected);
    EXPECT_EQ(client.available, (std::vector<uint32_t>{8192, 16384, 20000}));
    // Held while the work was in flight, let go once it completed.
    EXPECT_FALSE(client.held);
    EXPECT_EQ(client.holds, "+-");
    EXPECT_TRUE(reader->closed());
    EXPECT_TRUE(reader->isLoaded());

    std::vector<uint8_t> got(20000);
    EXPECT_TRUE(reader->read(got.data(), 19996));
    EXPECT_EQ(reader->bytesAvailable(), 4u);
    // Ten of four: nothing read, the position kept.
    EXPECT_FALSE(reader->read(got.data() + 19996, 10));
    EXPECT_EQ(reader->bytesAvailable(), 4u);
    EXPECT_TRUE(reader->read(got.data() + 19996, 4));
    EXPECT_EQ(got, source->data_);

    // Opened again, the same data from the start.
    client.events.clear();
    client.available.clear();
    reader->open();
    pumpUntil("complete");
    EXPECT_EQ(client.events, expected);
    EXPECT_EQ(reader->bytesAvailable(), 20000u);
}

TEST_F(MediaStreamTest, EmptyDataCompletesWithoutProgress) {
    reader->attachSource(std::make_unique<Bytes>(0));
    reader->open();
    pumpUntil("complete");
    EXPECT_EQ(client.events, std::vector<std::string>{"complete"});
    EXPECT_FALSE(client.held);
}

TEST_F(MediaStreamTest, FailuresAreStreamErrors) {
    // No source.
    reader->open();
    pumpUntil("ioError 2032");
    EXPECT_EQ(client.events, std::vector<std::string>{"ioError 2032"});
    EXPECT_FALSE(client.held);
    EXPECT_TRUE(reader->closed());
    // A source that cannot make its bytes.
    client.events.clear();
    reader->attachSource(std::make_unique<Bytes>(100, false));
    reader->open();
    pumpUntil("ioError 2032");
    EXPECT_EQ(client.events, std::vector<std::string>{"ioError 2032"});
    EXPECT_FALSE(reader->isLoaded());
    EXPECT_FALSE(client.held);
}

TEST_F(MediaStreamTest, CloseEndsTheWorkWithACloseEvent) {
    reader->attachSource(std::make_unique<Bytes>(100000));
    // The listener of the first step closes the stream.
    client.onNotice = [this] {
        if (client.events.size() == 1) reader->close();
    };
    reader->open();
    pumpUntil("close");
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 8192/100000", "close"}));
    EXPECT_EQ(reader->bytesAvailable(), 8192u);
    EXPECT_FALSE(client.held);
    // Closing a closed stream asks nothing more.
    reader->close();
    player.pumpMessages(1000);
    EXPECT_EQ(client.events.size(), 2u);
}

// The mean difference of a JPEG's decoded pixels from the picture's.
double jpegDifference(const std::vector<uint8_t>& jpeg, const hostcg::Image& picture) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    EXPECT_EQ(int(d.output_width), picture.width());
    EXPECT_EQ(int(d.output_height), picture.height());
    std::vector<uint8_t> row(size_t(d.output_width) * 3);
    double sum = 0;
    for (int y = 0; d.output_scanline < d.output_height; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int x = 0; x < int(d.output_width); ++x) {
            const uint32_t p = picture.bitmap().pixel(x, y);
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(row[size_t(x) * 3 + size_t(c)]) - int((p >> (16 - 8 * c)) & 0xFF));
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return sum / (3.0 * picture.width() * picture.height());
}

hostcg::Image gradient(int w, int h, uint8_t alpha) {
    hostcg::BitmapContext pixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.setPixel(x, y,
                            hostcg::premultiply(uint32_t(alpha) << 24 | uint32_t(x * 255 / w) << 16 |
                                                uint32_t(y * 255 / h) << 8 | 0x60));
    return hostcg::Image(std::move(pixels));
}

TEST(MediaBuffer, AnOpaquePictureIsJpegAndOneWithAlphaPng) {
    const hostcg::Image opaque = gradient(120, 90, 0xFF);
    MediaBufferSource jpeg;
    EXPECT_FALSE(jpeg.load()); // no picture yet
    for (int info :
         {MediaBuffer::kAlphaNone, MediaBuffer::kAlphaNoneSkipLast, MediaBuffer::kAlphaNoneSkipFirst}) {
        jpeg.setImage(opaque, info);
        EXPECT_FALSE(jpeg.isLoaded());
        EXPECT_EQ(jpeg.availableSize(), 0u);
        ASSERT_TRUE(jpeg.load());
        ASSERT_TRUE(jpeg.isLoaded());
        std::vector<uint8_t> bytes(jpeg.availableSize());
        ASSERT_GT(bytes.size(), 2u);
        ASSERT_TRUE(jpeg.read(bytes.data(), 0, uint32_t(bytes.size())));
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_LT(jpegDifference(bytes, opaque), 2.0) << info;
        // Past the end nothing is read.
        EXPECT_FALSE(jpeg.read(bytes.data(), 1, uint32_t(bytes.size())));
    }

    const hostcg::Image translucent = gradient(40, 30, 0x80);
    MediaBufferSource png;
    png.setImage(translucent, MediaBuffer::kAlphaPremultipliedLast);
    ASSERT_TRUE(png.load());
    std::vector<uint8_t> bytes(png.availableSize());
    ASSERT_TRUE(png.read(bytes.data(), 0, uint32_t(bytes.size())));
    std::optional<hostcg::Image> back = hostcg::Image::fromPNG(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bitmap(), translucent.bitmap());
}

} // namespace
} // namespace player
