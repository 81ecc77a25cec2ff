// The synchronous engine: the file opened on the main thread, small reads
// and writes gathered in one buffer that covers at most one 4,096-byte page
// of the file (from the position to the next page boundary), larger ones
// passed straight through. A write that leaves bytes buffered posts one
// message so that they reach the file at the next turn of the main loop
// even when the script writes nothing more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/CTFile.h"
#include "player/storage/FileStreamEngine.h"

namespace player {

class CTFileManager;

class SyncFileStream final : public FileStreamEngine {
public:
    static constexpr uint32_t kPageBytes = 4096;

    SyncFileStream(ASyncPlayer* player, std::string path, uint32_t flags);
    ~SyncFileStream() override;

    // Opens the file with files (its parent folder made first when
    // writing); 0 or the manager's error id.
    int32_t open(CTFileManager* files);

    uint32_t bytesAvailable() override;
    int32_t read(void* destination, uint32_t n) override;
    int32_t write(const void* data, uint32_t n) override;
    int32_t setPosition(uint64_t position) override;
    uint64_t position() override { return position_; }
    int32_t truncate() override;
    int32_t close() override;

    // What was written reaches the file; the owner lets go.
    void onPlayerClosing() override;
    // The posted write-out.
    void onFlushMessage();
    // For tests: where the buffer stands.
    bool isDirty() const { return dirty_; }

private:
    int32_t writeOut();
    int32_t fileError(int32_t fallback) const;
    void refreshLength();
    void dropBuffer();
    // Bytes from the position to the next page boundary.
    uint32_t pageRoom() const { return kPageBytes - uint32_t(position_ % kPageBytes); }

    std::unique_ptr<CTFile> file_;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    // The file offset of the buffer's first byte; the buffer holds
    // [bufferStart_, bufferStart_ + end_), the position is at cursor_.
    uint64_t bufferStart_ = 0;
    uint32_t cursor_ = 0;
    uint32_t end_ = 0;
    uint32_t capacity_ = 0;
    bool dirty_ = false;
    bool flushPosted_ = false;
};

} // namespace player
