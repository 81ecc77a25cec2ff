// What native classes attach to a legacy object: its property table, the
// bound path of a boxed primitive, its handles, native data with its
// release routine, the native routine of a function object, a native
// string, the serializer index, a Sound's play position and the
// shared-object list. Every object starts with the player's shared default
// block (read-only, marked by bit 0 of the object's pointer) and gets a
// private zeroed copy before the first change. The object's destructor
// releases what the block holds.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GC;
}

namespace player {

struct LegacyNativeCall;
class LegacyPlayer;
class PropertyTable;
class ScriptObject;
class ScriptObjectHandle;

class NativeBlock : public HXgc::GCFinalizedObject {
public:
    using NativeFunction = void (*)(LegacyPlayer& player, LegacyNativeCall& call);
    using ReleaseRoutine = void (*)(ScriptObject* object, uintptr_t nativeData);

    // The player's shared default block.
    static NativeBlock* createShared(HXgc::GC* gc);
    // A new private block with the defaults.
    static NativeBlock* makePrivate(HXgc::GC* gc);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The object's property table (watches and accessors).
    PropertyTable* propertyTable = nullptr;
    // Counted: the variable path a boxed primitive was bound to.
    ScriptAtom boundPath = ScriptAtom::undefined();
    // Counted: the name of a function object.
    ScriptAtom functionName = ScriptAtom::undefined();
    ScriptObjectHandle* handle = nullptr;
    ScriptObjectHandle* callbackHandle = nullptr;
    void* sparePointer = nullptr;
    uintptr_t nativeData = 0;
    int32_t serializerIndex = -1;
    uint32_t soundPosition = 0;
    char* nativeString = nullptr;
    NativeFunction nativeFunction = nullptr;
    ReleaseRoutine releaseRoutine = nullptr;
    // Heap list of the shared-object code (its nodes are freed with the
    // object).
    struct SharedListNode {
        SharedListNode* next;
    };
    SharedListNode* sharedList = nullptr;
    // The native data is a managed pointer and is traced.
    bool nativeDataManaged = false;

private:
    NativeBlock() = default;
    static NativeBlock* allocate(HXgc::GC* gc);
};

} // namespace player
