#include "player/content/SymbolClassMap.h"

#include "player/display/CharacterRecord.h"
#include "vm/core/Atom.h"
#include "vm/core/WeakKeyHashtable.h"
#include "vm/core/WeakValueHashtable.h"

namespace player {

using qvmplus::Atom;

namespace {

// A character record is 8-byte aligned plain memory: tagged as an integer
// atom its word is neither traced nor counted, and never reaches script.
Atom characterWord(CharacterRecord* character) {
    return reinterpret_cast<Atom>(character) | qvmplus::kIntptrType;
}

CharacterRecord* characterOfWord(Atom word) {
    if (qvmplus::atomKind(word) != qvmplus::kIntptrType) return nullptr;
    return reinterpret_cast<CharacterRecord*>(word & ~qvmplus::kAtomKindMask);
}

// Instance types as keys: tagged 7 as the VM tags type keys.
Atom traitsKey(qvmplus::Traits* traits) {
    return qvmplus::pointerAtom(traits, qvmplus::kDoubleType);
}

bool isLiveObject(Atom a) {
    return qvmplus::atomKind(a) == qvmplus::kObjectType && a >= 8;
}

} // namespace

SymbolClassMap* SymbolClassMap::create(HXgc::GC* gc, qvmplus::Toplevel* owner) {
    return new (gc->allocate(sizeof(SymbolClassMap), kAllocFlags)) SymbolClassMap(gc, owner);
}

SymbolClassMap::SymbolClassMap(HXgc::GC* gc, qvmplus::Toplevel* owner) {
    owner_ = owner;
    byClass_ = qvmplus::WeakKeyHashtable::create(gc);
    byCharacter_ = qvmplus::WeakValueHashtable::create(gc);
    linkedTypes_ = qvmplus::WeakValueHashtable::create(gc);
}

bool SymbolClassMap::gcTrace(HXgc::GC* gc, size_t) {
    owner_.trace(gc);
    byClass_.trace(gc);
    byCharacter_.trace(gc);
    linkedTypes_.trace(gc);
    return false;
}

void SymbolClassMap::link(CharacterRecord* character, qvmplus::ClassClosure* classObject,
                          qvmplus::Traits* instanceTraits) {
    if (!character || !classObject || !instanceTraits) return;
    const Atom key = traitsKey(instanceTraits);
    if (!characterOfWord(byClass_->get(key))) byClass_->add(key, characterWord(character));
    linkSymbolToClass(character, classObject, instanceTraits);
}

void SymbolClassMap::linkSymbolToClass(CharacterRecord* character, qvmplus::ClassClosure* classObject,
                                       qvmplus::Traits* instanceTraits) {
    const Atom word = characterWord(character);
    if (isLiveObject(byCharacter_->get(word))) return;
    byCharacter_->add(word, qvmplus::pointerAtom(classObject, qvmplus::kObjectType));
    linkedTypes_->add(word, traitsKey(instanceTraits));
    character->flags |= CharacterRecord::kBoundToClass;
}

void SymbolClassMap::unlinkSymbol(CharacterRecord* character) {
    if (!character) return;
    const Atom word = characterWord(character);
    const Atom removed = byCharacter_->remove(word);
    const Atom type = linkedTypes_->remove(word);
    character->flags &= uint8_t(~CharacterRecord::kBoundToClass);
    if (!isLiveObject(removed) || type < 8 || qvmplus::atomKind(type) == qvmplus::kIntptrType) return;
    // The weak table hands the type back under its own kind; its pointer is
    // the type itself.
    const Atom key = traitsKey(static_cast<qvmplus::Traits*>(qvmplus::atomPtr(type)));
    if (characterOfWord(byClass_->get(key)) == character) byClass_->remove(key);
}

CharacterRecord* SymbolClassMap::characterForTraits(qvmplus::Traits* instanceTraits) const {
    return instanceTraits ? characterOfWord(byClass_->get(traitsKey(instanceTraits))) : nullptr;
}

qvmplus::ClassClosure* SymbolClassMap::classForCharacter(CharacterRecord* character) const {
    if (!character) return nullptr;
    const Atom value = byCharacter_->get(characterWord(character));
    return isLiveObject(value) ? static_cast<qvmplus::ClassClosure*>(qvmplus::atomPtr(value)) : nullptr;
}

} // namespace player
