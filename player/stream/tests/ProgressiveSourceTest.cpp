// The progressive source over a stream core standing alone: files ffmpeg
// makes, read from the file system or handed over as a download in chunks
// of random sizes, turned into tags by the reader thread; the seek inside
// an MP4 file, the end of a cut QVD download, and the formats and
// downloads that give "NetStream.Play.StreamNotFound" or nothing at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "player/media/StreamMessage.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/ProgressiveSource.h"
#include "player/stream/tests/QvdTestTag.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

using nimbra::test::commandSucceeds;
using nimbra::test::programPresent;

class SourceCore : public NetStreamCore {
public:
    SourceCore() : NetStreamCore(nullptr, nullptr, nullptr) {}
    bool postStatus(const char* code, const char*, const char*, const char* details, ScriptObject*,
                    const char* const*, const ScriptAtom*, bool) override {
        std::lock_guard<std::mutex> guard(mutex);
        log.push_back(std::string(code) + (details ? std::string(" ") + details : ""));
        return false;
    }
    std::vector<std::string> statuses() {
        std::lock_guard<std::mutex> guard(mutex);
        return log;
    }
    std::mutex mutex;
    std::vector<std::string> log;
};

struct Tag {
    int type;
    uint32_t time;
    std::vector<uint8_t> bytes;
    bool operator==(const Tag& o) const { return type == o.type && time == o.time && bytes == o.bytes; }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes tags from the source (and runs its tick for the statuses) until
// `done` says so or `idle` passes without a new tag (ten seconds by
// default: the reader's thread can stall for seconds on a loaded machine).
std::vector<Tag> collect(ProgressiveSource* source, const std::function<bool(const std::vector<Tag>&)>& done,
                         std::chrono::seconds idle = std::chrono::seconds(10)) {
    std::vector<Tag> tags;
    auto last = std::chrono::steady_clock::now();
    while (!done(tags) && std::chrono::steady_clock::now() - last < idle) {
        source->tick();
        bool any = false;
        while (StreamMessage* m = source->takeTag()) {
            tags.push_back({m->type(), m->timestamp(),
                            std::vector<uint8_t>(m->payload(), m->payload() + m->payloadLength())});
            delete m;
            any = true;
        }
        if (any) last = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return tags;
}

// The temporary files this process holds open: their names (as the
// descriptors show them) and how many of them still have a name.
struct TempFiles {
    int open = 0, named = 0;
};
TempFiles heldTempFiles() {
    TempFiles held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.find("/temp.") == std::string::npos) continue;
        ++held.open;
        if (target.find(" (deleted)") == std::string::npos) ++held.named;
    }
    return held;
}

bool endedWith(const std::vector<Tag>& tags, int type, std::initializer_list<uint8_t> head) {
    if (tags.empty() || tags.back().type != type) return false;
    return std::equal(head.begin(), head.end(), tags.back().bytes.begin());
}

class ProgressiveFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/progressive-source-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string ff = "cd '" + dir_ +
                               "' && ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f "
                               "lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:v libx264 "
                               "-pix_fmt yuv420p -bf 0 -g 10 -c:a aac ";
        ok_ =
            commandSucceeds(ff + "late.mp4") &&
            commandSucceeds(ff + "-f f"
                                 "lv movie.qvd") &&
            commandSucceeds("cd '" + dir_ + "' && printf QVD | dd of=movie.qvd bs=1 count=3 conv=notrunc") &&
            commandSucceeds(std::string(ff).replace(ff.find("-t 2"), 4, "-t 6") + "-f f"
                                                                                  "lv long.qvd") &&
            commandSucceeds("cd '" + dir_ + "' && printf QVD | dd of=long.qvd bs=1 count=3 conv=notrunc");
    }
    static void TearDownTestSuite() { commandSucceeds("rm -rf '" + dir_ + "'"); }
    void SetUp() override {
        NIMBRA_REQUIRE_PEER(programPresent("ffmpeg"), "ffmpeg");
        ASSERT_TRUE(ok_) << "ffmpeg could not make the test files";
        // The reader thread runs in a frame of the player's heap.
        if (!HXgc::GCHeap::instance()) {
            HXgc::GCHeapConfig config;
            config.initialPages = 256;
            HXgc::GCHeap::init(config);
            ownHeap_ = true;
        }
    }
    void TearDown() override {
        if (source) source->release();
        source = nullptr;
        if (ownHeap_) HXgc::GCHeap::destroy();
    }
    ProgressiveSource* make(int version = 11) {
        source = new ProgressiveSource(&core, nullptr, version);
        return source;
    }
    // A download in chunks of 1 to 3,000 bytes, announcing the length of
    // the whole file (`total`, or these bytes when they are all of it).
    // Paced, each chunk waits (a bounded while) for the reader to have read
    // all there is.
    void download(const std::string& bytes, unsigned seed, bool withLength = true, int64_t total = -1,
                  bool paced = false) {
        std::mt19937 random(seed);
        if (total < 0) total = int64_t(bytes.size());
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 3000);
            source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data() + at), n,
                                withLength ? total : -1);
            at += n;
            for (int i = 0; paced && i < 500 && (source->received() < int64_t(at) || !source->readerIdle());
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        source->receiveData(nullptr, 0, -1);
    }

    static std::string dir_;
    static bool ok_;
    bool ownHeap_ = false;
    SourceCore core;
    ProgressiveSource* source = nullptr;
};

std::string ProgressiveFiles::dir_;
bool ProgressiveFiles::ok_ = false;

