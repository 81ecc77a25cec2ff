// The class object of vantel.filesystem:File: the standard folders of the
// sandbox, temporary files and folders, the root folders, conversion
// between paths and file URLs, and the reads and checks of a file
// reference that the script half calls.
#pragma once

#include "api/storage/FileObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class String;

class FileClass : public ClassClosure {
public:
    explicit FileClass(VTable* cvtable) : ClassClosure(cvtable, FileObject::createFor) {}

    // The storage folder, made when missing.
    String* initAppStorageDir();
    bool _pathExists(String* path);
    bool _pathIsDirectory(String* path);

    String* initSeparator();
    String* initSystemCharset();
    String* initUserDir();
    String* initDocumentsDir();
    String* initDesktopDir();
    String* initAppDataDirRoot();
    String* initCacheDir();
    String* initAppResourceDir();
    String* _createTempFile();
    String* _createTempDirectory();
    String* _getAppId();
    String* _getPubId();
    String* urlFromPath(String* path);
    String* pathFromUrl(String* url);
    ArrayObject* getRootDirectories();
    String* _getNativePathFor(FileReferenceObject* fileReference);
    String* _getNativePath(FileReferenceObject* fileReference);
    uint32_t _getFlagsFor(FileReferenceObject* fileReference);
    uint32_t _getRedlineFor(FileReferenceObject* fileReference);
    void _checkAccessFor(FileReferenceObject* fileReference);
    void _checkPathAccessFor(FileReferenceObject* fileReference);
    void _checkUpdateFor(FileReferenceObject* fileReference);

private:
    player::CTFileManager* files();
    // A standard folder's text, 2014 when the manager has none.
    template <class Getter>
    String* folder(Getter getter);
    FileObject* fileOf(FileReferenceObject* fileReference);
    std::unique_ptr<player::CTFileManager> ownFiles_;
};

} // namespace qvmplus
