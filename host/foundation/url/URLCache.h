// The process's URL cache: responses kept in memory for as long as their
// Cache-Control max-age says, up to the memory capacity (an entry may take
// a twentieth of it). The disk capacity is only a number: nothing is ever
// written to the disk.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/foundation/url/URLResponse.h"

namespace hostfoundation {

class URLCache {
public:
    static URLCache& shared();

    int64_t memoryCapacity();
    void setDiskCapacity(int64_t bytes);

    // A fresh response for the URL, if kept.
    std::optional<CachedURLResponse> cachedResponse(const std::string& url);
    void storeCachedResponse(const std::string& url, CachedURLResponse response);
    // How long a response stays fresh (its max-age; 0 when it may not be
    // kept).
    static double freshnessOf(const HTTPURLResponse& response);
    void removeAll();

private:
    std::mutex lock_;
    std::map<std::string, CachedURLResponse> entries_;
    int64_t memoryCapacity_ = 4 << 20;
    int64_t diskCapacity_ = 0;
    int64_t used_ = 0;
};

} // namespace hostfoundation