TEST_F(ProgressiveFiles, AnMp4FileAndItsDownloadInRandomChunksGiveTheSameTags) {
    const std::string path = dir_ + "/late.mp4";
    make()->open("file://" + path, path);
    const auto whole = collect(source, [](const std::vector<Tag>& t) {
        return endedWith(t, 9, {0x17, 0x02});
    });
    // onMetaData first, then the AVC and AAC sequence headers.
    ASSERT_GE(whole.size(), 4u);
    EXPECT_EQ(whole[0].type, 18);
    EXPECT_EQ(std::string(whole[0].bytes.begin() + 3, whole[0].bytes.begin() + 13), "onMetaData");
    EXPECT_EQ(whole[1].type, 9);
    EXPECT_EQ(whole[1].bytes[0], 0x17);
    EXPECT_EQ(whole[1].bytes[1], 0x00);
    EXPECT_EQ(whole[2].type, 9);
    EXPECT_EQ(whole[2].bytes[1], 0x01); // the first picture, at the same time
    int video = 0, audio = 0;
    for (const Tag& t : whole) video += t.type == 9, audio += t.type == 8;
    EXPECT_EQ(video, 50 + 2); // the pictures, the sequence header and its end
    EXPECT_GT(audio, 80);
    EXPECT_EQ(core.statuses(), std::vector<std::string>{"NetStream.Play.Start"});

    // The 'moov' box comes last: nothing until it is there.
    const std::string bytes = readFile(path);
    source->release();
    source = nullptr;
    for (unsigned seed : {1u, 2u}) {
        SourceCore fresh;
        ProgressiveSource* s = new ProgressiveSource(&fresh, nullptr, 11);
        s->open("http://localhost/late.mp4", "");
        s->receiveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() / 2,
                       int64_t(bytes.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        s->tick();
        EXPECT_EQ(s->takeTag(), nullptr);
        EXPECT_TRUE(fresh.statuses().empty());
        std::swap(source, s);
        download(bytes.substr(bytes.size() / 2), seed, true, int64_t(bytes.size()));
        const auto got = collect(source, [&](const std::vector<Tag>& t) { return t.size() >= whole.size(); });
        EXPECT_TRUE(got == whole) << "seed " << seed << ": " << got.size() << " tags";
        EXPECT_EQ(fresh.statuses(), std::vector<std::string>{"NetStream.Play.Start"});
        source->release();
        source = nullptr;
    }
}

// A cut MP4 download whose index comes first gives its whole samples and
// then its end, once the download's end says no more bytes come.
TEST_F(ProgressiveFiles, ACutMp4DownloadEndsAtItsFirstSampleNotWhole) {
    ASSERT_TRUE(commandSucceeds(
        "cd '" + dir_ + "' && ffmpeg -v error -y -i late.mp4 -c copy -movflags +faststart early.mp4"));
    const std::string bytes = readFile(dir_ + "/early.mp4");
    make(11)->open("http://localhost/early.mp4", "");
    download(bytes.substr(0, bytes.size() * 3 / 4), 3, false, -1, true);
    const auto got = collect(
        source,
        [this](const std::vector<Tag>&) { return (source->flags() & ProgressiveSource::kEndReached) != 0; },
        std::chrono::seconds(3));
    // Those the reader made before the end was seen.
    auto all = got;
    while (StreamMessage* m = source->takeTag()) {
        all.push_back({m->type(), m->timestamp(), {}});
        delete m;
    }
    EXPECT_GT(all.size(), 50u);
    EXPECT_EQ(source->flags() & ProgressiveSource::kEndReached, ProgressiveSource::kEndReached);
}

TEST_F(ProgressiveFiles, AnMp4SeekLandsOnTheSyncSampleBeforeTheTargetWithTheHeadersFirst) {
    const std::string path = dir_ + "/late.mp4";
    make()->open("file://" + path, path);
    const auto all = collect(source, [](const std::vector<Tag>& t) { return endedWith(t, 9, {0x17, 0x02}); });
    // The key frames: every 10th picture, 400 ms apart.
    std::vector<uint32_t> keys;
    for (const Tag& t : all)
        if (t.type == 9 && t.bytes[0] == 0x17 && t.bytes[1] == 1) keys.push_back(t.time);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[1], 400u);
    source->requestSeek(1100);
    const auto after = collect(source, [](const std::vector<Tag>& t) { return t.size() >= 4; });
    ASSERT_GE(after.size(), 4u);
    // The AVC and AAC headers at the landing time, then the key frame at 800.
    EXPECT_EQ(after[0].type, 9);
    EXPECT_EQ(after[0].bytes[1], 0);
    EXPECT_EQ(after[1].type, 8);
    EXPECT_EQ(after[1].bytes[1], 0);
    EXPECT_EQ(after[0].time, 800u);
    EXPECT_EQ(after[1].time, 800u);
    const auto key = std::find_if(after.begin() + 2, after.end(), [](const Tag& t) { return t.type == 9; });
    ASSERT_NE(key, after.end());
    EXPECT_EQ(key->time, 800u);
    EXPECT_EQ(key->bytes[0], 0x17);
    // Past the last sample: the end, and the seek failed.
    source->requestSeek(60000);
    collect(source, [&](const std::vector<Tag>&) {
        const auto s = core.statuses();
        return std::find(s.begin(), s.end(), "NetStream.Seek.InvalidTime 0") != s.end();
    });
    const auto s = core.statuses();
    EXPECT_NE(std::find(s.begin(), s.end(), "NetStream.Seek.Notify"), s.end());
}

