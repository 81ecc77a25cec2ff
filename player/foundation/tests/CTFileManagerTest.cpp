#include "player/foundation/CTFileManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gc/SystemAlloc.h"
#include "player/foundation/tests/TempUserRoot.h"

namespace player {
namespace {

using testing::TempUserRoot;

TEST(FileModes, ValidOpenModes) {
    struct Case {
        uint32_t mode;
        bool valid;
    } cases[] = {
        {kOpenRead, true},
        {kOpenWrite, true},
        {kOpenRead | kOpenWrite, true},
        {kOpenWrite | kOpenCreate | kOpenTruncate | kOpenAtEnd | kOpenTemporary, true},
        {0, false},
        {kOpenCreate, false},
        {kOpenRead | kOpenCreate, false},
        {kOpenRead | kOpenAtEnd, false},
        {kOpenWrite | 0x4, false},
        {kOpenWrite | 0x100, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidOpenMode(c.mode), c.valid) << std::hex << c.mode;
}

TEST(FileModes, ClampToUint32) {
    struct Case {
        int64_t value;
        uint32_t out;
        int32_t clamped;
    } cases[] = {
        {-1, 0, 1}, {0, 0, 0}, {0xFFFFFFFFll, 0xFFFFFFFFu, 0}, {0x100000000ll, 0xFFFFFFFFu, 1}, {42, 42, 0}};
    for (const Case& c : cases) {
        uint32_t out = 7;
        EXPECT_EQ(clampToUint32(c.value, &out), c.clamped) << c.value;
        EXPECT_EQ(out, c.out) << c.value;
    }
}

class Files : public TempUserRoot {
protected:
    CTFileManager files;
};

TEST_F(Files, FoldersFollowTheUserRoot) {
    VantelFileString folder;
    ASSERT_TRUE(files.configFolder(&folder));
    EXPECT_EQ(std::string(folder.utf8()), root + "/config");
    ASSERT_TRUE(files.temporaryFolder(&folder));
    EXPECT_EQ(std::string(folder.utf8()), root + "/tmp/.corvane/Vantel_Player");
    EXPECT_FALSE(exists(logsDir()));
    ASSERT_TRUE(files.logFolder(&folder));
    EXPECT_EQ(std::string(folder.utf8()), logsDir());
    EXPECT_TRUE(files.isFolder(logsDir().c_str()));
}

TEST_F(Files, WholeFilesAndExactReads) {
    uint32_t length = 99;
    EXPECT_EQ(files.readWholeFile((root + "/missing").c_str(), &length), nullptr);
    EXPECT_EQ(length, 99u);
    writeFile(root + "/odd", "abc");
    char* data = files.readWholeFile((root + "/odd").c_str(), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(data, "abc\0\0", 5), 0);
    HXgc::systemFree(data);
    char buffer[4];
    EXPECT_TRUE(files.readFileExact((root + "/odd").c_str(), buffer, 3));
    EXPECT_FALSE(files.readFileExact((root + "/odd").c_str(), buffer, 4));
}

TEST_F(Files, WritesTruncateOrAppend) {
    std::string path = root + "/w.txt";
    EXPECT_EQ(files.writeFileData(path.c_str(), "one", 3, 1), 3u);
    EXPECT_EQ(files.writeFileData(path.c_str(), "two", 3, 0), 3u);
    EXPECT_EQ(readFile(path), "onetwo");
    EXPECT_EQ(files.writeFileData(path.c_str(), "3", 1, 1), 1u);
    EXPECT_EQ(readFile(path), "3");
    EXPECT_EQ(files.writeFileData((root + "/no/such/folder/x").c_str(), "x", 1, 1), 0u);

    EXPECT_FALSE(files.writeLogText("log.txt", "", 0));
    EXPECT_FALSE(exists(logsDir() + "/log.txt"));
    EXPECT_TRUE(files.writeLogText("log.txt", "a", 0));
    EXPECT_TRUE(files.writeLogText("log.txt", "b", 0));
    EXPECT_EQ(readFile(logsDir() + "/log.txt"), "ab");
    EXPECT_FALSE(files.writeLogText("log.txt", "", 1)); // emptied, nothing written
    EXPECT_EQ(readFile(logsDir() + "/log.txt"), "");
}

TEST_F(Files, PathsAndFolders) {
    EXPECT_FALSE(files.ensureParentFolder("no-slash"));
    EXPECT_TRUE(files.ensureParentFolder((root + "/a/b/c.txt").c_str()));
    EXPECT_TRUE(files.isFolder((root + "/a/b").c_str()));
    std::string path = root + "/a/b";
    ASSERT_TRUE(findRootFolder(&files, &path));
    EXPECT_EQ(path, "/");
    VantelFileString mapped;
    EXPECT_TRUE(files.mapPath("/x/y", &mapped));
    EXPECT_STREQ(mapped.utf8(), "/x/y");
    EXPECT_TRUE(files.afterDownloadSaved("/x", "", "t", 1));
    EXPECT_TRUE(files.afterDownloadDone("/x"));
}

} // namespace
} // namespace player
