// The objects of one display list that listen for "render", each with the
// security context of the code that registered it and a count of its
// registrations. The render broadcast takes a copy; objects are held weakly.
#pragma once

#include <cstdint>
#include <vector>

namespace HXgc {
class GC;
class GCWeakRef;
} // namespace HXgc

namespace player {

class SecurityContext;

class RenderListenerRegistry {
public:
    // Content of this version and later counts repeated registrations.
    static constexpr int32_t kCountingVersion = 10;

    struct Entry {
        HXgc::GCWeakRef* object = nullptr;
        SecurityContext* context = nullptr;
        int32_t count = 1;
        // The registered object, null once it was collected.
        void* referent() const;
    };

    // The position of the pair's entry, -1 when none.
    int32_t find(const void* object, const SecurityContext* context) const;
    // A new pair gets an entry; a known one counts again from version 10.
    void add(void* object, SecurityContext* context, int32_t contentVersion);
    // The entry goes on its last registration (at once before version 10).
    void remove(const void* object, const SecurityContext* context, int32_t contentVersion);
    // Drops the entries of collected objects, then appends the others to out.
    void copyLive(std::vector<Entry>& out);
    size_t size() const { return entries_.size(); }
    void trace(HXgc::GC* gc) const;

private:
    std::vector<Entry> entries_;
};

} // namespace player
