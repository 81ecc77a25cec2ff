// How a sampler attached to a collector hears about memory. Every operation
// defaults to doing nothing, so a sampler overrides what it records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HXgc {

class IMemorySampler {
public:
    // What samplerKind answers: none of the two below, the VM's sampler, or
    // the player's allocation telemetry.
    static constexpr int32_t kOtherSampler = 0;
    static constexpr int32_t kScriptSampler = 1;
    static constexpr int32_t kTelemetrySampler = 2;

    virtual ~IMemorySampler() = default;
    virtual int32_t samplerKind() const { return kOtherSampler; }
    // An item was allocated; size is its actual size in bytes.
    virtual void recordAllocation(const void* item, size_t size) {
        (void)item;
        (void)size;
    }
    // An item it tracks was freed (lists and tables report size 0 when they
    // are destroyed).
    virtual void recordDeallocation(const void* item, size_t size) {
        (void)item;
        (void)size;
    }
    // A typed item was made: kind is its type word (a script object's
    // VTable; low bits 1 and 2 mark a string and a namespace).
    virtual void recordObjectType(const void* item, uintptr_t kind) {
        (void)item;
        (void)kind;
    }
    virtual void recordResize(const void* item) { (void)item; }
    virtual void recordOwner(const void* item, const void* owner) {
        (void)item;
        (void)owner;
    }
    virtual void recordNamedAllocation(const void* item, const char* typeName, size_t size) {
        (void)item;
        (void)typeName;
        (void)size;
    }
    // A table's or list's storage was replaced or grown.
    virtual void storageChanged(const void* tableOrList) { (void)tableOrList; }
    // A script object created its dynamic-property table.
    virtual void dynamicTableCreated(const void* owner, const void* table) {
        (void)owner;
        (void)table;
    }
};

} // namespace HXgc
