// The asset cache: signed script libraries kept on disk under the names of
// their digests, each with an index file of its last use, use count and the
// digests of the library and of the requesting host. Over its size limit
// the least recently used libraries go until the cache is down to 60 % of
// the limit. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/VantelFileString.h"

namespace player {

class CTFileManager;
struct ConfigSettings;

// What the cache asks of its player.
class AssetCacheHost {
public:
    virtual ~AssetCacheHost() = default;
    // The privacy setting "secureCrossDomainCacheSize" in kilobytes; -1 for
    // the default.
    virtual int32_t secureCrossDomainCacheSizeKb() = 0;
};

// The size accounting of a cache folder.
class AssetCacheAccounting {
public:
    static constexpr uint32_t kClusterSize = 4096;
    struct IndexEntry {
        double lastUse;
        int32_t useCount;
        std::string name; // the 40 digits
    };

    AssetCacheAccounting(CTFileManager* files, const char* folder);
    // The value in "cacheSize.txt"; when that is missing, the sum over the
    // library files of their whole clusters plus one and one for the index,
    // which is then written there.
    uint32_t cacheSize();
    // An empty entry first, then one per index file (flagged ones only when
    // asked).
    std::vector<IndexEntry> indexEntries(bool includeFlagged);

private:
    CTFileManager* files_;
    std::string folder_;
};

class CrossDomainCache {
public:
    static constexpr uint32_t kClusterSize = 4096;
    static constexpr uint32_t kDefaultLimitBytes = 0x1400000; // 20 MB

    // Finds or makes the folder; any failure leaves the cache unusable.
    CrossDomainCache(const ConfigSettings* settings, CTFileManager* files, AssetCacheHost* host,
                     const char* name = "AssetCache");

    // 0 when local file reading is disabled; else the configured size, else
    // the privacy setting.
    uint32_t limitBytes();
    // The path of the cached library (heap UTF-8, systemFree) when it exists
    // and its SHA-256 equals the digest; its index is touched first. Null
    // otherwise, and always when the limit is 0.
    char* lookup(const uint8_t digest[32], const char* host);
    // Brings the cache under its limit; the resulting size.
    uint32_t trim();
    int64_t addToSize(int64_t delta);
    uint32_t evict(bool includeFlagged, uint32_t currentSize);
    // The amount freed.
    uint32_t evictLeastRecentlyUsed(std::vector<AssetCacheAccounting::IndexEntry>& entries,
                                    uint32_t currentSize);
    // Deletes every entry whose name is not 44 characters long and the size
    // file; the size worked out again.
    uint32_t removeStrayFiles();

    // The size as the accounting gives it.
    uint32_t size();
    bool isUsable() { return !folder_.isEmpty(); }
    VantelFileString& folder() { return folder_; }
    VantelFileString& sizeFile() { return sizeFile_; }
    uint32_t limit() const { return limit_; }

private:
    void touchIndex(const uint8_t digest[32], const char* host, const std::string& indexPath);
    std::string pathOf(const std::string& name);

    VantelFileString folder_;
    VantelFileString sizeFile_;
    const ConfigSettings* settings_;
    CTFileManager* files_;
    AssetCacheHost* host_;
    int32_t cachedLimit_ = -1;
    uint32_t limit_ = 0;
    uint32_t clusterSize_ = kClusterSize;
    float factor_ = 0.1f;
};

} // namespace player
