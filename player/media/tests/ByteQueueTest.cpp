// The byte queues against a plain model: chunk sizes and the process-wide
// counter, recycling, reset by consume, the file queue over its private
// temporary file, the send channel's flush and states, and clampToInt32.
#include "player/media/ChunkedByteQueue.h"
#include "player/media/FileByteQueue.h"
#include "player/media/QueuedSendChannel.h"

#include "player/foundation/ASyncManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace player {
namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

TEST(ChunkedByteQueue, TenBytesTakeOneBlock) {
    uint64_t before = ChunkedByteQueue::chunkBytes();
    {
        ChunkedByteQueue q;
        ASSERT_EQ(q.append("0123456789", 10), 1);
        EXPECT_EQ(q.chunkCount(), 1);
        EXPECT_EQ(q.capacity(), 65528);
        EXPECT_EQ(ChunkedByteQueue::chunkBytes() - before, 65528u);
        EXPECT_EQ(q.available(), 10);
        char out[10];
        EXPECT_EQ(q.read(out, 10, true), 10);
        EXPECT_EQ(std::string(out, 10), "0123456789");
        EXPECT_EQ(q.available(), 10);
        // Filling the chunk grows by at least doubling.
        std::vector<uint8_t> fill(65518);
        ASSERT_EQ(q.append(fill.data(), int(fill.size())), 1);
        EXPECT_EQ(q.capacity(), 2 * 65528);
    }
    EXPECT_EQ(ChunkedByteQueue::chunkBytes(), before);
}

TEST(ChunkedByteQueue, MatchesAModelAndSettlesOnItsChunks) {
    ChunkedByteQueue q;
    std::deque<uint8_t> model;
    std::mt19937 rng(5);
    uint64_t settled = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> in = pattern(rng() % 50000, uint32_t(round));
        ASSERT_EQ(q.append(in.data(), int(in.size())), 1);
        model.insert(model.end(), in.begin(), in.end());
        // Always leave a byte, so that no consume resets the queue.
        int take = model.size() > 1 ? int(rng() % (model.size() - 1)) : 0;
        std::vector<uint8_t> out(size_t(take) + 1);
        if (round % 3 == 0) {
            ASSERT_EQ(q.consume(take), 1);
        } else {
            ASSERT_EQ(q.read(out.data(), take, false), take);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + take, model.begin())) << round;
        }
        model.erase(model.begin(), model.begin() + take);
        ASSERT_EQ(q.available(), int(model.size()));
        if (round == 200) settled = ChunkedByteQueue::chunkBytes();
    }
    // Steady traffic after warm-up allocates nothing more.
    EXPECT_EQ(ChunkedByteQueue::chunkBytes(), settled);
    std::vector<uint8_t> rest(model.size());
    ASSERT_EQ(q.read(rest.data(), int(rest.size()), false), int(rest.size()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), model.begin()));
}

TEST(ChunkedByteQueue, ReadingPastAChunkRecyclesIt) {
    ChunkedByteQueue q;
    std::vector<uint8_t> in = pattern(65528 + 100, 1);
    ASSERT_EQ(q.append(in.data(), 65528), 1);
    ASSERT_EQ(q.chunkCount(), 1);
    ASSERT_EQ(q.append(in.data() + 65528, 100), 1);
    ASSERT_EQ(q.chunkCount(), 2);
    std::vector<uint8_t> out(65529);
    ASSERT_EQ(q.read(out.data(), 65528, false), 65528);
    ASSERT_EQ(q.read(out.data() + 65528, 1, false), 1);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    // The first chunk is at the tail now: the queue's room grew by it
    // without allocating.
    uint64_t before = ChunkedByteQueue::chunkBytes();
    std::vector<uint8_t> more = pattern(65528 + 60000, 2);
    ASSERT_EQ(q.append(more.data(), int(more.size())), 1);
    EXPECT_EQ(ChunkedByteQueue::chunkBytes(), before);
    EXPECT_EQ(q.chunkCount(), 2);
    std::vector<uint8_t> back(size_t(q.available()));
    ASSERT_EQ(q.read(back.data(), int(back.size()), false), int(back.size()));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 99, in.begin() + 65529));
    EXPECT_TRUE(std::equal(back.begin() + 99, back.end(), more.begin()));
}

TEST(ChunkedByteQueue, ConsumeOfExactlyWhatIsThereResets) {
    ChunkedByteQueue q;
    uint64_t before = ChunkedByteQueue::chunkBytes();
    std::vector<uint8_t> in = pattern(1000, 3);
    ASSERT_EQ(q.append(in.data(), 1000), 1);
    EXPECT_EQ(q.consume(1001), 0);
    EXPECT_EQ(q.available(), 1000);
    ASSERT_EQ(q.consume(1000), 1);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.chunkCount(), 0);
    EXPECT_EQ(ChunkedByteQueue::chunkBytes(), before);
    // Usable again afterwards.
    ASSERT_EQ(q.append(in.data(), 5), 1);
    uint8_t b[5];
    EXPECT_EQ(q.read(b, 5, false), 5);
    EXPECT_EQ(b[4], in[4]);
}

TEST(ChunkedByteQueue, RefusesBadArguments) {
    ChunkedByteQueue q;
    EXPECT_EQ(q.append(nullptr, 4), 0);
    EXPECT_EQ(q.append("x", -1), 0);
    EXPECT_EQ(q.append(nullptr, 0), 1);
    EXPECT_EQ(q.consume(-1), 0);
    EXPECT_EQ(q.read(nullptr, 4, false), 0);
    EXPECT_EQ(q.chunkCount(), 0);
}

