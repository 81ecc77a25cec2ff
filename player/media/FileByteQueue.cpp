#include "player/media/FileByteQueue.h"

#include <algorithm>

namespace player {

FileByteQueue::FileByteQueue() : file_(MediaTempFile::create()) {}

int FileByteQueue::append(const void* bytes, int n) {
    if (n == 0) return 1;
    if (n < 0 || !bytes || !file_ || !file_->seek(writePos_)) return 0;
    int r = file_->write(bytes, n);
    // A failed write leaves the position, so that no unwritten bytes are read.
    if (r) writePos_ += n;
    return r;
}

int FileByteQueue::consume(int n) {
    if (n > 0) readPos_ = std::min(readPos_ + n, writePos_);
    return 1;
}

int FileByteQueue::available() const {
    int32_t n;
    clampToInt32(writePos_ - readPos_, &n);
    return n;
}

int FileByteQueue::read(void* dest, int n, bool peek) {
    if (!dest || n <= 0 || !file_ || !file_->seek(readPos_)) return 0;
    n = int(std::min<int64_t>(n, writePos_ - readPos_));
    int got = 0;
    if (!file_->read(dest, n, &got)) return 0;
    if (!peek) readPos_ += got;
    return got;
}

void FileByteQueue::reset() {
    readPos_ = writePos_ = 0;
    if (file_ && !file_->reset()) file_.reset();
}

void FileByteQueue::setReadPosition(int64_t position) {
    if (position >= 0 && position <= writePos_) readPos_ = position;
}

} // namespace player
