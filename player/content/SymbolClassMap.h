// The links between the script classes of a content file and its character
// definitions, made when the file's symbol-class records are applied. Both
// directions are weak: an entry goes once its class is collected, and the
// character's entry goes when the character is destroyed (unlinkSymbol).
//
// The map treats classes and their instance types as identities only, so it
// needs nothing of the object model beyond the VM's weak tables; the caller
// passes the instance type of the class it links. Characters are plain
// records, held as untraced words.
#pragma once

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"

namespace qvmplus {
class ClassClosure;
class HeapHashtable;
class Toplevel;
class Traits;
} // namespace qvmplus

namespace player {

struct CharacterRecord;

class SymbolClassMap : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    static SymbolClassMap* create(HXgc::GC* gc, qvmplus::Toplevel* owner);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    qvmplus::Toplevel* owner() const { return owner_; }

    // Links classObject (whose instance type is instanceTraits) to the
    // character. The first link of a class and the first of a character
    // stay: a later one never replaces them.
    void link(CharacterRecord* character, qvmplus::ClassClosure* classObject,
              qvmplus::Traits* instanceTraits);
    // The character is going: its link and the class's link to it go.
    void unlinkSymbol(CharacterRecord* character);

    // The character linked to exactly this instance type, or null.
    CharacterRecord* characterForTraits(qvmplus::Traits* instanceTraits) const;
    // The live class linked to the character, or null.
    qvmplus::ClassClosure* classForCharacter(CharacterRecord* character) const;

private:
    SymbolClassMap(HXgc::GC* gc, qvmplus::Toplevel* owner);
    void linkSymbolToClass(CharacterRecord* character, qvmplus::ClassClosure* classObject,
                           qvmplus::Traits* instanceTraits);

    HXgc::GCMember<qvmplus::Toplevel> owner_;
    // Key: instance type (weak, tagged 7); value: the character's word.
    HXgc::GCMember<qvmplus::HeapHashtable> byClass_;
    // Key: the character's word; value: the class (weak).
    HXgc::GCMember<qvmplus::HeapHashtable> byCharacter_;
    // Key: the character's word; value: the instance type it was linked
    // under (weak), so that unlinking finds the class's entry.
    HXgc::GCMember<qvmplus::HeapHashtable> linkedTypes_;
};

} // namespace player
