// Class-wide state of two media and network classes, kept by their class
// objects: the camera service behind Camera's static members (made on first
// use, deleted once with the class object) and SharedObject's backup
// exclusion of the "#SharedObjects" folders. Each is reached through a
// small interface the platform supplies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {

// The device's cameras, as the platform's support factory makes them for
// the Camera class.
class CameraSupport {
public:
    virtual ~CameraSupport() = default;
    virtual bool isSupported() = 0;
    // The index of the named camera (the default one for an empty name), or
    // -1 when there is none.
    virtual int32_t getCamera(const std::string& name) = 0;
    virtual std::vector<std::string> names() = 0;
    // Looks for cameras again (Camera._scanHardware).
    void scanHardware() { ++scans_; }
    int32_t scans() const { return scans_; }

private:
    int32_t scans_ = 0;
};

// What the Camera class object keeps: its camera support, made by the
// factory at the first use and owned until the holder goes.
class CameraClassState {
public:
    using Factory = std::function<std::unique_ptr<CameraSupport>()>;
    explicit CameraClassState(Factory factory) : factory_(std::move(factory)) {}
    // Never null: made once, on the first call.
    CameraSupport& cameraSupport();
    bool hasCameraSupport() const { return support_ != nullptr; }

private:
    Factory factory_;
    std::unique_ptr<CameraSupport> support_;
};

// The folders the backup rule reads and marks.
class BackupFolders {
public:
    virtual ~BackupFolders() = default;
    virtual std::string applicationStoragePath() = 0;
    virtual std::string documentsFolder() = 0;
    virtual bool pathExists(const std::string& path) = 0;
    virtual bool isExcludedFromBackup(const std::string& path) = 0;
    virtual void setExcludedFromBackup(const std::string& path, bool excluded) = 0;
};

// SharedObject.preventBackup: from API level 29 the shared objects are kept
// out of backups when both "#SharedObjects" folders (under the application
// storage and under the documents folder) are excluded; a folder that does
// not exist answers with the stored flag. Below level 29 it is false and no
// folder is read.
class SharedObjectBackupRule {
public:
    static constexpr int32_t kFirstApiLevel = 29;
    // The stored flag starts as the rule's answer with false for missing
    // folders.
    SharedObjectBackupRule(int32_t apiLevel, BackupFolders& folders);
    // Both folders are checked, the storage one first.
    bool preventBackup();
    // Stores the flag, then (from level 29) marks each folder that exists.
    void setPreventBackup(bool prevent);

private:
    bool folderAnswer(const std::string& folder);

    int32_t apiLevel_;
    BackupFolders& folders_;
    bool stored_ = false;
};

} // namespace player
