// The asynchronous engine: a thread of its own opens the file, reads ahead
// into a buffer in 8 KB steps and writes queued bytes behind the script in
// turns of at most 64 KB, while the script reads from the buffer and queues
// its writes. The thread marks what the main thread must report (progress,
// output progress, end of file, the end of the stream or an error) and
// posts one message at a time; a producer that runs more than three turns
// ahead of the main thread waits for it. Script-side state and the
// thread's share one lock; only the thread touches the file.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"
#include "player/media/ChunkedByteQueue.h"
#include "player/storage/FileStreamEngine.h"

namespace player {

class CTFile;
class CTFileManager;

class AsyncFileStream final : public FileStreamEngine {
public:
    static constexpr uint32_t kReadStep = 8192;
    static constexpr uint32_t kChunkBytes = 8192;
    static constexpr uint32_t kTurnBytes = 65536;
    // Notifications the main thread may fall behind by before the thread
    // waits for it.
    static constexpr int32_t kTurnsAhead = 3;
    static constexpr int32_t kNoThreadError = 3005;
    // A stop with this allowance lets the queued writes finish; a shorter
    // one abandons them.
    static constexpr uint32_t kStopAllowanceMs = 2000;

    AsyncFileStream(ASyncPlayer* player, std::string path, uint32_t flags, uint64_t readAhead);
    ~AsyncFileStream() override;

    // Starts the thread; a thread that cannot start is reported as 3005.
    void start();

    uint32_t bytesAvailable() override;
    int32_t read(void* destination, uint32_t n) override;
    int32_t write(const void* data, uint32_t n) override;
    int32_t setPosition(uint64_t position) override;
    uint64_t position() override;
    int32_t truncate() override;
    void listenersChanged() override { evaluateHold(); }
    int32_t close() override;
    void setReadAhead(uint64_t limit) override;
    void stop(uint32_t allowanceMs) override;
    void detach() override;
    void onPlayerClosing() override;
    // Nobody wants the stream any more: the thread finishes what is queued
    // and ends, reporting nothing.
    void onCancel() override;

    // Main thread: the thread's message.
    void onMessage();
    // For tests.
    uint64_t pendingBytes();

private:
    struct WriteChunk {
        uint64_t offset = 0;
        std::vector<uint8_t> data;
        bool truncateAfter = false;
    };

    static int32_t threadBody(void* self);
    void runThread();
    // The thread's wait condition, under the lock.
    static bool hasWork(const void* self);
    bool readWanted() const;
    // Under the lock: a message unless one is outstanding or the stream
    // stops; returns whether one went out.
    bool postLocked();
    // Under the lock, from the thread: a progress mark, with flow control.
    void markTurnLocked(bool output);
    void wakeLocked() { pthread_cond_broadcast(&wake_); }
    void evaluateHold();
    bool readingRuleLocked();
    bool writeChunk(CTFile* file, WriteChunk& chunk, int32_t* error);

    mutable PlatformCriticalSection lock_;
    pthread_cond_t wake_;
    TSafeThread thread_{1};

    ChunkedByteQueue buffer_;
    std::deque<std::unique_ptr<WriteChunk>> queue_;
    uint64_t position_ = 0;
    uint64_t fileLength_ = 0;
    uint64_t readAhead_;
    uint64_t pending_ = 0;
    uint64_t queued_ = 0;
    bool opening_ = true;
    bool readAheadActive_ = false;
    bool endOfFile_ = false;
    bool readDone_ = false;
    bool finished_ = false;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
    bool abortRequested_ = false;
    bool writing_ = false;
    int32_t errorId_ = 0;
    // What the next message reports.
    bool progressMark_ = false;
    bool outputMark_ = false;
    bool completeMark_ = false;
    bool closeMark_ = false;
    bool messageOutstanding_ = false;
    bool waitingForMain_ = false;
    int32_t turnsAhead_ = 0;
    bool held_ = false;
    bool streamFinished_ = false;
};

} // namespace player
