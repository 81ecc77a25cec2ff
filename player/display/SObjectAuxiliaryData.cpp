#include "player/display/SObjectAuxiliaryData.h"

#include <new>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayHost.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/StaticText.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

namespace {
constexpr uint32_t kAuxAllocFlags =
    HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;
} // namespace

SObjectAuxiliaryData* SObjectAuxiliaryData::create(HXgc::GC* gc) {
    void* memory = gc->allocate(sizeof(SObjectAuxiliaryData), kAuxAllocFlags);
    if (!memory) return nullptr;
    return new (memory) SObjectAuxiliaryData();
}

uintptr_t SObjectAuxiliaryData::createDefault(HXgc::GC* gc) {
    SObjectAuxiliaryData* record = create(gc);
    return record ? reinterpret_cast<uintptr_t>(record) | 1 : 1;
}

SObjectAuxiliaryData::~SObjectAuxiliaryData() {
    matrix3D = nullptr;
    RenderStateRecord::countedAssign(surfaceState, nullptr);
    metadata = nullptr;
    // A node swept with its record lets go of its engine here.
    if (richEdit) richEdit->setOwner(nullptr);
    richEdit = nullptr;
    dropTargetObject = nullptr;
    maskLink = nullptr;
    firstChildCache = nullptr;
    delete perspectiveProjection;
    perspectiveProjection = nullptr;
    delete textRenderSettings;
    textRenderSettings = nullptr;
    delete static_cast<TextSelection*>(textSelection);
    textSelection = nullptr;
    if (videoDecoder) videoDecoder->dropRef();
    videoDecoder = nullptr;
    delete cacheAsBitmapMatrix;
    cacheAsBitmapMatrix = nullptr;
    // The drawing command list script drew into the node goes with it.
    delete static_cast<GraphicsCommandList*>(graphics);
    graphics = nullptr;
}

bool SObjectAuxiliaryData::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(dropTargetObject);
    gc->tracePointer(maskLink);
    gc->tracePointer(metadata);
    gc->tracePointer(matrix3D);
    gc->tracePointer(firstChildCache);
    return false;
}

ChildArray* ChildArray::create(HXgc::GC* gc) {
    void* memory = gc->allocate(sizeof(ChildArray), kAuxAllocFlags);
    if (!memory) return nullptr;
    return new (memory) ChildArray();
}

bool ChildArray::gcTrace(HXgc::GC* gc, size_t) {
    for (SObject* child : children) gc->tracePointer(child);
    return false;
}

} // namespace player
