// The upload body's file chunks and boundary, and the file-name rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/foundation/CTFileManager.h"
#include "player/net/files/UploadBodySource.h"

namespace player::testing {
namespace {

TEST(UploadBodySourceTest, ReadsAFileInChunksOfAtMost32768Bytes) {
    char path[] = "/tmp/upload-body-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes(100000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);

    CTFileManager files;
    UploadBodySource source(&files);
    EXPECT_FALSE(source.open("/tmp/no-such-upload-file"));
    ASSERT_TRUE(source.open(path));
    ASSERT_TRUE(source.allocateChunk(bytes.size()));
    EXPECT_EQ(source.chunkSize(), 32768u);
    // The driver starts at the buffer's end and stops once the file's size
    // is appended.
    source.setPosition(source.chunkSize());
    std::vector<uint32_t> counts;
    std::vector<uint8_t> appended;
    while (appended.size() < bytes.size()) {
        const uint32_t n = source.nextChunk(uint32_t(bytes.size() - appended.size()));
        ASSERT_GT(n, 0u);
        counts.push_back(n);
        appended.insert(appended.end(), source.chunkData() + source.position(),
                        source.chunkData() + source.position() + n);
        source.setPosition(source.position() + n);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(appended, bytes);
    // Below the buffer's end the rest of the buffer comes without a read.
    source.setPosition(100);
    EXPECT_EQ(source.nextChunk(5), 32768u - 100);
    // A small file gets a buffer of its size.
    source.allocateChunk(10);
    EXPECT_EQ(source.chunkSize(), 10u);
    std::remove(path);
}

TEST(UploadBodySourceTest, BoundaryCharactersFollowTheRuleAndTheBoundaryIsUnpredictable) {
    // Low three bits 5 with bit 1 clear: 'D'+5, 'e'+5, '0'+5 first.
    EXPECT_EQ(UploadBodySource::boundaryCharacters(5).substr(0, 3), "Ij5");
    // 0b110 = 6: bit 0 clear, bit 1 set.
    EXPECT_EQ(UploadBodySource::boundaryCharacters(6).substr(0, 3), "gL6");
    // The shift is arithmetic: -1 keeps every step 7 with both bits set.
    EXPECT_EQ(UploadBodySource::boundaryCharacters(-1), std::string("KM7KM7KM7KM7KM7KM7KM7KM7KM7KM7"));
    EXPECT_EQ(UploadBodySource::boundaryCharacters(0), std::string("ae0ae0ae0ae0ae0ae0ae0ae0ae0ae0"));

    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        UploadBodySource source(nullptr);
        source.makeBoundary();
        ASSERT_EQ(source.boundary.size(), UploadBodySource::kBoundaryLength);
        EXPECT_EQ(source.boundary.substr(0, 10), std::string(10, '-'));
        const std::string first = source.boundary;
        source.makeBoundary();
        EXPECT_EQ(source.boundary, first) << "a second call keeps the boundary";
        seen.insert(first);
    }
    EXPECT_EQ(seen.size(), 64u) << "boundaries never repeat";
}

TEST(UploadBodySourceTest, FileNamesOfPathsAndTheNameRule) {
    struct {
        const char* path;
        const char* name;
    } names[] = {
        {"C:photo.jpg", "photo.jpg"},    {"photo.jpg", ""},
        {"/home/u/docs/a.txt", "a.txt"}, {"/home/u/docs/", ""},
        {"Volume:folder:file", "file"},
    };
    for (const auto& c : names) EXPECT_EQ(fileNameOfPath(c.path), c.name) << c.path;

    struct {
        std::string name;
        bool valid;
    } rules[] = {
        {"a%b.txt", false},
        {"tab\there", false},
        {"r\xC3\xA9sum\xC3\xA9.pdf", true},
        {"", true},
        {"a:b", false},
        {"x/y", false},
        {"x\\y", false},
        {"what?", false},
        {"star*", false},
        {"\"q\"", false},
        {"<a>", false},
        {"p|q", false},
        {"plain name.tar.gz", true},
    };
    for (const auto& c : rules) {
        EXPECT_EQ(isValidFileName(c.name), c.valid) << c.name;
        std::u16string units(c.name.begin(), c.name.end());
        if (c.name.find('\xC3') == std::string::npos) {
            EXPECT_EQ(isValidFileName(units), c.valid) << c.name;
        }
    }
    EXPECT_TRUE(isValidFileName(std::u16string(u"r\u00e9sum\u00e9.pdf")));
    EXPECT_FALSE(isValidFileName(std::u16string(u"a\u001fb")));
}

} // namespace
} // namespace player::testing
