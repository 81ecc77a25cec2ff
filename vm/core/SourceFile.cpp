#include "vm/core/SourceFile.h"

#include <new>

#include "vm/core/String.h"

namespace qvmplus {

SourceFile* SourceFile::create(HXgc::GC* gc, String* name) {
    return new (gc->allocate(sizeof(SourceFile), kAllocFlags)) SourceFile(gc, name);
}

SourceFile::SourceFile(HXgc::GC* gc, String* name) : name_(name), functions_(gc, 128) {}

SourceFile::~SourceFile() {
    functions_.destroy();
    name_.clear();
}

} // namespace qvmplus