// A download of 20 MiB, past several of the steps in which its file's
// blocks are allocated ahead: every tag's bytes come back as they were
// sent, in order, whether the chunks are large (the length known) or small
// (the length not known).
TEST_F(ProgressiveFiles, ALargeDownloadReadsBackByteForByte) {
    constexpr size_t kTags = 320, kBody = 65536;
    std::string bytes("QVD\x01\x01\0\0\0\x09\0\0\0\0", 13);
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t i = 0; i < kTags; ++i) {
        std::vector<uint8_t> body(kBody);
        body[0] = 0x12;
        for (size_t j = 1; j < kBody; ++j) body[j] = uint8_t(i * 131 + j * 7 + (j >> 9));
        const std::vector<uint8_t> tag = qvdTag(9, uint32_t(i * 40), body);
        bytes.append(tag.begin(), tag.end());
        bodies.push_back(std::move(body));
    }
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "large chunks" : "small chunks");
        make(11)->open("http://localhost/big.qvd", "");
        std::vector<Tag> got;
        auto take = [&] {
            while (StreamMessage* m = source->takeTag()) {
                got.push_back({m->type(), m->timestamp(),
                               std::vector<uint8_t>(m->payload(), m->payload() + m->payloadLength())});
                delete m;
            }
        };
        // Tags are taken as they come, as a play's buffer takes them (the
        // reader is let catch up at every MiB: a test that leaves many tags
        // to free at once fills the payloads' pool for the tests after it).
        std::mt19937 random(5);
        for (size_t at = 0, settled = 0; at < bytes.size();) {
            if (at - settled >= (size_t(1) << 20)) {
                source->settle(2000);
                settled = at;
            }
            const size_t n = std::min<size_t>(bytes.size() - at,
                                              large ? 65536 + random() % (1 << 20) : 1 + random() % 3000);
            source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data() + at), n,
                                large ? int64_t(bytes.size()) : -1);
            at += n;
            take();
        }
        source->receiveData(nullptr, 0, -1);
        EXPECT_TRUE(source->usesTempFile());
        const auto rest =
            collect(source, [&](const std::vector<Tag>& t) { return got.size() + t.size() >= kTags; });
        got.insert(got.end(), rest.begin(), rest.end());
        ASSERT_EQ(got.size(), kTags);
        for (size_t i = 0; i < kTags; ++i) {
            ASSERT_EQ(got[i].type, 9) << i;
            ASSERT_EQ(got[i].time, uint32_t(i * 40)) << i;
            ASSERT_TRUE(got[i].bytes == bodies[i]) << "tag " << i;
        }
        EXPECT_EQ(source->received(), int64_t(bytes.size()));
        source->release();
        source = nullptr;
    }
}

