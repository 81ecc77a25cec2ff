// The core's cache of compiled patterns: four entries keyed by the identity
// of the pattern and flags Strings (literal patterns are interned, so their
// repeated use hits), least recently used replaced first. It switches itself
// off when it mostly evicts patterns that were used only once, and comes back
// empty and enabled after each purge (before every sweep).
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/classes/CompiledRegExp.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

class ClassClosure;

class RegExpCache : public QvmCore::PurgedExtension {
public:
    static constexpr int kEntries = 4;

    struct Entry {
        HXgc::GCRCMember<String> source;
        HXgc::GCRCMember<String> flags;
        HXgc::GCRCMember<CompiledRegExp> compiled;
        uint64_t stamp = 0;
        uint32_t uses = 0;
        uint32_t options = 0;
        bool global = false;
        bool hasNamedGroups = false;

        void empty();
    };

    // The core's cache, made on first use and kept in the core's extension
    // slot.
    static RegExpCache* of(QvmCore* core);

    // On a hit (found set) the entry holding the compiled pattern; on a miss
    // the emptied entry to fill, or null when the cache is disabled.
    Entry* lookup(String* source, String* flags, bool* found);
    void clear();
    void purge() override { clear(); }
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    bool disabled() const { return disabled_; }
    uint64_t clock() const { return clock_; }
    uint64_t evictedOnce() const { return evictedOnce_; }
    const Entry& entry(int i) const { return entries_[i]; }

    // The RegExp class that the String natives make patterns with.
    ClassClosure* regExpClass() const { return regExpClass_; }
    void setRegExpClass(ClassClosure* c) { regExpClass_ = c; }

private:
    Entry entries_[kEntries];
    uint64_t clock_ = 0;
    uint64_t evictedOnce_ = 0;
    uint64_t evictedReuses_ = 0;
    bool disabled_ = false;
    HXgc::GCRCMember<ClassClosure> regExpClass_;
};

} // namespace qvmplus
