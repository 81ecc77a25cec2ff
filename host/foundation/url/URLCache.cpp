#include "host/foundation/url/URLCache.h"

#include <cstdlib>

#include "bytes/AsciiCase.h"
#include "host/foundation/HostClock.h"

namespace hostfoundation {

URLCache& URLCache::shared() {
    static URLCache* cache = new URLCache();
    return *cache;
}

int64_t URLCache::memoryCapacity() {
    std::lock_guard<std::mutex> hold(lock_);
    return memoryCapacity_;
}

void URLCache::setDiskCapacity(int64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    diskCapacity_ = bytes < 0 ? 0 : bytes;
}

double URLCache::freshnessOf(const HTTPURLResponse& response) {
    if (response.statusCode() != 200) return 0;
    const std::optional<std::string> control = response.value("Cache-Control");
    if (!control) return 0;
    const std::string text = bytes::asciiLowered(*control);
    if (text.find("no-store") != std::string::npos || text.find("no-cache") != std::string::npos ||
        text.find("private") != std::string::npos)
        return 0;
    const size_t at = text.find("max-age=");
    if (at == std::string::npos) return 0;
    const long seconds = std::strtol(text.c_str() + at + 8, nullptr, 10);
    return seconds > 0 ? double(seconds) : 0;
}

std::optional<CachedURLResponse> URLCache::cachedResponse(const std::string& url) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(url);
    if (it == entries_.end()) return std::nullopt;
    if (HostClock::realNowNanos() * 1e-9 - it->second.storedAt >= it->second.freshFor) {
        used_ -= int64_t(it->second.data.size());
        entries_.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void URLCache::storeCachedResponse(const std::string& url, CachedURLResponse response) {
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t size = int64_t(response.data.size());
    if (size > memoryCapacity_ / 20) return;
    if (auto it = entries_.find(url); it != entries_.end()) {
        used_ -= int64_t(it->second.data.size());
        entries_.erase(it);
    }
    while (used_ + size > memoryCapacity_ && !entries_.empty()) {
        used_ -= int64_t(entries_.begin()->second.data.size());
        entries_.erase(entries_.begin());
    }
    response.storedAt = HostClock::realNowNanos() * 1e-9;
    used_ += size;
    entries_[url] = std::move(response);
}

void URLCache::removeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
    used_ = 0;
}

} // namespace hostfoundation
