#include "player/storage/SyncFileStream.h"

#include <algorithm>
#include <cstring>

#include "player/foundation/CTFileManager.h"
#include "player/foundation/FileErrors.h"
#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

namespace {

class SyncFlushMessage : public NetworkASyncMessageImpl {
public:
    void deliver(NetworkASync* target) override { static_cast<SyncFileStream*>(target)->onFlushMessage(); }
};

} // namespace

SyncFileStream::SyncFileStream(ASyncPlayer* player, std::string path, uint32_t flags)
    : FileStreamEngine(player, std::move(path), flags) {}

SyncFileStream::~SyncFileStream() = default;

int32_t SyncFileStream::open(CTFileManager* files) {
    if (writes()) ensureParentFolder(files, path_.c_str());
    file_.reset(files->openFile(path_.c_str(), flags_));
    if (!file_) {
        const int32_t error = files->getLastError();
        return error ? error : kGenericIOError;
    }
    buffer_ = std::make_unique<uint8_t[]>(kPageBytes);
    file_->getLength(&length_);
    if (appends()) {
        uint64_t end = 0;
        if (!file_->seek(0, 2, &end)) return fileError(kGenericIOError);
        position_ = end;
    }
    bufferStart_ = position_;
    return 0;
}

int32_t SyncFileStream::fileError(int32_t fallback) const {
    const int32_t error = file_ ? file_->getLastError() : 0;
    return error ? error : fallback;
}

void SyncFileStream::refreshLength() {
    if (file_) file_->getLength(&length_);
}

void SyncFileStream::dropBuffer() {
    bufferStart_ = position_;
    cursor_ = end_ = capacity_ = 0;
}

uint32_t SyncFileStream::bytesAvailable() {
    if (!file_) return 0;
    if (position_ >= length_) refreshLength();
    if (length_ <= position_) return 0;
    const uint64_t left = length_ - position_;
    return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(left);
}

int32_t SyncFileStream::read(void* destination, uint32_t n) {
    if (bytesAvailable() < n) return qvmplus::kEndOfFileEncounteredError;
    auto* out = static_cast<uint8_t*>(destination);
    while (n > 0) {
        if (dirty_) {
            if (int32_t error = writeOut()) return error;
        }
        if (cursor_ >= end_) {
            uint64_t at = 0;
            if (!file_->seek(int64_t(position_), 1, &at)) return qvmplus::kEndOfFileEncounteredError;
            if (n > kPageBytes) {
                // Large reads go straight into the destination.
                while (n > 0) {
                    uint32_t got = 0;
                    if (!file_->read(out, n, &got) || got == 0) return qvmplus::kEndOfFileEncounteredError;
                    out += got;
                    n -= got;
                    position_ += got;
                }
                dropBuffer();
                return 0;
            }
            const uint32_t room = pageRoom();
            uint32_t got = 0;
            if (!file_->read(buffer_.get(), room, &got) || got == 0)
                return qvmplus::kEndOfFileEncounteredError;
            bufferStart_ = position_;
            cursor_ = 0;
            end_ = got;
            capacity_ = room;
        }
        const uint32_t piece = std::min(n, end_ - cursor_);
        std::memcpy(out, buffer_.get() + cursor_, piece);
        cursor_ += piece;
        out += piece;
        n -= piece;
        position_ += piece;
    }
    return 0;
}

int32_t SyncFileStream::write(const void* data, uint32_t n) {
    auto* in = static_cast<const uint8_t*>(data);
    while (n > 0) {
        if (n > kPageBytes) {
            if (dirty_) {
                if (int32_t error = writeOut()) return error;
            }
            uint64_t at = 0;
            const bool placed = appends() ? file_->seek(0, 2, &at) : file_->seek(int64_t(position_), 1, &at);
            if (!placed) return fileError(kGenericIOError);
            if (appends()) position_ = at;
            if (!file_->writeChecked(in, n)) return fileError(kNoSpaceError);
            position_ += n;
            length_ = std::max(length_, position_);
            dropBuffer();
            return 0;
        }
        if (!dirty_) {
            // A write buffer starts at the position and ends at the page
            // boundary; what a read left in the buffer goes.
            bufferStart_ = position_;
            cursor_ = end_ = 0;
            capacity_ = pageRoom();
        }
        const uint32_t piece = std::min(n, capacity_ - cursor_);
        std::memcpy(buffer_.get() + cursor_, in, piece);
        cursor_ += piece;
        end_ = std::max(end_, cursor_);
        dirty_ = true;
        in += piece;
        n -= piece;
        position_ += piece;
        length_ = std::max(length_, position_);
        if (cursor_ == capacity_) {
            if (int32_t error = writeOut()) return error;
        }
    }
    if (dirty_ && !flushPosted_) {
        flushPosted_ = true;
        postCompletion(new SyncFlushMessage());
    }
    return 0;
}

int32_t SyncFileStream::writeOut() {
    if (!dirty_) return 0;
    dirty_ = false;
    const uint32_t count = end_;
    const uint64_t start = bufferStart_;
    dropBuffer();
    uint64_t at = 0;
    const bool placed = appends() ? file_->seek(0, 2, &at) : file_->seek(int64_t(start), 1, &at);
    if (!placed) return fileError(kGenericIOError);
    if (!file_->writeChecked(buffer_.get(), count)) {
        // Nothing of the buffer reached the file: the position goes back by
        // what was not written.
        position_ = (appends() ? at : start);
        bufferStart_ = position_;
        return fileError(kNoSpaceError);
    }
    if (appends()) position_ = at + count;
    bufferStart_ = position_;
    length_ = std::max(length_, at + count);
    if (!file_->flush()) return fileError(kGenericIOError);
    return 0;
}

void SyncFileStream::onFlushMessage() {
    flushPosted_ = false;
    if (!file_ || closed_) return;
    if (int32_t error = writeOut()) {
        if (owner_) owner_->streamFlushFailed(error);
    }
}

int32_t SyncFileStream::setPosition(uint64_t position) {
    if (appends()) return qvmplus::kCallSequenceError;
    if (int32_t error = writeOut()) return error;
    if (end_ > 0 && position >= bufferStart_ && position < bufferStart_ + end_) {
        cursor_ = uint32_t(position - bufferStart_);
        position_ = position;
        return 0;
    }
    uint64_t at = 0;
    if (position > uint64_t(INT64_MAX) || !file_->seek(int64_t(position), 1, &at))
        return fileError(kGenericIOError);
    position_ = position;
    dropBuffer();
    refreshLength();
    return 0;
}

int32_t SyncFileStream::truncate() {
    if (int32_t error = writeOut()) return error;
    dropBuffer();
    uint64_t at = 0;
    if (!file_->seek(int64_t(position_), 1, &at) || !file_->truncate()) return fileError(kGenericIOError);
    refreshLength();
    return 0;
}

void SyncFileStream::onPlayerClosing() {
    close();
    releaseOwner();
}

int32_t SyncFileStream::close() {
    if (closed_) return 0;
    const int32_t error = file_ ? writeOut() : 0;
    file_.reset();
    buffer_.reset();
    closed_ = true;
    return error;
}

} // namespace player
