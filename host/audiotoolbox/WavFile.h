// Inside the audio stand-in: a linear-PCM WAV file written as frames are
// played. The header's sizes are brought up to date whenever the writer is
// synced, so the file on disk is whole after every stop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace hostaudio {

class WavFile {
public:
    WavFile() = default;
    ~WavFile() { close(); }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Creates (truncates) the file for the format; false when it cannot.
    bool open(const std::string& path, uint32_t rate, uint32_t channels, uint32_t bitsPerSample);
    bool isOpen() const { return file_ != nullptr; }
    bool matches(uint32_t rate, uint32_t channels, uint32_t bitsPerSample) const {
        return rate == rate_ && channels == channels_ && bits_ == bitsPerSample;
    }
    // Appends bytes of whole frames; null data appends silence.
    void write(const void* data, size_t bytes);
    // Writes the header's sizes and flushes.
    bool sync();
    // Syncs and closes; true when everything was written.
    bool close();
    uint64_t frames() const { return dataBytes_ / (channels_ * (bits_ / 8)); }

private:
    FILE* file_ = nullptr;
    uint32_t rate_ = 0, channels_ = 0, bits_ = 0;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

} // namespace hostaudio
