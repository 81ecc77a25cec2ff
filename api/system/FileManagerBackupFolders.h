// The folders of SharedObject's backup rule over a file manager: the
// application storage folder the runtime names, the manager's documents
// folder, and the manager's backup-exclusion mark.
#pragma once

#include <string>

#include "api/system/ClassWideMediaState.h"

namespace player {

class CTFileManager;

class FileManagerBackupFolders final : public BackupFolders {
public:
    FileManagerBackupFolders(CTFileManager* files, std::string applicationStoragePath)
        : files_(files), storage_(std::move(applicationStoragePath)) {}

    std::string applicationStoragePath() override { return storage_; }
    // "" when the manager has none.
    std::string documentsFolder() override;
    bool pathExists(const std::string& path) override;
    bool isExcludedFromBackup(const std::string& path) override;
    void setExcludedFromBackup(const std::string& path, bool excluded) override;

private:
    CTFileManager* files_;
    std::string storage_;
};

} // namespace player
