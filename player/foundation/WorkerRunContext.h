// What a job worker's thread keeps for the jobs it runs: made on the
// thread's stack for the loop's whole life. The thread's file manager is
// made on first request, confined to the sandbox and configured, and
// deleted when the loop ends.
#pragma once

#include <memory>

namespace player {

class CTFileManager;

class WorkerRunContext {
public:
    WorkerRunContext();
    ~WorkerRunContext();
    WorkerRunContext(const WorkerRunContext&) = delete;
    WorkerRunContext& operator=(const WorkerRunContext&) = delete;

    // Never null.
    CTFileManager* fileManager();
    void releaseFileManager();

private:
    std::unique_ptr<CTFileManager> fileManager_;
};

} // namespace player