// A tag's read takes the previous-size field and the next header along, on
// room past its payload; that room reads as zeros afterwards, as a payload
// read alone does: an empty audio tag's codec is read from its first byte.
TEST_F(ProgressiveFiles, TheBytesPastATagsPayloadReadAsZeros) {
    std::string bytes("QVD\x01\x05\0\0\0\x09\0\0\0\0", 13);
    const std::vector<std::vector<uint8_t>> tags = {qvdTag(8, 0, {}), qvdTag(8, 20, {0x2A, 0x01}),
                                                    qvdTag(9, 40, {0x12, 0x00, 0x00}), qvdTag(8, 60, {})};
    for (std::vector<uint8_t> tag : tags) {
        // Previous-size fields a well-formed file never has: their first
        // byte would read as a codec.
        const size_t field = tag.size() - 4;
        tag[field] = 0xA0;
        tag[field + 1] = 0xBB;
        bytes.append(tag.begin(), tag.end());
    }
    make(11)->open("http://localhost/pad.qvd", "");
    // All of it at once: the store holds each next header when a tag is read.
    source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), int64_t(bytes.size()));
    source->receiveData(nullptr, 0, -1);
    std::vector<uint32_t> lengths;
    auto last = std::chrono::steady_clock::now();
    while (lengths.size() < tags.size() &&
           std::chrono::steady_clock::now() - last < std::chrono::seconds(10)) {
        source->tick();
        while (StreamMessage* m = source->takeTag()) {
            const uint32_t n = m->payloadLength();
            lengths.push_back(n);
            ASSERT_NE(m->payload(), nullptr);
            for (uint32_t i = n; i < n + 4; ++i)
                EXPECT_EQ(m->payload()[i], 0) << "tag " << lengths.size() << " byte " << i;
            if (n == 0) EXPECT_EQ(m->codecId(), 0) << "tag " << lengths.size();
            delete m;
            last = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(lengths, (std::vector<uint32_t>{0, 2, 3, 0}));
}

TEST_F(ProgressiveFiles, ACutQvdDownloadGivesEveryCompleteTagThenItsEnd) {
    const std::string bytes = readFile(dir_ + "/movie.qvd");
    const TempFiles before = heldTempFiles();
    make(11)->open("http://localhost/movie.qvd", "");
    download(bytes, 7);
    // The download is kept in a temporary file whose name went when it was
    // opened: nothing of it is in memory, nor left behind by a killed player.
    EXPECT_TRUE(source->usesTempFile());
    EXPECT_EQ(heldTempFiles().open, before.open + 1);
    EXPECT_EQ(heldTempFiles().named, before.named);
    const auto whole = collect(source, [](const std::vector<Tag>& t) {
        return endedWith(t, 9, {0x17, 0x02});
    });
    ASSERT_GT(whole.size(), 100u);
    EXPECT_TRUE(endedWith(whole, 9, {0x17, 0x02, 0, 0, 0})); // the file's end of the AVC sequence
    EXPECT_EQ(whole[0].type, 18);                            // its onMetaData as it stands
    source->release();
    source = nullptr;
    EXPECT_EQ(heldTempFiles().open, before.open); // closed with the source

    // The last tag (ffmpeg's end of sequence) cut, the length not known:
    // every complete tag, and the end reached; none made up each time the
    // reader catches up with the download.
    SourceCore cut;
    source = new ProgressiveSource(&cut, nullptr, 11);
    source->open("http://localhost/movie.qvd", "");
    download(bytes.substr(0, bytes.size() - 10), 8, false, -1, true);
    const auto got = collect(source, [&](const std::vector<Tag>& t) { return t.size() + 1 >= whole.size(); });
    ASSERT_EQ(got.size(), whole.size() - 1);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(source->takeTag(), nullptr);
    EXPECT_EQ(source->flags() & ProgressiveSource::kEndReached, ProgressiveSource::kEndReached);
    source->release();
    source = nullptr;

    // Without its end of sequence (the last 20 bytes) but otherwise whole:
    // the complete tags, then one end of sequence made at the end.
    SourceCore unended;
    source = new ProgressiveSource(&unended, nullptr, 11);
    source->open("http://localhost/movie.qvd", "");
    download(bytes.substr(0, bytes.size() - 20), 9, false, -1, true);
    const auto ended = collect(source, [&](const std::vector<Tag>& t) { return t.size() >= whole.size(); });
    ASSERT_EQ(ended.size(), whole.size());
    EXPECT_TRUE(std::equal(ended.begin(), ended.end() - 1, whole.begin()));
    EXPECT_TRUE(endedWith(ended, 9, {0x17, 0x02, 0, 0, 0}));
}

// A settled reader has read all it can: the whole file's tags are there at
// once (the ring holds them all), for a local file and for a download whose
// bytes all came; a download whose first bytes have not come settles too.
// (On the virtual clock the stream's step settles the reader: otherwise the
// frames raced it and, on a loaded machine, a play started hundreds of
// frames late.)
TEST_F(ProgressiveFiles, ASettledReaderHasReadAllItCan) {
    const auto taken = [this] {
        std::vector<Tag> tags;
        while (StreamMessage* m = source->takeTag()) {
            tags.push_back({m->type(), m->timestamp(),
                            std::vector<uint8_t>(m->payload(), m->payload() + m->payloadLength())});
            delete m;
        }
        return tags;
    };
    const std::string path = dir_ + "/movie.qvd";
    make(11)->open("file://" + path, path);
    ASSERT_TRUE(source->settle(NetStreamCore::kVirtualSettleLimitMs));
    const auto local = taken();
    ASSERT_GT(local.size(), 100u);
    EXPECT_TRUE(endedWith(local, 9, {0x17, 0x02, 0, 0, 0}));
    EXPECT_EQ(local[0].type, 18);
    source->release();

    make(11)->open("http://localhost/movie.qvd", "");
    EXPECT_TRUE(source->settle(NetStreamCore::kVirtualSettleLimitMs));
    EXPECT_TRUE(taken().empty());
    download(readFile(path), 5);
    ASSERT_TRUE(source->settle(NetStreamCore::kVirtualSettleLimitMs));
    const auto downloaded = taken();
    ASSERT_EQ(downloaded.size(), local.size());
    EXPECT_TRUE(std::equal(downloaded.begin(), downloaded.end(), local.begin()));
}

// A QVD file of `count` video tags of `body`, 40 ms apart.
std::string qvdFile(const std::vector<uint8_t>& body, uint32_t count) {
    std::string bytes("QVD\x01\x01\0\0\0\x09\0\0\0\0", 13);
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> tag = qvdTag(9, i * 40, body);
        bytes.append(tag.begin(), tag.end());
    }
    return bytes;
}

