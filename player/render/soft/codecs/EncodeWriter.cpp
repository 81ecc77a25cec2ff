#include "player/render/soft/codecs/EncodeWriter.h"

#include <cstring>

namespace player {

bool MemoryEncodeWriter::begin(BitmapSurface*) {
    bytes_.clear();
    position_ = 0;
    return true;
}

bool MemoryEncodeWriter::write(const uint8_t* bytes, size_t count) {
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, bytes, count);
    position_ += count;
    return true;
}

bool MemoryEncodeWriter::seek(int64_t position) {
    if (position < 0 || size_t(position) > bytes_.size()) return false;
    position_ = size_t(position);
    return true;
}

FileEncodeWriter::~FileEncodeWriter() {
    if (file_) std::fclose(file_);
}

bool FileEncodeWriter::begin(BitmapSurface*) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path_.c_str(), "wb");
    failed_ = file_ == nullptr;
    return file_ != nullptr;
}

bool FileEncodeWriter::write(const uint8_t* bytes, size_t count) {
    if (!file_ || std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
    return !failed_;
}

int64_t FileEncodeWriter::tell() {
    return file_ ? int64_t(std::ftell(file_)) : -1;
}

bool FileEncodeWriter::seek(int64_t position) {
    if (!file_ || std::fseek(file_, long(position), SEEK_SET) != 0) failed_ = true;
    return !failed_;
}

int64_t FileEncodeWriter::finish() {
    if (!file_) return 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed && !failed_ ? 1 : 0;
}

} // namespace player
