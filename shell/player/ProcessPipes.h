// The process's ends of the three pipes of a task. Each pipe is made on
// first use, close-on-exec; the other end goes to the task, which owns it.
// A pipe that was never made counts as closed. Both kinds lock their own
// state, since the script side may close them while the reader loop runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "player/foundation/PlatformProcessInterface.h"

namespace player {
class ProcessRingBuffer;
}

namespace ctshell {

// The two ends of one pipe, made on first use (close-on-exec): the
// process's own and the task's, which is handed over once. The owner locks.
class PipeEnds {
public:
    // processReads: the process's end is the reading one.
    explicit PipeEnds(bool processReads) : processReads_(processReads) {}
    ~PipeEnds();
    PipeEnds(const PipeEnds&) = delete;
    PipeEnds& operator=(const PipeEnds&) = delete;

    // Makes the pipe once; false when it could not be made or was closed.
    bool make();
    // The process's end (-1 when never made or closed).
    int own() const { return own_; }
    // The task's end, handed over once (-1 afterwards).
    int takeTaskEnd();
    void closeOwn();

private:
    const bool processReads_;
    bool made_ = false;
    int own_ = -1;
    int task_ = -1;
};

// Standard output or error: the process reads, the task writes.
class InboundPipe : public player::ProcessReader {
public:
    InboundPipe() = default;
    ~InboundPipe() override;
    InboundPipe(const InboundPipe&) = delete;
    InboundPipe& operator=(const InboundPipe&) = delete;

    // Makes the pipe on first use and answers the reading end (-1 when no
    // pipe can be made or it was closed).
    int fileHandle();
    // The writing end, handed over to the task once (-1 afterwards).
    int takeTaskEnd();
    bool isClosed() override;
    // Closes the reading end, forgets the pipe, drops the buffer.
    void close() override;
    void setBuffer(player::ProcessRingBuffer* buffer) override;
    player::ProcessRingBuffer* buffer();
    bool failed();
    // The reading end when the loop should wait for it: open, not failed,
    // with a buffer that has room; else -1.
    int selectableDescriptor();
    // One read into the largest free contiguous part of the buffer: the
    // bytes read, 0 when failed, closed, full, at end of file (which
    // closes) or on an error (which marks the pipe failed).
    size_t readAvailable();
    // Reads 4,096-byte chunks to end of file or error, appending to the
    // buffer (which grows up to its limit; reading stops there, the pipe
    // left open): the bytes read.
    size_t readToEnd();

private:
    void closeLocked();

    std::mutex lock_;
    PipeEnds ends_{true};
    player::ProcessRingBuffer* buffer_ = nullptr;
    bool failed_ = false;
};

// Standard input: the process writes, the task reads. A write may wait a
// long time for a task that reads slowly, so it holds a lock of its own:
// asking whether the pipe is closed never waits for it, and closing while a
// write waits ends that write (the writer closes the end on its way out).
class OutboundPipe : public player::ProcessWriter {
public:
    OutboundPipe() = default;
    ~OutboundPipe() override;
    OutboundPipe(const OutboundPipe&) = delete;
    OutboundPipe& operator=(const OutboundPipe&) = delete;

    // Makes the pipe on first use and answers the writing end.
    int fileHandle();
    // The reading end, handed over to the task once.
    int takeTaskEnd();
    void close() override;
    bool isClosed() override;
    // Writes every byte (waiting while the task has not read enough);
    // false when closed, closed meanwhile or the task's end is gone.
    bool write(const uint8_t* bytes, size_t length) override;

private:
    // Under lock_: closes the own end unless a write is using it.
    void closeIfIdleLocked();

    std::mutex lock_;
    PipeEnds ends_{false};
    bool closing_ = false;
    bool writing_ = false;
};

} // namespace ctshell