// A reader that waits for a download's first bytes is woken by them: with
// the reader's next look a minute away, the first tag comes all the same.
TEST_F(ProgressiveFiles, TheFirstBytesOfADownloadWakeAWaitingReader) {
    struct LookAgain {
        int was = ProgressiveSource::lookAgainMs.exchange(60000);
        ~LookAgain() { ProgressiveSource::lookAgainMs.store(was); }
    } lookAgain;
    const std::vector<uint8_t> body(1000, 0x22);
    const std::string bytes = qvdFile(body, 3);
    make(11)->open("http://localhost/short.qvd", "");
    // The reader looked for the download's store, found none and waits.
    ASSERT_TRUE(source->settle(2000));
    const auto sent = std::chrono::steady_clock::now();
    source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), int64_t(bytes.size()));
    StreamMessage* first = nullptr;
    while (!first && std::chrono::steady_clock::now() - sent < std::chrono::seconds(20)) {
        first = source->takeTag();
        if (!first) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->payloadLength(), body.size());
    delete first;
}

// A cut download ends when its reader read every whole tag before the end
// came and waits at the tag the end cuts, which can never be whole.
TEST_F(ProgressiveFiles, ACutDownloadEndsWhileItsReaderWaitsAtTheCutTag) {
    std::string bytes = qvdFile(std::vector<uint8_t>(3000, 0x22), 4);
    bytes.resize(bytes.size() - 7);
    make(11)->open("http://localhost/cut.qvd", "");
    source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
    ASSERT_TRUE(source->settle(2000));
    source->receiveData(nullptr, 0, -1);
    const auto got = collect(
        source,
        [this](const std::vector<Tag>& t) {
            return t.size() >= 3 && (source->flags() & ProgressiveSource::kEndReached) != 0;
        },
        std::chrono::seconds(3));
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(source->flags() & ProgressiveSource::kEndReached, ProgressiveSource::kEndReached);
}

// A cut download's end is not reached while its reader, held back by a
// full ring, still has whole tags to read: the end comes after the last
// of them (the stream would otherwise stop, then stop again).
TEST_F(ProgressiveFiles, ACutDownloadEndsOnlyAfterItsReaderReadTheLastWholeTag) {
    constexpr uint32_t kTags = ProgressiveSource::kRingSize + 150;
    std::string bytes = qvdFile(std::vector<uint8_t>(100, 0x22), kTags);
    bytes.resize(bytes.size() - 7);
    make(11)->open("http://localhost/cut.qvd", "");
    source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
    source->receiveData(nullptr, 0, -1);
    ASSERT_TRUE(source->settle(2000));
    EXPECT_EQ(source->flags() & ProgressiveSource::kEndReached, 0u);
    const auto got = collect(
        source,
        [this](const std::vector<Tag>& t) {
            return t.size() >= kTags - 1 && (source->flags() & ProgressiveSource::kEndReached) != 0;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(got.size(), kTags - 1);
    EXPECT_EQ(source->flags() & ProgressiveSource::kEndReached, ProgressiveSource::kEndReached);
}

// The most bytes of its file system blocks a temporary file of this
// process holds (fallocated room counts).
int64_t allocatedTempFileBytes() {
    int64_t most = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.find("/temp.") == std::string::npos) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0)
            most = std::max<int64_t>(most, int64_t(info.st_blocks) * 512);
    }
    return most;
}

