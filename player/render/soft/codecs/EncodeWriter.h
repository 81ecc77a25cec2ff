// Where an encoder writes its stream: begun for a surface, written in order,
// with tell and seek to patch a length written earlier, and finished into a
// result for the caller (0 on failure). A memory writer and a file writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace player {

class BitmapSurface;

class EncodeWriter {
public:
    virtual ~EncodeWriter() = default;
    virtual bool begin(BitmapSurface* surface) = 0;
    virtual bool write(const uint8_t* bytes, size_t count) = 0;
    virtual int64_t tell() = 0;
    virtual bool seek(int64_t position) = 0;
    virtual int64_t finish() = 0;
};

// Into a byte vector; finish answers the length.
class MemoryEncodeWriter : public EncodeWriter {
public:
    bool begin(BitmapSurface*) override;
    bool write(const uint8_t* bytes, size_t count) override;
    int64_t tell() override { return int64_t(position_); }
    bool seek(int64_t position) override;
    int64_t finish() override { return int64_t(bytes_.size()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// Into a file made by begin; finish closes it and answers 1, or 0 when any
// write or the close failed.
class FileEncodeWriter : public EncodeWriter {
public:
    explicit FileEncodeWriter(std::string path) : path_(std::move(path)) {}
    ~FileEncodeWriter() override;
    bool begin(BitmapSurface*) override;
    bool write(const uint8_t* bytes, size_t count) override;
    int64_t tell() override;
    bool seek(int64_t position) override;
    int64_t finish() override;

private:
    std::string path_;
    FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace player
