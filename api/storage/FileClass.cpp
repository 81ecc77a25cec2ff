#include "api/storage/FileClass.h"

#include "host/foundation/FileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CharacterSetHandler.h"
#include "player/foundation/VantelString.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

enum : int32_t { kClassNotAvailableError = 2014 };
// The system encoding of this platform (UTF-8) as a Windows code page, and
// the page taken when the table has no name for it.
constexpr int kSystemCodePage = 65001;
constexpr int kFallbackCodePage = 10000;

String* classText(QvmCore* core, const char* s) {
    return core->stringFromUTF8(s, int32_t(std::char_traits<char>::length(s)));
}

void askClassPrivilege(ScriptObject* object, const char* name) {
    if (player::PlayerQvmCore* core = playerCoreOf(object)) core->checkApiAvailable(name);
}

} // namespace

String* FileClass::initAppStorageDir() {
    std::string folderPath =
        hostfoundation::FileManager::directory(hostfoundation::FileManager::Directory::ApplicationSupport);
    if (!folderPath.empty()) {
        folderPath += "/Local Store";
        hostfoundation::FileManager::createDirectories(folderPath, nullptr);
    }
    return core()->stringFromUTF8(folderPath.data(), int32_t(folderPath.size()));
}

bool FileClass::_pathExists(String* path) {
    return path && hostfoundation::FileManager::fileExists(UTF8StringCopy(path).c_str());
}

bool FileClass::_pathIsDirectory(String* path) {
    return path && hostfoundation::FileManager::isDirectory(UTF8StringCopy(path).c_str());
}

player::CTFileManager* FileClass::files() {
    player::PlayerQvmCore* core = playerCoreOf(this);
    if (core && core->player() && core->player()->scriptFileManager())
        return core->player()->scriptFileManager();
    if (!ownFiles_) {
        ownFiles_ = std::make_unique<player::CTFileManager>(player::CTFileManager::kSandbox);
        ownFiles_->configure(player::CTFileManager::kConfigureWord);
    }
    return ownFiles_.get();
}

template <class Getter>
String* FileClass::folder(Getter getter) {
    player::VantelFileString out;
    if (!getter(files(), &out) || !out.utf8())
        toplevel()->raiseIllegalOperationError(kClassNotAvailableError);
    return classText(core(), out.utf8());
}

String* FileClass::initSeparator() {
    return core()->internStaticLatin1("/");
}

String* FileClass::initSystemCharset() {
    const player::CharacterSetHandler& table = player::CharacterSetHandler::shared();
    const char* name = table.nameForCodePage(kSystemCodePage);
    if (!name) name = table.nameForCodePage(kFallbackCodePage);
    if (!name) toplevel()->raiseIllegalOperationError(kClassNotAvailableError);
    return classText(core(), name);
}

String* FileClass::initUserDir() {
    return folder([](player::CTFileManager* f, player::VantelFileString* o) { return f->getUserFolder(o); });
}

String* FileClass::initDocumentsDir() {
    return folder([](player::CTFileManager* f, player::VantelFileString* o) {
        return f->getDocumentsFolderForScript(o);
    });
}

String* FileClass::initDesktopDir() {
    return folder(
        [](player::CTFileManager* f, player::VantelFileString* o) { return f->getDesktopFolder(o); });
}

String* FileClass::initAppDataDirRoot() {
    return folder([](player::CTFileManager* f, player::VantelFileString* o) {
        return f->getApplicationSupportFolder(o);
    });
}

String* FileClass::initCacheDir() {
    return folder(
        [](player::CTFileManager* f, player::VantelFileString* o) { return f->getCachesFolder(o); });
}

String* FileClass::initAppResourceDir() {
    askClassPrivilege(this, "file");
    player::VantelFileString out;
    if (files()->getApplicationResourceFolder(&out) && out.utf8()) return classText(core(), out.utf8());
    // The application folder the host reports.
    if (player::CTFileManager::bundlePath(&out) && out.utf8()) return classText(core(), out.utf8());
    return core()->emptyString();
}

