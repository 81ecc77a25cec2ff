#include "vm/core/QbcFile.h"

#include <new>

#include "vm/core/HeapHashtable.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

QbcFile* QbcFile::create(QvmCore* core, int32_t tag, uint32_t methodCount) {
    return new (core->gc()->allocate(sizeof(QbcFile), kAllocFlags)) QbcFile(core, tag, methodCount);
}

QbcFile::QbcFile(QvmCore* core, int32_t tag, uint32_t methodCount)
    : core_(core), sourcesByName_(HeapHashtable::create(core->gc(), 2)), sources_(core->gc(), 128), tag_(tag),
      methodInfos_(core->gc(), methodCount) {
    for (uint32_t i = 0; i < methodCount; ++i) methodInfos_.add(nullptr);
}

QbcFile::~QbcFile() {
    methodInfos_.destroy();
    sources_.destroy();
    sourcesByName_ = nullptr;
    counted_.clear();
}

} // namespace qvmplus
