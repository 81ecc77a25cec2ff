#include "api/system/FileManagerBackupFolders.h"

#include "player/foundation/CTFileManager.h"

namespace player {

std::string FileManagerBackupFolders::documentsFolder() {
    VantelFileString folder;
    return files_->getDocumentsFolder(&folder) ? folder.utf8() : "";
}

bool FileManagerBackupFolders::pathExists(const std::string& path) {
    return files_->exists(path.c_str());
}

bool FileManagerBackupFolders::isExcludedFromBackup(const std::string& path) {
    return files_->isExcludedFromBackup(path.c_str());
}

void FileManagerBackupFolders::setExcludedFromBackup(const std::string& path, bool excluded) {
    files_->setExcludedFromBackup(path.c_str(), excluded);
}

} // namespace player
