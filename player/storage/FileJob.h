// The asynchronous file operations of a script File: one job per call, run
// on the player's job worker with the worker thread's own file manager and
// completed on the main thread, where the client that made it learns the
// outcome. A client that no longer wants the outcome detaches the job: a
// detached job that has not run does nothing when it runs, one that runs
// finishes its file-system work and reports nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/WorkerJob.h"

namespace player {

class CTFileManager;
class FileJob;

// The main thread's side of a job.
class FileJobClient {
public:
    virtual ~FileJobClient() = default;
    // The job finished and was not detached; it is detached now.
    virtual void fileJobDone(FileJob& job) = 0;
    // The job goes without completing (the worker shut down before it ran).
    virtual void fileJobDropped(FileJob& job) = 0;
};

class FileJob final : public WorkerJob {
public:
    enum Kind { kDeleteFile, kDeleteFolder, kMoveToTrash, kCopy, kMove, kListing };
    // The error of a copy or move whose destination contains its source or
    // lies inside it.
    static constexpr int32_t kContainmentError = 3014;
    static constexpr int32_t kMissingError = 3003;

    FileJob(Kind kind, std::string path, FileJobClient* client);

    // Main thread: no outcome goes to the client any more.
    void detach() { client_.store(nullptr, std::memory_order_release); }
    bool isDetached() const { return client_.load(std::memory_order_acquire) == nullptr; }

    void run(WorkerRunContext& context) override;
    void complete(ASyncPlayer* player) override;

    // Runs the job's file-system work with files (the worker's manager).
    void runWith(CTFileManager* files);

    const Kind kind;
    const std::string path;
    // Copy and move.
    std::string destination;
    bool overwrite = false;
    // Folder deletion.
    bool deleteContents = false;
    // 0 while all goes well.
    int32_t errorId = 0;
    // The listing's entry names (no self or parent links).
    std::vector<std::string> names;

private:
    ~FileJob() override;
    std::atomic<FileJobClient*> client_;
};

// Whether a copy or move from source to destination must be refused: the
// destination is the source, a folder that holds it or a place inside it.
// Both paths are canonicalized first and compared by whole components.
bool copyTargetOverlapsSource(CTFileManager* files, const char* source, const char* destination);

} // namespace player
