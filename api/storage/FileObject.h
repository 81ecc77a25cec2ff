// The native half of a script vantel.filesystem:File: a file reference
// (its record holds the native path and the permission flags) with the
// redline of its sandbox folder, the requested backup exclusion of a file
// that may not exist yet, and at most one asynchronous operation, a job of
// the player's worker. The synchronous operations raise I/O errors with
// the file manager's error id; the asynchronous ones report "complete",
// "ioError" or "directoryListing" on the file. Everything goes through the
// player's second file manager, confined to the sandbox.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/net/FileReferenceObject.h"
#include "player/foundation/CTFileManager.h"
#include "player/storage/FileJob.h"

namespace qvmplus {

class ArrayObject;
class ScriptObjectPin;

class FileObject : public FileReferenceObject, public player::FileJobClient {
public:
    // The permission flags of the record.
    enum : uint32_t {
        kFilePermissionUpload = 0x01,
        kFilePermissionProgrammatic = 0x08,
        kFilePermissionLocalStore = 0x10,
        kFilePermissionTemp = 0x20,
        kFilePermissionAppResource = 0x40,
    };

    FileObject(VTable* ivtable, ScriptObject* prototype);
    ~FileObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    // ---- Natives
    void _setFileInfo(String* path, uint32_t flags, uint32_t redline);
    bool _exists();
    bool _isDirectory();
    bool _isHidden();
    bool _isPackage();
    bool _isSymbolicLink();
    String* _getCanonicalPath();
    void createDirectory();
    bool get_preventBackup();
    void set_preventBackup(bool value);
    void deleteFile();
    void deleteDirectory(bool deleteContents);
    void moveToTrash();
    void copyTo(FileReferenceObject* destination, bool overwrite);
    void moveTo(FileReferenceObject* destination, bool overwrite);
    ArrayObject* getDirectoryListing();
    void deleteFileAsync();
    void deleteDirectoryAsync(bool deleteContents);
    void moveToTrashAsync();
    void copyToAsync(FileReferenceObject* destination, bool overwrite);
    void moveToAsync(FileReferenceObject* destination, bool overwrite);
    void getDirectoryListingAsync();
    void _cancel();
    double get_spaceAvailable();
    ScriptObject* get_icon();
    // The file's canonical path offered to the process-launch handlers.
    bool isRegisteredExecutable() override;
    void _openWithDefaultApplication();
    bool _isBlackListed();
    bool _getDownloadedStatus();
    void _setDownloadedStatus(bool value);
    void browseForOpen(String* title, ArrayObject* typeFilter);
    void browseForOpenMultiple(String* title, ArrayObject* typeFilter);
    void browseForSave(String* title);
    void browseForDirectory(String* title);

    // ---- What the class's natives and the streams use
    // The record's path ("" without one), flags and the redline.
    std::string path();
    uint32_t permissionFlags();
    uint32_t redline() const { return redline_; }
    bool hasPath();
    // The read and write checks: 2037 without a path, then the privileges
    // the kind of file needs.
    void checkRead();
    void checkWrite();
    // The player's second file manager (a confined one of the object's own
    // when the player has none).
    player::CTFileManager* files();

    // ---- player::FileJobClient
    void fileJobDone(player::FileJob& job) override;
    void fileJobDropped(player::FileJob& job) override;

private:
    [[noreturn]] void raiseLast();
    void requirePath();
    // The destination's checks and path for copy and move.
    std::string destinationOf(FileReferenceObject* destination);
    void copyOrMove(FileReferenceObject* destination, bool overwrite, bool move);
    void post(player::FileJob* job);
    void dropJob();
    // A new File of this file's class with the path, flags and redline.
    ScriptObject* newChild(const std::string& childPath, uint32_t flags, uint32_t redline);
    void browseRefused();

    uint32_t redline_ = 0;
    bool preventBackup_ = false;
    player::FileJob* pendingJob_ = nullptr;
    ScriptObjectPin* pin_ = nullptr;
    std::unique_ptr<player::CTFileManager> ownFiles_;
};

} // namespace qvmplus
