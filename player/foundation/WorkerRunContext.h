// What a job worker's thread keeps for the jobs it runs: made on the
// thread's stack for the loop's whole life. The file service (the storage
// layer's file manager) is made on first request through the factory that
// layer installs, and deleted when the loop ends.
#pragma once

namespace player {

class WorkerFileService {
public:
    virtual ~WorkerFileService() = default;
};

using WorkerFileServiceFactory = WorkerFileService* (*)();
void setWorkerFileServiceFactory(WorkerFileServiceFactory factory);

class WorkerRunContext {
public:
    WorkerRunContext() = default;
    ~WorkerRunContext() { releaseFileService(); }
    WorkerRunContext(const WorkerRunContext&) = delete;
    WorkerRunContext& operator=(const WorkerRunContext&) = delete;

    // Null when no factory is installed.
    WorkerFileService* fileService();
    void releaseFileService();

private:
    WorkerFileService* fileService_ = nullptr;
};

} // namespace player