String* FileClass::_createTempFile() {
    askClassPrivilege(this, "fileWrite");
    return folder([](player::CTFileManager* f, player::VantelFileString* o) { return f->createTempFile(o); });
}

String* FileClass::_createTempDirectory() {
    askClassPrivilege(this, "fileWrite");
    return folder(
        [](player::CTFileManager* f, player::VantelFileString* o) { return f->createTempFolder(o); });
}

String* FileClass::_getAppId() {
    player::PlayerQvmCore* vm = playerCoreOf(this);
    String* id = vm ? vm->applicationId() : nullptr;
    return id ? id : core()->emptyString();
}

String* FileClass::_getPubId() {
    player::PlayerQvmCore* vm = playerCoreOf(this);
    String* id = vm ? vm->publisherId() : nullptr;
    return id ? id : core()->emptyString();
}

// This build's content runs without the escaping compatibility switch: a
// path becomes the platform's file URL, and a URL's "#" starts a fragment.
String* FileClass::urlFromPath(String* path) {
    if (!path) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    player::VantelString url;
    if (!files()->pathToFileUrl(UTF8StringCopy(path).c_str(), &url) || !url.c_str())
        toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return classText(core(), url.c_str());
}

String* FileClass::pathFromUrl(String* url) {
    if (!url) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    player::VantelFileString path;
    if (!files()->urlToPathKeepQuery(UTF8StringCopy(url).c_str(), &path) || !path.utf8())
        toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return classText(core(), path.utf8());
}

ArrayObject* FileClass::getRootDirectories() {
    askClassPrivilege(this, "fileRead");
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    player::FolderEntry first;
    std::unique_ptr<player::CTRootListing> listing(files()->openRootListing(&first));
    // One root on this platform: "/".
    Atom argv[2] = {atom(), core()->internStaticLatin1("/")->atom()};
    {
        const Atom pushed = construct(1, argv);
        result->push(&pushed, 1);
    }
    return result;
}

FileObject* FileClass::fileOf(FileReferenceObject* fileReference) {
    if (!fileReference) toplevel()->raiseNullArgumentError("fileReference");
    auto* file = dynamic_cast<FileObject*>(fileReference);
    if (!file) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return file;
}

String* FileClass::_getNativePathFor(FileReferenceObject* fileReference) {
    auto* file = dynamic_cast<FileObject*>(fileReference);
    if (!file || !file->hasPath()) return nullptr;
    const std::string p = file->path();
    return classText(core(), p.c_str());
}

String* FileClass::_getNativePath(FileReferenceObject* fileReference) {
    auto* file = dynamic_cast<FileObject*>(fileReference);
    if (!file || !file->hasPath()) return nullptr;
    const std::string p = file->path();
    const char* native = files()->toNativePath(p.c_str());
    return classText(core(), native ? native : p.c_str());
}

uint32_t FileClass::_getFlagsFor(FileReferenceObject* fileReference) {
    return fileOf(fileReference)->permissionFlags();
}

uint32_t FileClass::_getRedlineFor(FileReferenceObject* fileReference) {
    return fileOf(fileReference)->redline();
}

void FileClass::_checkAccessFor(FileReferenceObject* fileReference) {
    if (!fileReference) {
        askClassPrivilege(this, "fileRead");
        return;
    }
    fileOf(fileReference)->checkRead();
}

void FileClass::_checkPathAccessFor(FileReferenceObject* fileReference) {
    FileObject* file = fileOf(fileReference);
    if (!file->hasPath()) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    askClassPrivilege(this, "filePathAccess");
}

void FileClass::_checkUpdateFor(FileReferenceObject* fileReference) {
    fileOf(fileReference)->checkWrite();
}

} // namespace qvmplus
