#include "vm/core/QbcFile.h"

#include <new>

#include "vm/core/HeapHashtable.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

QbcFile* QbcFile::create(QvmCore* core, int32_t tag) {
    return new (core->gc()->allocate(sizeof(QbcFile), kAllocFlags)) QbcFile(core, tag);
}

QbcFile::QbcFile(QvmCore* core, int32_t tag)
    : core_(core), sourcesByName_(HeapHashtable::create(core->gc(), 2)), sources_(core->gc(), 128), tag_(tag) {}

QbcFile::~QbcFile() {
    sources_.destroy();
    sourcesByName_ = nullptr;
    counted_.clear();
}

} // namespace qvmplus
