// The Camera class object's camera support, made once on first use and
// deleted once with its holder, and SharedObject's backup rule over a fake
// pair of folders that records what was read, and over real folders
// through the file manager's backup marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/system/ClassWideMediaState.h"
#include "api/system/FileManagerBackupFolders.h"
#include "player/foundation/CTFileManager.h"

namespace player {
namespace {

struct CountingCameras : CameraSupport {
    explicit CountingCameras(int& deleted) : deleted(deleted) {}
    ~CountingCameras() override { ++deleted; }
    bool isSupported() override { return true; }
    int32_t getCamera(const std::string& name) override { return name.empty() || name == "0" ? 0 : -1; }
    std::vector<std::string> names() override { return {"0"}; }
    int& deleted;
};

TEST(CameraClassStateTest, TheSupportIsMadeOnceAndDeletedOnceWithTheClass) {
    int made = 0, deleted = 0;
    {
        CameraClassState cameraClass([&] {
            ++made;
            return std::make_unique<CountingCameras>(deleted);
        });
        EXPECT_FALSE(cameraClass.hasCameraSupport()) << "made on first use only";
        EXPECT_EQ(cameraClass.cameraSupport().names(), std::vector<std::string>{"0"});
        EXPECT_EQ(cameraClass.cameraSupport().names().size(), 1u);
        EXPECT_TRUE(cameraClass.cameraSupport().isSupported());
        cameraClass.cameraSupport().scanHardware();
        EXPECT_EQ(cameraClass.cameraSupport().scans(), 1);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(deleted, 1);
}

struct FakeFolders : BackupFolders {
    std::string applicationStoragePath() override { return "/app/Library"; }
    std::string documentsFolder() override { return "/app/Documents/"; }
    bool pathExists(const std::string& path) override {
        reads.push_back(path);
        return existing.count(path) != 0;
    }
    bool isExcludedFromBackup(const std::string& path) override { return excluded.count(path) != 0; }
    void setExcludedFromBackup(const std::string& path, bool on) override {
        if (on)
            excluded.insert(path);
        else
            excluded.erase(path);
    }
    std::set<std::string> existing, excluded;
    std::vector<std::string> reads;
};

constexpr const char* kStorage = "/app/Library/#SharedObjects";
constexpr const char* kDocuments = "/app/Documents/#SharedObjects";

TEST(SharedObjectBackupRuleTest, TheRuleByApiLevelAndFolders) {
    {
        // Below level 29: false, and no folder is read, also after a set.
        FakeFolders folders;
        folders.existing = {kStorage, kDocuments};
        folders.excluded = {kStorage, kDocuments};
        SharedObjectBackupRule rule(28, folders);
        EXPECT_FALSE(rule.preventBackup());
        rule.setPreventBackup(true);
        EXPECT_FALSE(rule.preventBackup());
        EXPECT_TRUE(folders.reads.empty());
    }
    {
        // No folder: the stored flag answers, false at first, then as set.
        FakeFolders folders;
        SharedObjectBackupRule rule(29, folders);
        EXPECT_FALSE(rule.preventBackup());
        EXPECT_EQ(folders.reads, (std::vector<std::string>{kStorage, kDocuments, kStorage, kDocuments}));
        rule.setPreventBackup(true);
        EXPECT_TRUE(rule.preventBackup());
        EXPECT_TRUE(folders.excluded.empty()) << "no folder to mark";
    }
    {
        // Both folders, only the documents one excluded: false; both
        // checks are made even though the first is false.
        FakeFolders folders;
        folders.existing = {kStorage, kDocuments};
        folders.excluded = {kDocuments};
        SharedObjectBackupRule rule(29, folders);
        folders.reads.clear();
        EXPECT_FALSE(rule.preventBackup());
        EXPECT_EQ(folders.reads, (std::vector<std::string>{kStorage, kDocuments}));
        // A set marks both folders, and the rule then answers true.
        rule.setPreventBackup(true);
        EXPECT_EQ(folders.excluded, (std::set<std::string>{kStorage, kDocuments}));
        EXPECT_TRUE(rule.preventBackup());
        rule.setPreventBackup(false);
        EXPECT_TRUE(folders.excluded.empty());
    }
    {
        // Both folders excluded at creation: the default is true.
        FakeFolders folders;
        folders.existing = {kStorage, kDocuments};
        folders.excluded = {kStorage, kDocuments};
        EXPECT_TRUE(SharedObjectBackupRule(30, folders).preventBackup());
    }
}

TEST(SharedObjectBackupRuleTest, OverTheFileManagersMarks) {
    // The sandbox lies in the build tree, whose file system keeps the user
    // attributes the mark is stored in.
    namespace fs = std::filesystem;
    std::string pattern = (fs::current_path() / "backup-rule-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    setenv("NIMBRA_USER_ROOT", root.c_str(), 1);
    const std::string storage = root + "/Library/Application Support/app";
    const std::string storageObjects = storage + "/#SharedObjects";
    const std::string documentObjects = root + "/Documents/#SharedObjects";
    fs::create_directories(storageObjects);
    fs::create_directories(documentObjects);
    {
        CTFileManager files(CTFileManager::kSandbox);
        FileManagerBackupFolders folders(&files, storage);
        EXPECT_EQ(folders.documentsFolder(), root + "/Documents");
        SharedObjectBackupRule rule(29, folders);
        EXPECT_FALSE(rule.preventBackup());
        rule.setPreventBackup(true);
        EXPECT_TRUE(files.isExcludedFromBackup(storageObjects.c_str()));
        EXPECT_TRUE(files.isExcludedFromBackup(documentObjects.c_str()));
        EXPECT_TRUE(SharedObjectBackupRule(29, folders).preventBackup()) << "the marks outlive the rule";
        files.setExcludedFromBackup(documentObjects.c_str(), false);
        EXPECT_FALSE(SharedObjectBackupRule(29, folders).preventBackup());
        // A folder that is gone answers with the stored flag.
        fs::remove_all(documentObjects);
        EXPECT_TRUE(rule.preventBackup());
        rule.setPreventBackup(false);
        EXPECT_FALSE(files.isExcludedFromBackup(storageObjects.c_str()));
    }
    unsetenv("NIMBRA_USER_ROOT");
    fs::remove_all(root);
}

} // namespace
} // namespace player
