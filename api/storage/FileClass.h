// The natives the script half of vantel.filesystem:File needs for a file to
// name a database: the application's storage folder, whether a path
// names an existing item and whether that item is a directory.
#pragma once

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class FileClass : public ClassClosure {
public:
    explicit FileClass(VTable* cvtable) : ClassClosure(cvtable, EventDispatcherObject::createFor) {}

    // The storage folder, made when missing.
    String* initAppStorageDir();
    bool _pathExists(String* path);
    bool _pathIsDirectory(String* path);
};

} // namespace qvmplus