TEST(FileByteQueue, KeepsBytesInAPrivateFile) {
    FileByteQueue q;
    ASSERT_TRUE(q.hasFile());
    EXPECT_TRUE(q.isEmpty());
    std::vector<uint8_t> in = pattern(300000, 4);
    ASSERT_EQ(q.append(in.data(), int(in.size())), 1);
    EXPECT_EQ(q.writePosition(), 300000);
    EXPECT_EQ(q.available(), 300000);
    std::vector<uint8_t> out(1000);
    ASSERT_EQ(q.read(out.data(), 1000, true), 1000);
    EXPECT_EQ(q.readPosition(), 0);
    ASSERT_EQ(q.read(out.data(), 1000, false), 1000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    EXPECT_EQ(q.readPosition(), 1000);
    // Consume stops at the write position; emptiness is read = write.
    EXPECT_EQ(q.consume(1 << 30), 1);
    EXPECT_EQ(q.readPosition(), 300000);
    EXPECT_TRUE(q.isEmpty());
    q.setReadPosition(400000);
    EXPECT_EQ(q.readPosition(), 300000);
    q.setReadPosition(123);
    ASSERT_EQ(q.read(out.data(), 10, false), 10);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, in.begin() + 123));
    q.reset();
    EXPECT_EQ(q.writePosition(), 0);
    EXPECT_EQ(q.read(out.data(), 10, false), 0);
}

TEST(FileByteQueue, TheFileIsOwnerOnlyAndGoesWithTheQueue) {
    PrivateTempFile file;
    ASSERT_TRUE(file.open());
    std::string path = file.path();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(file.reset());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    std::string second = file.path();
    file.close();
    EXPECT_NE(access(second.c_str(), F_OK), 0);
    EXPECT_NE(access(second.substr(0, second.rfind('/')).c_str(), F_OK), 0);
}

TEST(ClampToInt32, ClampsAndSays) {
    struct Case {
        int64_t in;
        int32_t out;
        bool clamped;
    };
    for (Case c : {Case{-5, 0, true}, Case{3000000000LL, 2147483647, true}, Case{1000, 1000, false},
                   Case{2147483647, 2147483647, false}}) {
        int32_t out = -1;
        EXPECT_EQ(clampToInt32(c.in, &out), c.clamped) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// A transport that takes what its script says.
class ScriptedChannel : public QueuedSendChannel {
public:
    using QueuedSendChannel::QueuedSendChannel;
    std::vector<int> takes; // per call; past the end: everything
    std::string sent;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> events;

protected:
    int sendRaw(const void* bytes, int n) override {
        size_t call = calls_++;
        int take = call < takes.size() ? std::min(takes[call], n) : n;
        if (take > 0) sent.append(static_cast<const char*>(bytes), size_t(take));
        return take;
    }
    void sendProgress(int pending, int total) override { progress.push_back({pending, total}); }
    void connectResult(bool failed) override { events.push_back(failed ? "failed" : "connected"); }
    void closed() override { events.push_back("closed"); }
    void closeTransport() override { events.push_back("transport closed"); }

private:
    size_t calls_ = 0;
};

TEST(QueuedSendChannel, QueuesUntilConnectedThenFlushes) {
    ASyncManager manager;
    auto* c = new ScriptedChannel(manager, nullptr);
    c->writeText("dropped");
    EXPECT_TRUE(c->sendQueue().isEmpty());
    c->setState(1, false);
    c->writeText("hello ");
    c->writeByte('w');
    c->write("orld", 4);
    c->flush(); // not connected yet
    EXPECT_EQ(c->sent, "");
    c->setState(QueuedSendChannel::kConnected, false);
    c->takes = {3, 0};
    c->flush();
    EXPECT_EQ(c->sent, "hel");
    EXPECT_EQ(c->progress, (std::vector<std::pair<int, int>>{{8, 3}}));
    c->flush(); // takes 0 on its first call: no progress
    EXPECT_EQ(c->progress.size(), 1u);
    c->flush();
    EXPECT_EQ(c->sent, "hello world");
    EXPECT_EQ(c->bytesSent(), 11);
    EXPECT_EQ(c->progress.back(), (std::pair<int, int>{0, 11}));
    EXPECT_TRUE(c->sendQueue().isEmpty());
    c->setState(QueuedSendChannel::kClosed, false);
    EXPECT_EQ(c->events, (std::vector<std::string>{"connected", "closed", "transport closed"}));
    EXPECT_TRUE(c->isCancelled());
}

TEST(QueuedSendChannel, ClosingBeforeConnectingFailsTheConnect) {
    ASyncManager manager;
    auto* c = new ScriptedChannel(manager, nullptr, 1);
    c->setState(QueuedSendChannel::kClosed, true);
    EXPECT_EQ(c->events, (std::vector<std::string>{"failed", "transport closed"}));
    auto* quiet = new ScriptedChannel(manager, nullptr, QueuedSendChannel::kConnected);
    quiet->setState(QueuedSendChannel::kClosed, true);
    EXPECT_EQ(quiet->events, (std::vector<std::string>{"transport closed"}));
}

} // namespace
} // namespace player
