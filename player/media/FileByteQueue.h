// The byte queue over a temporary file, for data that may be large: the
// read and write positions are 64-bit offsets into the file.
#pragma once

#include <memory>

#include "player/media/ByteQueue.h"
#include "player/media/MediaTempFile.h"

namespace player {

class FileByteQueue : public ByteQueue {
public:
    // Opens its file (MediaTempFile::create); hasFile() says whether it could.
    FileByteQueue();
    bool hasFile() const { return file_ != nullptr; }

    int append(const void* bytes, int n) override;
    // Never past the write position; always 1.
    int consume(int n) override;
    bool isEmpty() const override { return readPos_ == writePos_; }
    // Clamped to an int.
    int available() const override;
    void setLimit(int64_t limit) override { limit_ = limit == 0 ? -1 : limit; }
    int64_t writePosition() const override { return writePos_; }
    int read(void* dest, int n, bool peek) override;
    void reset() override;
    void setReadPosition(int64_t position) override;
    int64_t readPosition() const override { return readPos_; }

private:
    int64_t readPos_ = 0;
    int64_t writePos_ = 0;
    int64_t limit_ = -1;
    std::unique_ptr<MediaTempFile> file_;
};

} // namespace player