// While the reader sleeps until its next tag is whole (as on a busy
// processor that gives it no turn), the delivering thread makes the file's
// room ahead of its own writes: the file's blocks run megabytes past its
// bytes. The 16 MB tag read at the end spans bytes the store kept in memory
// and bytes only the file has.
TEST_F(ProgressiveFiles, TheWriterMakesRoomAheadOfItsBytesWhileTheReaderWaits) {
    constexpr uint32_t kBody = 16000000;
    std::vector<uint8_t> body(kBody);
    for (uint32_t i = 0; i < kBody; ++i) body[i] = uint8_t(i * 7 + (i >> 13));
    body[0] = 0x12;
    const std::string bytes = qvdFile(body, 1);
    make(11)->open("http://localhost/one.qvd", "");
    const auto feed = [&](size_t from, size_t to) {
        for (size_t at = from; at < to; at += 65536)
            source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data() + at),
                                std::min<size_t>(65536, to - at), -1);
    };
    feed(0, size_t(1) << 20);
    // The reader read the tag's header and sleeps until the tag is whole.
    ASSERT_TRUE(source->settle(2000));
    int64_t most = 0;
    for (size_t at = size_t(1) << 20; at < (size_t(12) << 20); at += 65536) {
        feed(at, at + 65536);
        most = std::max(most, allocatedTempFileBytes() - source->received());
    }
    EXPECT_GE(most, int64_t(4) << 20) << "the room ahead of the bytes";
    feed(size_t(12) << 20, bytes.size());
    source->receiveData(nullptr, 0, -1);
    const auto got = collect(source, [](const std::vector<Tag>& t) { return !t.empty(); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].bytes == body);
}

// The tags of a QVD file whole within its first `limit` bytes, walked here.
struct QvdTag {
    int type;
    uint32_t time;
    bool key;
};
std::vector<QvdTag> qvdTags(const std::string& bytes, size_t limit) {
    std::vector<QvdTag> out;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = (size_t(b[5]) << 24 | b[6] << 16 | b[7] << 8 | b[8]) + 4;
    while (at + 11 <= limit) {
        const size_t size = size_t(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3];
        if (at + 11 + size + 4 > limit) break;
        const uint32_t time =
            uint32_t(b[at + 4]) << 16 | b[at + 5] << 8 | b[at + 6] | uint32_t(b[at + 7]) << 24;
        out.push_back({b[at], time, b[at] == 9 && size > 0 && (b[at + 11] >> 4) == 1});
        at += 11 + size + 4;
    }
    return out;
}

