#include "api/system/ClassWideMediaState.h"

namespace player {

namespace {

std::string sharedObjectsFolder(const std::string& parent) {
    return parent + (parent.empty() || parent.back() == '/' ? "" : "/") + "#SharedObjects";
}

} // namespace

CameraSupport& CameraClassState::cameraSupport() {
    if (!support_) support_ = factory_();
    return *support_;
}

SharedObjectBackupRule::SharedObjectBackupRule(int32_t apiLevel, BackupFolders& folders)
    : apiLevel_(apiLevel), folders_(folders) {
    stored_ = preventBackup();
}

bool SharedObjectBackupRule::folderAnswer(const std::string& folder) {
    return folders_.pathExists(folder) ? folders_.isExcludedFromBackup(folder) : stored_;
}

bool SharedObjectBackupRule::preventBackup() {
    if (apiLevel_ < kFirstApiLevel) return false;
    const bool storage = folderAnswer(sharedObjectsFolder(folders_.applicationStoragePath()));
    const bool documents = folderAnswer(sharedObjectsFolder(folders_.documentsFolder()));
    return storage && documents;
}

void SharedObjectBackupRule::setPreventBackup(bool prevent) {
    stored_ = prevent;
    if (apiLevel_ < kFirstApiLevel) return;
    for (const std::string& parent : {folders_.applicationStoragePath(), folders_.documentsFolder()}) {
        const std::string folder = sharedObjectsFolder(parent);
        if (folders_.pathExists(folder)) folders_.setExcludedFromBackup(folder, prevent);
    }
}

} // namespace player
