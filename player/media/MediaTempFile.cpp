#include "player/media/MediaTempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace player {

namespace {
std::atomic<MediaTempFile::Factory> factory{nullptr};
} // namespace

std::unique_ptr<MediaTempFile> MediaTempFile::create() {
    if (Factory f = factory.load(std::memory_order_acquire)) return f();
    auto file = std::make_unique<PrivateTempFile>();
    if (!file->open()) return nullptr;
    return file;
}

void MediaTempFile::setFactory(Factory f) {
    factory.store(f, std::memory_order_release);
}

bool PrivateTempFile::open() {
    close();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nimbra-media-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder 0700: no other user can see or swap the file.
    if (!mkdtemp(name.data())) return false;
    folder_ = name.data();
    path_ = folder_ + "/queue";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        rmdir(folder_.c_str());
        folder_.clear();
        path_.clear();
        return false;
    }
    return true;
}

void PrivateTempFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    path_.clear();
    folder_.clear();
}

bool PrivateTempFile::seek(int64_t offset) {
    return fd_ >= 0 && offset >= 0 && lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset);
}

bool PrivateTempFile::read(void* dest, int n, int* count) {
    *count = 0;
    if (fd_ < 0 || n < 0) return false;
    auto* out = static_cast<char*>(dest);
    while (*count < n) {
        ssize_t r = ::read(fd_, out + *count, size_t(n - *count));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        *count += int(r);
    }
    return true;
}

int PrivateTempFile::write(const void* bytes, int n) {
    if (fd_ < 0 || n < 0) return 0;
    auto* in = static_cast<const char*>(bytes);
    for (int done = 0; done < n;) {
        ssize_t w = ::write(fd_, in + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        done += int(w);
    }
    return 1;
}

bool PrivateTempFile::reset() {
    return open();
}

} // namespace player
