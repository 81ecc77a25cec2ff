#include "api/storage/FileClass.h"

#include "platform/host/foundation/FileManager.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

String* FileClass::initAppStorageDir() {
    std::string folder =
        hostfoundation::FileManager::directory(hostfoundation::FileManager::Directory::ApplicationSupport);
    if (!folder.empty()) {
        folder += "/Local Store";
        hostfoundation::FileManager::createDirectories(folder, nullptr);
    }
    return core()->stringFromUTF8(folder.data(), int32_t(folder.size()));
}

bool FileClass::_pathExists(String* path) {
    return path && hostfoundation::FileManager::fileExists(UTF8StringCopy(path).c_str());
}

bool FileClass::_pathIsDirectory(String* path) {
    return path && hostfoundation::FileManager::isDirectory(UTF8StringCopy(path).c_str());
}

} // namespace qvmplus
