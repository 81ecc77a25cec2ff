// The file-stream engines below the script API, with a recording owner:
// the synchronous engine's page buffer against a plain model of the file,
// its posted write-out (and the failure of one reaching the owner), the
// asynchronous engine's reports, and the overlap test of copies and moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/tests/AsyncTestSupport.h"
#include "player/storage/AsyncFileStream.h"
#include "player/storage/FileJob.h"
#include "player/storage/SyncFileStream.h"

namespace player {
namespace {

class RecordingOwner : public FileStreamOwner {
public:
    void streamReport(const Report& r, bool finished) override {
        std::string line;
        if (r.errorId) line += "ioError " + std::to_string(r.errorId) + ";";
        if (r.progress) line += "progress;";
        if (r.outputProgress) {
            line += "outputProgress;";
            pendings.push_back(r.bytesPending);
            total = r.outputTotal;
        }
        if (r.complete) line += "complete;";
        if (r.close) line += "close;";
        reports.push_back(line);
        if (finished) this->finished = true;
    }
    void streamFlushFailed(int32_t errorId) override { flushFailures.push_back(errorId); }
    bool streamHasListener(Listener) override { return true; }
    void streamHold(bool hold) override { held = hold; }
    void streamEngineGone() override { gone = true; }

    std::vector<std::string> reports;
    std::vector<uint64_t> pendings;
    uint64_t total = 0;
    std::vector<int32_t> flushFailures;
    bool finished = false;
    bool held = false;
    bool gone = false;
};

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileStreamEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        HXgc::GCHeapConfig config;
        config.initialPages = 64;
        HXgc::GCHeap::init(config);
        char folder[] = "/tmp/file-stream-engine-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        root = folder;
        setenv("NIMBRA_USER_ROOT", folder, 1);
    }
    void TearDown() override {
        for (NetworkASync* engine : engines) engine->cancel();
        for (int i = 0; i < 5000; ++i) {
            manager.reap(nullptr);
            ASyncManager::Iterator objects(manager, nullptr);
            if (!objects.next()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        HXgc::GCHeap::destroy();
        unsetenv("NIMBRA_USER_ROOT");
        std::filesystem::remove_all(root);
    }
    bool pumpUntil(const std::function<bool()>& until) {
        for (int i = 0; i < 10000 && !until(); ++i) {
            player.pumpMessages(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return until();
    }
    template <class Engine, class... Args>
    Engine* make(Args&&... args) {
        auto* engine = new Engine(&player, std::forward<Args>(args)...);
        engines.push_back(engine);
        engine->attach(&owner);
        return engine;
    }

    std::string root;
    ASyncManager manager;
    testing::TestPlayer player{manager};
    CTFileManager files{CTFileManager::kSandbox};
    RecordingOwner owner;
    std::vector<NetworkASync*> engines;
};

// Writes and reads of every size around the page, at positions inside and
// across page boundaries, give the bytes a plain string model holds.
TEST_F(FileStreamEngineTest, TheSyncBufferKeepsTheFileAsAPlainModelWould) {
    const std::string path = root + "/model.bin";
    auto* s = make<SyncFileStream>(path, kOpenRead | kOpenWrite | kOpenCreate);
    ASSERT_EQ(0, s->open(&files));
    std::string model;
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const uint32_t sizes[] = {1, 3, 4095, 4096, 4097, 9000, 17};
    for (int step = 0; step < 60; ++step) {
        const uint32_t n = sizes[next() % 7];
        const uint64_t at = model.empty() ? 0 : next() % (model.size() + 1);
        ASSERT_EQ(0, s->setPosition(at));
        if (step % 3 == 2 && at + n <= model.size()) {
            std::string got(n, '\0');
            ASSERT_EQ(0, s->read(got.data(), n));
            EXPECT_EQ(model.substr(at, n), got) << "step " << step;
        } else {
            std::string bytes(n, '\0');
            for (char& c : bytes) c = char(next() >> 16);
            ASSERT_EQ(0, s->write(bytes.data(), n));
            if (model.size() < at + n) model.resize(at + n);
            model.replace(at, n, bytes);
        }
        EXPECT_EQ(at + n, s->position());
    }
    ASSERT_EQ(0, s->setPosition(model.size() - 10));
    EXPECT_EQ(10u, s->bytesAvailable());
    std::string tail(11, '\0');
    EXPECT_EQ(qvmplus::kEndOfFileEncounteredError, s->read(tail.data(), 11));
    EXPECT_EQ(model.size() - 10, s->position()) << "a refused read moves nothing";
    ASSERT_EQ(0, s->close());
    EXPECT_EQ(model, contentOf(path));
}

// What a write leaves in the buffer reaches the file at the next turn of
// the main loop, without a close; a failure then goes to the owner.
TEST_F(FileStreamEngineTest, ThePostedWriteOutFlushesAndReportsItsFailure) {
    const std::string path = root + "/later.txt";
    auto* s = make<SyncFileStream>(path, kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_EQ(0, s->open(&files));
    ASSERT_EQ(0, s->write("abc", 3));
    EXPECT_TRUE(s->isDirty());
    EXPECT_EQ("", contentOf(path));
    player.pumpMessages(1000);
    EXPECT_FALSE(s->isDirty());
    EXPECT_EQ("abc", contentOf(path));
    EXPECT_TRUE(owner.flushFailures.empty());

    // A device that refuses every write.
    CTFileManager everywhere;
    auto* full = make<SyncFileStream>("/dev/full", kOpenWrite);
    ASSERT_EQ(0, full->open(&everywhere));
    ASSERT_EQ(0, full->write("xyz", 3)) << "buffered: nothing is written yet";
    player.pumpMessages(1000);
    ASSERT_EQ(1u, owner.flushFailures.size()) << "the failure is reported, never dropped";
    EXPECT_NE(0, owner.flushFailures[0]);
}

TEST_F(FileStreamEngineTest, AsyncWritesReportFallingPendingCountsThenClose) {
    const std::string path = root + "/out/async.bin";
    auto* s =
        make<AsyncFileStream>(path, kOpenWrite | kOpenCreate | kOpenTruncate, FileStreamEngine::kUnlimited);
    s->start();
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + (i >> 9));
    // Small contiguous writes gather into chunks; one large one follows.
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(0, s->write(bytes.data() + i * 100, 100));
    ASSERT_EQ(0, s->write(bytes.data() + 100000, uint32_t(bytes.size() - 100000)));
    EXPECT_EQ(bytes.size(), s->position());
    s->close();
    ASSERT_TRUE(pumpUntil([&] { return owner.finished; }));
    ASSERT_FALSE(owner.pendings.empty());
    for (size_t i = 1; i < owner.pendings.size(); ++i) EXPECT_LE(owner.pendings[i], owner.pendings[i - 1]);
    EXPECT_EQ(0u, owner.pendings.back());
    EXPECT_EQ(bytes.size(), owner.total);
    EXPECT_TRUE(owner.reports.back().ends_with("close;")) << "close comes last: " << owner.reports.back();
    EXPECT_EQ(bytes, contentOf(path));
}

TEST_F(FileStreamEngineTest, AsyncReadsStayWithinTheReadAheadLimit) {
    const std::string path = root + "/in.bin";
    std::string bytes(50000, 'r');
    std::ofstream(path, std::ios::binary) << bytes;
    auto* s = make<AsyncFileStream>(path, kOpenRead, 16384);
    s->start();
    ASSERT_TRUE(pumpUntil([&] { return s->bytesAvailable() >= 16384; }));
    for (int i = 0; i < 20; ++i) player.pumpMessages(1000);
    EXPECT_LE(s->bytesAvailable(), 16384u + AsyncFileStream::kReadStep);
    std::string got;
    while (got.size() < bytes.size()) {
        ASSERT_TRUE(pumpUntil([&] { return s->bytesAvailable() > 0; }));
        std::string piece(s->bytesAvailable(), '\0');
        ASSERT_EQ(0, s->read(piece.data(), uint32_t(piece.size())));
        got += piece;
    }
    EXPECT_EQ(bytes, got);
    ASSERT_TRUE(pumpUntil([&] {
        return !owner.reports.empty() && owner.reports.back().find("complete;") != std::string::npos;
    }));
    char one;
    EXPECT_EQ(qvmplus::kEndOfFileEncounteredError, s->read(&one, 1));
}

TEST_F(FileStreamEngineTest, ACopyOrMoveOverlappingItsSourceIsRefused) {
    std::filesystem::create_directories(root + "/a/b");
    std::filesystem::create_directories(root + "/ab");
    std::filesystem::create_directories(root + "/c");
    std::filesystem::create_directory_symlink(root + "/a", root + "/link");
    struct {
        const char* source;
        const char* destination;
        bool refused;
    } cases[] = {
        {"/a", "/a", true},      {"/a/b", "/a", true},      {"/a", "/a/b/new", true}, {"/a", "/a/", true},
        {"/a", "/ab", false},    {"/ab", "/a", false},      {"/a", "/c/a", false},    {"/c", "/a/b/c", false},
        {"/link/b", "/a", true}, {"/a", "/link/b/x", true}, {"/a/b", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        EXPECT_EQ(c.refused, copyTargetOverlapsSource(&files, (root + c.source).c_str(),
                                                      (root + c.destination).c_str()));
    }
}

} // namespace
} // namespace player
