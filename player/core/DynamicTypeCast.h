// dynamic_cast<T*> of a script object, remembered per most-derived type.
// A dynamic_cast compares type names along the class chain; its answer
// depends only on the most-derived type, so a few slots per thread and per
// T keep it as an offset (kNone: not a T), keyed by the type's type_info.
// A type seen through two type_info objects only misses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

template <class T>
T* castByDynamicType(ScriptObject* object) {
    if (!object) return nullptr;
    static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    struct Slot {
        const std::type_info* type = nullptr;
        std::ptrdiff_t offset = kNone;
    };
    thread_local Slot slots[16];
    const std::type_info* type = &typeid(*object);
    Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(type) >> 4) & 15];
    if (slot.type != type) {
        T* cast = dynamic_cast<T*>(object);
        slot.offset = cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(object) : kNone;
        slot.type = type;
    }
    return slot.offset == kNone ? nullptr
                                : reinterpret_cast<T*>(reinterpret_cast<char*>(object) + slot.offset);
}

} // namespace qvmplus
