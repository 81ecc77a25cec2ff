// How a sampler attached to a collector hears about memory. Every operation
// defaults to doing nothing, so a sampler overrides what it records.
#pragma once

#include <cstddef>

namespace HXgc {

class IMemorySampler {
public:
    virtual ~IMemorySampler() = default;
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
    // A table's or list's storage was replaced or grown.
    virtual void storageChanged(const void* tableOrList) { (void)tableOrList; }
    // A script object created its dynamic-property table.
    virtual void dynamicTableCreated(const void* owner, const void* table) {
        (void)owner;
        (void)table;
    }
};

} // namespace HXgc