TEST_F(ProgressiveFiles, QvdSeeksInsideThePartReadAndBeyondIt) {
    // Inside: the first key frame at or after the last tag at or before the
    // target, its sequence headers again first.
    const std::string bytes = readFile(dir_ + "/movie.qvd");
    make(11)->open("http://localhost/movie.qvd", "");
    download(bytes, 3);
    collect(source, [](const std::vector<Tag>& t) { return endedWith(t, 9, {0x17, 0x02}); });
    source->requestSeek(1100);
    const auto after = collect(source, [](const std::vector<Tag>& t) { return t.size() >= 3; });
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0].type, 9);
    EXPECT_EQ(after[0].bytes[1], 0); // the AVC sequence header
    EXPECT_EQ(after[1].type, 8);
    EXPECT_EQ(after[1].bytes[1], 0); // the AAC sequence header
    EXPECT_EQ(after[2].type, 9);
    EXPECT_EQ(after[2].bytes[0], 0x17);
    const auto inFile = qvdTags(bytes, bytes.size());
    size_t at = 0;
    for (size_t i = 0; i < inFile.size() && inFile[i].time <= 1100; ++i) at = i;
    while (at < inFile.size() && !inFile[at].key) ++at;
    ASSERT_LT(at, inFile.size());
    EXPECT_GT(inFile[at].time, 1100u);
    EXPECT_EQ(after[2].time, inFile[at].time);
    EXPECT_EQ(after[0].time, inFile[at].time);
    source->release();
    source = nullptr;

    // Beyond the tags read (the ring full, 6 s of tags in the file): one
    // tag is scanned a pass until the target is inside; at version 8 the
    // passes report Seek.Notify (those of one tick as one).
    SourceCore eight;
    source = new ProgressiveSource(&eight, nullptr, 8);
    const std::string longer = readFile(dir_ + "/long.qvd");
    source->open("http://localhost/long.qvd", "");
    download(longer, 4);
    // The reader's ring full before the seek (a wait of a fixed time left
    // a slow reader short of it, and the target was then reached by reading
    // on, with no pass to report).
    ASSERT_TRUE(source->settle(5000));
    source->requestSeek(5500);
    const auto landed = collect(source, [](const std::vector<Tag>& t) {
        return std::find_if(t.begin(), t.end(),
                            [](const Tag& x) { return x.type == 9 && x.bytes[1] == 1; }) != t.end();
    });
    const auto statuses = eight.statuses();
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), "NetStream.Seek.Notify"), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Seek.InvalidTime"), 0);
    // The first key frame at or after the last tag at or before the target.
    const auto file = qvdTags(longer, longer.size());
    size_t k = 0;
    for (size_t i = 0; i < file.size() && file[i].time <= 5500; ++i) k = i;
    while (k < file.size() && !file[k].key) ++k;
    ASSERT_LT(k, file.size());
    const auto key = std::find_if(landed.begin(), landed.end(), [](const Tag& x) { return x.type == 9; });
    ASSERT_NE(key, landed.end());
    EXPECT_EQ(key->time, file[k].time);
    EXPECT_GT(file[k].time, 5500u);
    source->release();
    source = nullptr;

    // Beyond the data so far: "Seek.InvalidTime" with the last key frame's
    // time in seconds.
    SourceCore part;
    source = new ProgressiveSource(&part, nullptr, 10);
    source->open("http://localhost/movie.qvd", "");
    source->receiveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() / 2,
                        int64_t(bytes.size()));
    collect(
        source, [](const std::vector<Tag>&) { return false; }, std::chrono::seconds(2));
    source->requestSeek(1900);
    collect(source, [&](const std::vector<Tag>&) {
        const auto s = part.statuses();
        return s.size() >= 2;
    });
    uint32_t lastKey = 0;
    for (const QvdTag& t : qvdTags(bytes, bytes.size() / 2))
        if (t.key) lastKey = t.time;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", lastKey / 1000.0);
    const auto s = part.statuses();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1], std::string("NetStream.Seek.InvalidTime ") + seconds);
}

TEST_F(ProgressiveFiles, UnknownBytesAMissingDownloadAndAPlaylist) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"8 bytes of no known format", "abcdefgh", {"NetStream.Play.StreamNotFound"}},
        {"a download that ends before any data", "", {"NetStream.Play.StreamNotFound"}},
        {"a playlist without the platform's video path", "#EXTM3U\n#EXT-X-VERSION:3\n", {}},
    };
    for (const Case& c : cases) {
        SourceCore owner;
        ProgressiveSource* s = new ProgressiveSource(&owner, nullptr, 11);
        s->open("http://localhost/x", "");
        if (!c.bytes.empty())
            s->receiveData(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                           int64_t(c.bytes.size()));
        s->receiveData(nullptr, 0, -1);
        const auto tags = collect(
            s, [&](const std::vector<Tag>&) { return !owner.statuses().empty(); }, std::chrono::seconds(2));
        EXPECT_TRUE(tags.empty()) << c.what;
        EXPECT_EQ(owner.statuses(), c.statuses) << c.what;
        if (c.bytes[0] == '#') {
            EXPECT_TRUE(s->playlistSeen());
        }
        s->release();
    }
}

} // namespace
} // namespace player
