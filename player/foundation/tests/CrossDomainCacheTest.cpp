#include "player/foundation/CrossDomainCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/ConfigSettings.h"
#include "player/foundation/Sha256.h"
#include "player/foundation/tests/TempUserRoot.h"

namespace player {
namespace {

using testing::TempUserRoot;
namespace fs = std::filesystem;

class FixedPrivacy : public AssetCacheHost {
public:
    explicit FixedPrivacy(int32_t kb) : kb(kb) {}
    int32_t secureCrossDomainCacheSizeKb() override { return kb; }
    int32_t kb;
};

std::vector<std::string> fields(const std::string& bytes) {
    std::vector<std::string> out;
    std::string field;
    for (char c : bytes) {
        if (c) {
            field.push_back(c);
        } else {
            out.push_back(field);
            field.clear();
        }
    }
    return out;
}

class AssetCache : public TempUserRoot {
protected:
    std::string folderOf(CrossDomainCache& cache) { return cache.folder().utf8(); }

    // A library of the given bytes, named by their digest.
    std::string addLibrary(CrossDomainCache& cache, const std::string& bytes, uint8_t digest[32]) {
        sha256Digest(bytes.data(), bytes.size(), digest);
        std::string name = hexUpper(digest, 20);
        writeFile(folderOf(cache) + "/" + name + ".qvz", bytes);
        return name;
    }
    // A library of size bytes (sparse) with an index of the given last use.
    std::string addSized(CrossDomainCache& cache, int i, uint64_t size, double lastUse,
                         bool flagged = false) {
        char name[41];
        std::snprintf(name, sizeof name, "%040d", i);
        std::string base = folderOf(cache) + "/" + name;
        writeFile(base + ".qvz", "");
        fs::resize_file(base + ".qvz", size);
        std::string index = std::string(flagged ? "1" : "0") + '\0' + std::to_string(int64_t(lastUse)) +
                            '\0' + "1" + '\0' + name + std::string(24, 'A') + '\0';
        writeFile(base + ".heu", index);
        return name;
    }

    CTFileManager files;
    ConfigSettings settings;
    FixedPrivacy privacy{-1};
};

TEST(Sha256, MatchesTheStandardVector) {
    uint8_t digest[32];
    sha256Digest("abc", 3, digest);
    EXPECT_EQ(hexUpper(digest, 32), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST_F(AssetCache, FolderIsMadeOnceAndFoundAgain) {
    CrossDomainCache first(&settings, &files, &privacy);
    ASSERT_TRUE(first.isUsable());
    fs::path folder = folderOf(first);
    EXPECT_EQ(folder.parent_path().string(), root + "/tmp/.corvane/Vantel_Player/AssetCache");
    std::string name = folder.filename().string();
    ASSERT_EQ(name.size(), 8u);
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
    EXPECT_EQ(std::string(first.sizeFile().utf8()), folder.string() + "/cacheSize.txt");
    CrossDomainCache second(&settings, &files, &privacy);
    EXPECT_EQ(folderOf(second), folder.string());
}

TEST_F(AssetCache, UnusableWithoutAFolder) {
    writeFile(root + "/tmp", "a file where the folder should be");
    CrossDomainCache cache(&settings, &files, &privacy);
    EXPECT_FALSE(cache.isUsable());
    uint8_t digest[32] = {};
    EXPECT_EQ(cache.lookup(digest, "host.example"), nullptr);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.trim(), 0u);
}

TEST_F(AssetCache, Limits) {
    struct Case {
        int32_t adminSize; // -1: none given
        uint8_t localReadDisabled;
        int32_t privacyKb;
        uint32_t expected;
    } cases[] = {
        {-1, 0, -1, 20971520}, {-1, 0, 1000, 1024000}, {5, 0, 1000, 5u << 20},
        {0, 0, -1, 0},         {-1, 1, -1, 0},         {-3, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ConfigSettings s;
        s.assetCacheSizeGiven = c.adminSize != -1;
        s.assetCacheSizeMB = c.adminSize;
        s.localFileReadDisable = c.localReadDisabled;
        FixedPrivacy host(c.privacyKb);
        CrossDomainCache cache(&s, &files, &host);
        EXPECT_EQ(cache.limitBytes(), c.expected);
    }
}

TEST_F(AssetCache, LookupServesOnlyAFileThatMatchesItsDigestAndTouchesItsIndex) {
    CrossDomainCache cache(&settings, &files, &privacy);
    uint8_t digest[32];
    std::string name = addLibrary(cache, "library bytes", digest);
    std::string index = folderOf(cache) + "/" + name + ".heu";

    char* path = cache.lookup(digest, "one.example");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), folderOf(cache) + "/" + name + ".qvz");
    HXgc::systemFree(path);
    uint8_t hostDigest[32];
    sha256Digest("one.example", 11, hostDigest);
    std::vector<std::string> f = fields(readFile(index));
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], "0");
    EXPECT_GT(std::stod(f[1]), 1.6e12);
    EXPECT_EQ(f[2], "1");
    EXPECT_EQ(f[3], hexUpper(digest, 32));
    EXPECT_EQ(f[4], hexUpper(hostDigest, 32));

    HXgc::systemFree(cache.lookup(digest, "one.example"));
    f = fields(readFile(index));
    EXPECT_EQ(f[0], "0");
    EXPECT_EQ(f[2], "2");
    HXgc::systemFree(cache.lookup(digest, "two.example"));
    f = fields(readFile(index));
    EXPECT_EQ(f[0], "1");
    EXPECT_EQ(f[2], "3");

