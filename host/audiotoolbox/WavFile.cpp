#include "host/audiotoolbox/WavFile.h"
#include "bytes/ByteOrder.h"

#include <cstring>

namespace hostaudio {

namespace {

constexpr long kHeaderBytes = 44;
// The largest data chunk a 32-bit RIFF size can describe.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36;

} // namespace

bool WavFile::open(const std::string& path, uint32_t rate, uint32_t channels, uint32_t bitsPerSample) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    rate_ = rate;
    channels_ = channels;
    bits_ = bitsPerSample;
    dataBytes_ = 0;
    failed_ = false;
    return sync();
}

void WavFile::write(const void* data, size_t bytes) {
    if (!file_ || bytes == 0) return;
    // Past what the header can say, frames are dropped rather than making a
    // file that readers take for a short one.
    if (dataBytes_ + bytes > kMaxData) {
        failed_ = true;
        return;
    }
    if (data) {
        if (std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
    } else {
        static const uint8_t zeros[4096] = {};
        uint8_t silence8[4096];
        const uint8_t* fill = zeros;
        if (bits_ == 8) {
            std::memset(silence8, 128, sizeof silence8);
            fill = silence8;
        }
        for (size_t left = bytes; left > 0;) {
            size_t n = left < sizeof zeros ? left : sizeof zeros;
            if (std::fwrite(fill, 1, n, file_) != n) failed_ = true;
            left -= n;
        }
    }
    dataBytes_ += bytes;
}

bool WavFile::sync() {
    if (!file_) return false;
    uint8_t h[kHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    bytes::storeLe32(h + 4, uint32_t(36 + dataBytes_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    bytes::storeLe32(h + 16, 16);
    bytes::storeLe16(h + 20, 1); // PCM
    bytes::storeLe16(h + 22, channels_);
    bytes::storeLe32(h + 24, rate_);
    bytes::storeLe32(h + 28, rate_ * channels_ * (bits_ / 8));
    bytes::storeLe16(h + 32, channels_ * (bits_ / 8));
    bytes::storeLe16(h + 34, bits_);
    std::memcpy(h + 36, "data", 4);
    bytes::storeLe32(h + 40, uint32_t(dataBytes_));
    long end = long(kHeaderBytes + dataBytes_);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    if (std::fseek(file_, end, SEEK_SET) != 0) failed_ = true;
    if (std::fflush(file_) != 0) failed_ = true;
    return !failed_;
}

bool WavFile::close() {
    if (!file_) return false;
    bool ok = sync();
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
}

} // namespace hostaudio
