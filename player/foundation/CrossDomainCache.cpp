#include "player/foundation/CrossDomainCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/ConfigSettings.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/RandomBytes.h"
#include "player/foundation/Sha256.h"
#include "player/foundation/VantelString.h"

namespace player {

namespace {

constexpr const char* kSizeFileName = "cacheSize.txt";
constexpr const char* kNameAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr uint32_t kIndexHeadBytes = 130;
// An index file is at most five fields of 65 bytes with their NULs.
constexpr uint32_t kIndexMaxBytes = 5 * 65;

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Up to max bytes from the start of a file; the count read.
uint32_t readHead(CTFileManager* files, const char* path, char* buffer, uint32_t max) {
    IVantelFileReadOnly* file = files->openForReading(path);
    if (!file) return 0;
    uint32_t done = 0;
    while (done < max) {
        uint32_t count = 0;
        if (!file->read(buffer + done, max - done, &count) || count == 0) break;
        done += count;
    }
    delete file;
    return done;
}

// The NUL-terminated fields of the first n bytes of a file.
std::vector<std::string> readFields(CTFileManager* files, const std::string& path, uint32_t max) {
    std::vector<std::string> fields;
    char buffer[kIndexMaxBytes];
    uint32_t n = readHead(files, path.c_str(), buffer, std::min<uint32_t>(max, sizeof buffer));
    std::string field;
    for (uint32_t i = 0; i < n; ++i) {
        if (buffer[i]) {
            field.push_back(buffer[i]);
        } else {
            fields.push_back(field);
            field.clear();
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// The decimal number at the start of the size file's first bytes: an
// optional minus sign, then digits.
int64_t sizeFileNumber(CTFileManager* files, const char* path, uint32_t bytes) {
    char buffer[21] = {};
    uint32_t n = readHead(files, path, buffer, std::min<uint32_t>(bytes, 20));
    uint32_t i = 0;
    bool negative = n > 0 && buffer[0] == '-';
    if (negative) i = 1;
    int64_t value = 0;
    for (; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (buffer[i] - '0');
    return negative ? -value : value;
}

// One level of a folder: kind and name of each entry.
std::vector<std::pair<int32_t, std::string>> cacheFolderEntries(CTFileManager* files, const char* folder) {
    std::vector<std::pair<int32_t, std::string>> entries;
    FolderEntry entry;
    CTFolderListing* listing = files->openFolderListing(folder, &entry);
    if (!listing) return entries;
    do entries.emplace_back(entry.kind, entry.name.utf8());
    while (files->nextFolderEntry(listing, &entry));
    files->closeFolderListing(listing);
    return entries;
}

void writeCacheFile(CTFileManager* files, const std::string& path, const std::string& bytes) {
    writeWholeFile(files, path.c_str(), bytes.data(), uint32_t(bytes.size()), 1);
}

uint32_t clampedSize(int64_t value) {
    uint32_t out = 0;
    clampToUint32(value, &out);
    return out;
}

} // namespace

// ---- Accounting

AssetCacheAccounting::AssetCacheAccounting(CTFileManager* files, const char* folder)
    : files_(files), folder_(folder ? folder : "") {}

uint32_t AssetCacheAccounting::cacheSize() {
    if (folder_.empty()) return 0;
    std::string sizePath = folder_ + "/" + kSizeFileName;
    if (files_->exists(sizePath.c_str())) return clampedSize(sizeFileNumber(files_, sizePath.c_str(), 10));
    uint64_t total = 0;
    for (const auto& [kind, name] : cacheFolderEntries(files_, folder_.c_str())) {
        if (kind != FolderEntry::kFile || !endsWith(name, ".qvz")) continue;
        uint64_t size = 0;
        if (!files_->getFileSize((folder_ + "/" + name).c_str(), &size)) continue;
        total += (size / kClusterSize + 2) * kClusterSize;
    }
    uint32_t result = clampedSize(int64_t(std::min<uint64_t>(total, 0xFFFFFFFFu)));
    std::string text = std::to_string(result);
    text.push_back('\0');
    writeCacheFile(files_, sizePath, text);
    return result;
}

std::vector<AssetCacheAccounting::IndexEntry> AssetCacheAccounting::indexEntries(bool includeFlagged) {
    std::vector<IndexEntry> list;
    list.reserve(2000);
    list.push_back({0.0, 0, std::string()});
    if (folder_.empty()) return list;
    for (const auto& [kind, name] : cacheFolderEntries(files_, folder_.c_str())) {
        if (kind == FolderEntry::kSelfLink || kind == FolderEntry::kParentLink) continue;
        if (!endsWith(name, ".heu")) continue;
        std::vector<std::string> fields = readFields(files_, folder_ + "/" + name, kIndexHeadBytes);
        if (fields.size() < 4) continue;
        // In use when the low byte of its number is not zero.
        const bool inUse = (std::strtoll(fields[0].c_str(), nullptr, 10) & 0xFF) != 0;
        if (inUse && !includeFlagged) continue;
        list.push_back({std::strtod(fields[1].c_str(), nullptr),
                        int32_t(std::strtol(fields[2].c_str(), nullptr, 10)), fields[3].substr(0, 40)});
    }
    return list;
}

// ---- The cache

CrossDomainCache::CrossDomainCache(const ConfigSettings* settings, CTFileManager* files, AssetCacheHost* host,
                                   const char* name)
    : settings_(settings), files_(files), host_(host) {
    VantelFileString folder;
    bool ok = files_->getPlayerTempFolder(&folder);
    if (ok) {
        folder.appendPathText(name);
        ok = files_->createFolderPath(folder.utf8());
    }
    if (ok) {
        std::string sub;
        for (const auto& [kind, entryName] : cacheFolderEntries(files_, folder.utf8()))
            if (kind == FolderEntry::kFolder && entryName.size() == 8) {
                sub = entryName;
                break;
            }
        if (sub.empty()) {
            uint8_t bytes[8];
            ok = randomBytes(bytes, sizeof bytes) == 1;
            for (uint8_t b : bytes) sub.push_back(kNameAlphabet[b & 31]);
        }
        folder.appendPathText(sub.c_str());
        ok = ok && files_->createFolderPath(folder.utf8());
    }
    if (ok) {
        folder_ = folder;
        sizeFile_ = folder;
        sizeFile_.appendPathText(kSizeFileName);
    }
    cachedLimit_ = -1;
    factor_ = 0.1f;
}

std::string CrossDomainCache::pathOf(const std::string& name) {
    return std::string(folder_.utf8()) + "/" + name;
}

uint32_t CrossDomainCache::limitBytes() {
    if (settings_ && isLocalFileReadDisabledFor(*settings_, nullptr)) return 0;
    if (settings_ && settings_->assetCacheSizeGiven)
        return clampedSize(int64_t(settings_->assetCacheSizeMB) << 20);
    int32_t kb = host_ ? host_->secureCrossDomainCacheSizeKb() : -1;
    if (kb == -1) return kDefaultLimitBytes;
    return clampedSize(int64_t(kb) * 1024);
}

uint32_t CrossDomainCache::size() {
    if (!isUsable()) return 0;
    return AssetCacheAccounting(files_, folder_.utf8()).cacheSize();
}

char* CrossDomainCache::lookup(const uint8_t digest[32], const char* host) {
    if (!isUsable() || limitBytes() == 0) return nullptr;
    std::string name = hexUpper(digest, 20);
    std::string library = pathOf(name + ".qvz");
    if (!files_->exists(library.c_str())) return nullptr;
    // The file is served in place of a download, so it must be the library
    // the digest names.
    uint8_t actual[kSha256Length];
    if (!sha256File(library.c_str(), actual) || std::memcmp(actual, digest, kSha256Length) != 0) {
        // A file that is not the library its name says is dropped with its
        // index; the load then goes to the network.
        files_->deleteFile(library.c_str());
        files_->deleteFile(pathOf(name + ".heu").c_str());
        return nullptr;
    }
    touchIndex(digest, host, pathOf(name + ".heu"));
    return heapStrDup(library.c_str());
}

void CrossDomainCache::touchIndex(const uint8_t digest[32], const char* host, const std::string& indexPath) {
    uint8_t hostDigest[kSha256Length];
    const char* hostText = host ? host : "";
    sha256Digest(hostText, std::strlen(hostText), hostDigest);
    std::string hd = hexUpper(hostDigest, kSha256Length);

    std::string flag = "0", storedHost;
    int32_t count = 1;
    if (files_->exists(indexPath.c_str())) {
        // The whole index: the host digest lies beyond the first 130 bytes.
        std::vector<std::string> fields = readFields(files_, indexPath, kIndexMaxBytes);
        if (!fields.empty()) flag = fields[0] == "1" ? "1" : "0";
        count = (fields.size() > 2 ? int32_t(std::strtol(fields[2].c_str(), nullptr, 10)) : 0) + 1;
        if (fields.size() > 4) storedHost = fields[4];
    }
    if (flag == "0" && storedHost.size() == 64 && hd.size() == 64 && storedHost != hd) flag = "1";

    VantelString time;
    time.appendNumber(wallClockMs());
    std::string text;
    for (const std::string& field :
         {flag, std::string(time.c_str()), std::to_string(count), hexUpper(digest, kSha256Length)}) {
        text += field;
        text.push_back('\0');
    }
    if (hd.size() == 64) {
        text += hd;
        text.push_back('\0');
    }
    writeCacheFile(files_, indexPath, text);
}

int64_t CrossDomainCache::addToSize(int64_t delta) {
    if (!isUsable()) return 0;
    int64_t value = files_->exists(sizeFile_.utf8()) ? sizeFileNumber(files_, sizeFile_.utf8(), 20) : 0;
    value += delta;
    std::string text = std::to_string(value);
    text.push_back('\0');
    writeCacheFile(files_, sizeFile_.utf8(), text);
    return value;
}

uint32_t CrossDomainCache::evictLeastRecentlyUsed(std::vector<AssetCacheAccounting::IndexEntry>& entries,
                                                  uint32_t currentSize) {
    uint32_t limit = limitBytes();
    int64_t target = int64_t(float(limit) * 0.6f);
    int64_t toFree = int64_t(currentSize) - target;
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].lastUse < entries[b].lastUse; });
    int64_t freed = 0;
    for (size_t i = 1; i < order.size() && toFree > 0; ++i) {
        const std::string& name = entries[order[i]].name;
        if (name.empty()) continue;
        std::string library = pathOf(name + ".qvz");
        uint64_t size = 0;
        if (files_->getFileSize(library.c_str(), &size) && files_->deleteFile(library.c_str())) {
            int64_t amount = int64_t((size / clusterSize_ + 1) * clusterSize_);
            toFree -= amount;
            freed += amount;
        }
        if (files_->deleteFile(pathOf(name + ".heu").c_str())) {
            toFree -= clusterSize_;
            freed += clusterSize_;
        }
    }
    return clampedSize(freed);
}

uint32_t CrossDomainCache::evict(bool includeFlagged, uint32_t currentSize) {
    if (!isUsable()) return 0;
    std::vector<AssetCacheAccounting::IndexEntry> entries =
        AssetCacheAccounting(files_, folder_.utf8()).indexEntries(includeFlagged);
    if (entries.size() > 1) evictLeastRecentlyUsed(entries, currentSize);
    files_->deleteFile(sizeFile_.utf8());
    return size();
}

uint32_t CrossDomainCache::removeStrayFiles() {
    if (!isUsable()) return 0;
    for (const auto& [kind, name] : cacheFolderEntries(files_, folder_.utf8()))
        if (name.size() != 44) files_->deleteFile(pathOf(name).c_str());
    files_->deleteFile(sizeFile_.utf8());
    return size();
}

uint32_t CrossDomainCache::trim() {
    limit_ = limitBytes();
    uint32_t current = size();
    if (current <= limit_) return current;
    current = evict(false, current);
    if (current > limit_) current = removeStrayFiles();
    if (current > limit_) current = evict(true, current);
    return current;
}

} // namespace player
