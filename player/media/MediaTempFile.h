// The temporary file behind a file byte queue. The media streams will
// supply their own; the default keeps the file in a private folder of its
// own (0700) under the system's temporary folder, creates it 0600 and
// removes both when the file is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace player {

class MediaTempFile {
public:
    virtual ~MediaTempFile() = default;
    // Moves to `offset` from the start; false on failure.
    virtual bool seek(int64_t offset) = 0;
    // Reads up to n bytes; false on failure.
    virtual bool read(void* dest, int n, int* count) = 0;
    // 1 when all n bytes were written, else 0.
    virtual int write(const void* bytes, int n) = 0;
    // Drops the open file and opens a new, empty one.
    virtual bool reset() = 0;

    using Factory = std::unique_ptr<MediaTempFile> (*)();
    // A new, opened file from the installed factory (or the default); null
    // when none could be made.
    static std::unique_ptr<MediaTempFile> create();
    // Null restores the default.
    static void setFactory(Factory factory);
};

// The default: a file in a private temporary folder.
class PrivateTempFile : public MediaTempFile {
public:
    PrivateTempFile() = default;
    ~PrivateTempFile() override { close(); }
    bool open();
    void close();
    bool seek(int64_t offset) override;
    bool read(void* dest, int n, int* count) override;
    int write(const void* bytes, int n) override;
    bool reset() override;
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string folder_;
    std::string path_;
};

} // namespace player