    // A file whose bytes are not those of the digest is never served: it
    // is dropped, so the next load goes to the network too.
    uint8_t other[32];
    std::string otherName = addLibrary(cache, "genuine", other);
    writeFile(folderOf(cache) + "/" + otherName + ".qvz", "tampered");
    writeFile(folderOf(cache) + "/" + otherName + ".heu", "0");
    EXPECT_EQ(cache.lookup(other, "one.example"), nullptr);
    EXPECT_FALSE(exists(folderOf(cache) + "/" + otherName + ".qvz"));
    EXPECT_FALSE(exists(folderOf(cache) + "/" + otherName + ".heu"));
    other[0] ^= 1;
    EXPECT_EQ(cache.lookup(other, "one.example"), nullptr);

    ConfigSettings off;
    off.assetCacheSizeGiven = 1;
    off.assetCacheSizeMB = 0;
    CrossDomainCache disabled(&off, &files, &privacy);
    EXPECT_EQ(disabled.lookup(digest, "one.example"), nullptr);
}

TEST_F(AssetCache, TrimEvictsTheOldestDownToSixtyPercent) {
    CrossDomainCache cache(&settings, &files, &privacy);
    const uint64_t mb = 1 << 20;
    std::vector<std::string> names;
    // The oldest is flagged: the first pass leaves it.
    for (int i = 0; i < 30; ++i) names.push_back(addSized(cache, i, mb, 1000.0 * (i + 1), i == 0));
    const uint32_t perLibrary = (mb / 4096 + 2) * 4096;
    EXPECT_EQ(cache.size(), 30 * perLibrary);
    EXPECT_EQ(readFile(cache.sizeFile().utf8()), std::to_string(30 * perLibrary) + '\0');

    uint32_t after = cache.trim();
    const uint32_t target = uint32_t(float(20971520) * 0.6f);
    EXPECT_LE(after, target);
    EXPECT_GT(after + perLibrary, target); // no more than needed
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folderOf(cache)))
        if (e.path().extension() == ".qvz") left.insert(e.path().stem().string());
    std::set<std::string> expected{names[0]};
    size_t kept = after / perLibrary - 1;
    for (size_t i = names.size() - kept; i < names.size(); ++i) expected.insert(names[i]);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(after, left.size() * perLibrary);
    EXPECT_FALSE(exists(folderOf(cache) + "/" + names[1] + ".heu"));
    EXPECT_EQ(cache.trim(), after); // under the limit: nothing more
}

TEST_F(AssetCache, EvictionCountsClustersAndIndexes) {
    CrossDomainCache cache(&settings, &files, &privacy);
    addSized(cache, 1, 5000, 10);
    addSized(cache, 2, 100, 20);
    std::vector<AssetCacheAccounting::IndexEntry> entries =
        AssetCacheAccounting(&files, folderOf(cache).c_str()).indexEntries(false);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].name.empty());
    // Needs 20971520 * 0.6 + 1 freed: the first entry's 2 clusters and its index.
    uint32_t freed = cache.evictLeastRecentlyUsed(entries, uint32_t(float(20971520) * 0.6f) + 1);
    EXPECT_EQ(freed, 3u * 4096);
    EXPECT_FALSE(exists(folderOf(cache) + "/" + std::string(39, '0') + "1.qvz"));
    EXPECT_TRUE(exists(folderOf(cache) + "/" + std::string(39, '0') + "2.qvz"));
}

TEST_F(AssetCache, StrayFilesAndTheSizeFile) {
    CrossDomainCache cache(&settings, &files, &privacy);
    std::string kept = addSized(cache, 3, 10, 1);
    writeFile(folderOf(cache) + "/0123456789", "stray");
    EXPECT_EQ(cache.addToSize(5), 5);
    EXPECT_EQ(cache.addToSize(-2), 3);
    EXPECT_EQ(readFile(cache.sizeFile().utf8()), std::string("3") + '\0');
    EXPECT_EQ(cache.size(), 3u);
    uint32_t size = cache.removeStrayFiles();
    EXPECT_FALSE(exists(folderOf(cache) + "/0123456789"));
    EXPECT_TRUE(exists(folderOf(cache) + "/" + kept + ".qvz"));
    EXPECT_EQ(size, 2u * 4096);
}

TEST_F(AssetCache, InUseIsTheLowByteAndTheSizeFileIsItsFirstTenBytes) {
    CrossDomainCache cache(&settings, &files, &privacy);
    const std::string folder = folderOf(cache);
    auto index = [&](const std::string& inUse, char digit) {
        std::string name(40, digit);
        writeFile(folder + "/" + name + ".heu",
                  inUse + '\0' + "5" + '\0' + "1" + '\0' + name + std::string(24, 'A') + '\0');
        return name;
    };
    index("257", '1'); // low byte 1: in use
    std::string listed = index("256", '2');
    std::vector<AssetCacheAccounting::IndexEntry> entries =
        AssetCacheAccounting(&files, folder.c_str()).indexEntries(false);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, listed);
    EXPECT_EQ(AssetCacheAccounting(&files, folder.c_str()).indexEntries(true).size(), 3u);

    struct Case {
        std::string bytes;
        uint32_t size;       // as the accounting reads it (10 bytes, clamped)
        int64_t afterAdding; // addToSize(1), which reads 20 bytes
    } cases[] = {
        {std::string("20480") + '\0', 20480, 20481},
        {"123456789012", 1234567890, 123456789013},
        {"-7", 0, -6},
        {"+5", 0, 1},
        {" 9", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(cache.sizeFile().utf8(), c.bytes);
        EXPECT_EQ(cache.size(), c.size);
        EXPECT_EQ(cache.addToSize(1), c.afterAdding);
    }
}

} // namespace
} // namespace player
