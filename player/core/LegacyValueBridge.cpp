#include "player/core/LegacyValueBridge.h"

#include "player/core/LegacyPeerObject.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/VantelString16.h"
#include "player/legacy/LegacyDate.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/XmlNodeRecord.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/DateObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;

namespace {

PlayerQvmCore* bridgeCoreOf(qvmplus::Toplevel* toplevel) {
    return dynamic_cast<PlayerQvmCore*>(toplevel->core());
}

// The script object of a legacy object's wrapper of a current object.
constexpr uint8_t kWrapperKind = kQvm2WrapperKind;

ScriptAtom legacyStringOf(LegacyPlayer* legacy, qvmplus::String* s) {
    return ScriptAtom::fromStringRep(VantelString16::fromScriptString(legacy->strings(), s).rep());
}

// A legacy object that stands for a current object it refers to; the
// object is kept alive through the wrapper's traced native data.
ScriptAtom wrapCurrentObject(LegacyPlayer* legacy, qvmplus::ScriptObject* object) {
    ScriptObject* wrapper = legacy->createScriptObject(0);
    wrapper->setKind(kWrapperKind);
    wrapper->setNativeDataManaged(object);
    return ScriptAtom::fromObject(wrapper, legacy);
}

class ToLegacy {
public:
    ToLegacy(qvmplus::Toplevel* toplevel, LegacySeenMap* seen, LegacySeenMap* wrappers = nullptr)
        : toplevel_(toplevel), core_(bridgeCoreOf(toplevel)),
          legacy_(core_ && core_->player() ? &core_->player()->legacy() : nullptr), seen_(seen),
          wrappers_(wrappers) {
        sprite_ = core_ ? core_->playerClass(toplevel, "vantel.display:Sprite") : nullptr;
        xmlDocument_ = core_ ? core_->playerClass(toplevel, "vantel.xml:XMLDocument") : nullptr;
    }

    void convert(ScriptAtom* out, Atom value) {
        ScriptAtom::assignCounted(out, ScriptAtom::undefined());
        if (!legacy_) return;
        if (qvmplus::atomIsNull(value)) {
            ScriptAtom::assignCounted(out, ScriptAtom::null());
            return;
        }
        switch (qvmplus::atomKind(value)) {
        case qvmplus::kBooleanType:
            ScriptAtom::assignCounted(out, ScriptAtom::fromBool(value == qvmplus::trueAtom));
            return;
        case qvmplus::kIntptrType:
            ScriptAtom::assignCounted(out, ScriptAtom::fromNumber(double(qvmplus::atomGetInt(value)), gc()));
            return;
        case qvmplus::kDoubleType:
            ScriptAtom::assignCounted(out, ScriptAtom::fromNumber(qvmplus::atomGetDouble(value), gc()));
            return;
        case qvmplus::kStringType:
            ScriptAtom::assignCounted(
                out, legacyStringOf(legacy_, static_cast<qvmplus::String*>(qvmplus::atomPtr(value))));
            return;
        case qvmplus::kObjectType:
            convertObject(out, static_cast<qvmplus::ScriptObject*>(qvmplus::atomPtr(value)));
            return;
        default:
            // Undefined (this machine boxes no numbers of its kind) and
            // namespaces.
            return;
        }
    }

    // The public variables of the object's classes, then its dynamic
    // properties, on a new legacy object recorded in the map.
    void convertWithVariables(ScriptAtom* out, qvmplus::ScriptObject* object) {
        core_->checkStack(toplevel_);
        ScriptAtom made = ScriptAtom::newObject(legacy_);
        ScriptAtom::assignCounted(out, made);
        ScriptObject* target = made.asObject();
        if (!target) return;
        seen_->add(object, made.word());
        for (qvmplus::TraitsBindings* b = object->traits()->getBindings(); b; b = b->base.get()) {
            for (const auto& [key, entry] : b->table) {
                (void)key;
                if (qvmplus::binding::kindOf(entry.binding) != qvmplus::binding::kVarSlot) continue;
                if (!entry.ns || !entry.ns->isPublicNamespace() || !entry.name) continue;
                setMember(target, entry.name, object->readSlotAtom(qvmplus::binding::idOf(entry.binding)));
            }
        }
        copyDynamicProperties(target, object);
    }

private:
    HXgc::GC* gc() const { return legacy_->collector(); }

    void convertObject(ScriptAtom* out, qvmplus::ScriptObject* object) {
        if (auto* date = dynamic_cast<qvmplus::DateObject*>(object)) {
            // A legacy Date of the same time value, of the global "Date".
            ScriptObject* made = legacy_->createScriptObject(ScriptObject::kMinimumCapacity);
            if (!made) return;
            ScriptAtom::assignCounted(out, ScriptAtom::fromObjectPointer(made));
            legacy_->setClassPrototype(made, "Date", false);
            makeLegacyDate(made, date->valueOf());
            if (seen_) seen_->add(object, out->word());
            return;
        }
        if (xmlDocument_ && object->isSubtypeOf(xmlDocument_->itraits())) {
            // A legacy XML object of the document's text, parsed by the
            // legacy tree builder.
            RCScriptAtom text(legacyStringOf(legacy_, core_->atomToString(object->atom())));
            makeXmlDocumentObject(out, *legacy_, text.get().asString());
            if (seen_) seen_->add(object, out->word());
            return;
        }
        if (auto* handle = dynamic_cast<LegacyPeerObject*>(object)) {
            ScriptObject* peer = handle->legacyPeer();
            ScriptAtom::assignCounted(out, peer ? ScriptAtom::fromObjectPointer(peer) : ScriptAtom::null());
            return;
        }
        if (sprite_ && object->isSubtypeOf(sprite_->itraits())) {
            auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(object);
            SObject* node = dispatcher ? dispatcher->displayNode() : nullptr;
            ScriptAtom::assignCounted(out, ScriptAtom::fromDisplayObject(node, legacy_));
            return;
        }
        if (!seen_) {
            uintptr_t known = 0;
            if (wrappers_ && wrappers_->find(object, known)) {
                ScriptAtom::assignCounted(
                    out, ScriptAtom::fromObject(ScriptAtom::fromWord(known).asObject(), legacy_));
                return;
            }
            ScriptAtom::assignCounted(out, wrapCurrentObject(legacy_, object));
            if (wrappers_) wrappers_->add(object, out->word());
            return;
        }
        uintptr_t known = 0;
        if (seen_->find(object, known)) {
            const ScriptAtom again = ScriptAtom::fromWord(known);
            ScriptAtom::assignCounted(
                out, again.isObject() ? ScriptAtom::fromObject(again.asObject(), legacy_) : again);
            return;
        }
        // Deep structures end in the stack guard's 1023, not in an overflow.
        core_->checkStack(toplevel_);
        // An Array stays an array (its length and elements), so that what
        // is encoded from it reads back as an Array.
        qvmplus::ArrayObject* array = object->asArrayObject();
        ScriptObject* madeArray =
            array ? legacy_->createArray(std::min<uint32_t>(array->getLength(), 4096) + 1) : nullptr;
        ScriptAtom made =
            madeArray ? ScriptAtom::fromObjectPointer(madeArray) : ScriptAtom::newObject(legacy_);
        ScriptAtom::assignCounted(out, made);
        ScriptObject* target = made.asObject();
        if (!target) return;
        if (madeArray)
            madeArray->setArrayLength(int32_t(std::min<uint32_t>(array->getLength(), INT32_MAX)), true);
        seen_->add(object, made.word());
        copyDynamicProperties(target, object);
    }

    void copyDynamicProperties(ScriptObject* target, qvmplus::ScriptObject* object) {
        for (int32_t i = object->enumNextIndex(0); i > 0; i = object->enumNextIndex(i)) {
            const Atom name = object->enumName(i);
            qvmplus::String* text = core_->atomToString(name);
            setMember(target, text, object->enumValue(i));
        }
    }

    void setMember(ScriptObject* target, qvmplus::String* name, Atom value) {
        RCScriptAtom converted;
        convert(converted.slot(), value);
        target->setVariableByName(qvmplus::UTF8StringCopy(name).c_str(), converted.get());
    }

    qvmplus::Toplevel* toplevel_;
    PlayerQvmCore* core_;
    LegacyPlayer* legacy_;
    LegacySeenMap* seen_;
    LegacySeenMap* wrappers_;
    qvmplus::ClassClosure* sprite_ = nullptr;
    qvmplus::ClassClosure* xmlDocument_ = nullptr;
};

class FromLegacy {
public:
    explicit FromLegacy(qvmplus::Toplevel* toplevel) : toplevel_(toplevel), core_(bridgeCoreOf(toplevel)) {}

    Atom convert(ScriptAtom value) {
        value = value.unboxed();
        switch (value.kind()) {
        case ScriptAtom::kInteger:
            return core_->doubleToAtom(double(value.intValue()));
        case ScriptAtom::kNumber:
            return core_->doubleToAtom(value.toNumberFast());
        case ScriptAtom::kString:
        case ScriptAtom::kName: {
            const std::string text = ScriptAtom::stringUtf8Copy(value);
            return core_->stringFromUTF8(text.data(), int32_t(text.size()))->atom();
        }
        case ScriptAtom::kNull:
            return qvmplus::nullObjectAtom;
        case ScriptAtom::kBoolean:
            return value.booleanValue() ? qvmplus::trueAtom : qvmplus::falseAtom;
        case ScriptAtom::kObject:
            return convertObject(value.asObject());
        default:
            return qvmplus::undefinedAtom;
        }
    }

private:
    Atom convertObject(ScriptObject* object) {
        if (!object) return qvmplus::undefinedAtom;
        uintptr_t known = 0;
        if (seen_.find(object, known)) return Atom(known);
        core_->checkStack(toplevel_);
        if (object->kind() == kWrapperKind) {
            auto* wrapped = reinterpret_cast<qvmplus::ScriptObject*>(object->nativeData());
            const Atom atom = wrapped ? wrapped->atom() : qvmplus::undefinedAtom;
            seen_.add(object, atom);
            return atom;
        }
        if (double time = 0; legacyDateValue(object, &time)) {
            // A date of the same time value.
            qvmplus::ClassClosure* dateClass =
                toplevel_->builtinClasses()->classAt(qvmplus::Toplevel::kClassDate);
            auto* date = dynamic_cast<qvmplus::DateObject*>(core_->atomToScriptObject(
                dateClass->construct(0, std::array<Atom, 1>{dateClass->atom()}.data())));
            if (!date) return qvmplus::undefinedAtom;
            date->_setTime(time);
            seen_.add(object, date->atom());
            return date->atom();
        }
        if (XmlDocumentRecord* document = xmlDocumentOf(ScriptAtom::fromObjectPointer(object))) {
            // A document of the legacy printer's text.
            qvmplus::ClassClosure* xmlClass = core_->playerClass(toplevel_, "vantel.xml:XMLDocument");
            if (xmlClass && core_->player()) {
                std::u16string printed;
                document->printDocument(core_->player()->legacy(), printed);
                qvmplus::String* text = core_->stringFromUTF16(printed.data(), int32_t(printed.size()));
                Atom argv[2] = {xmlClass->atom(), text->atom()};
                const Atom made = xmlClass->construct(1, argv);
                seen_.add(object, made);
                return made;
            }
        }
        qvmplus::ClassClosure* cls =
            object->kind() == kArrayKind ? toplevel_->arrayClass() : toplevel_->objectClass();
        Atom argv[1] = {cls->atom()};
        const Atom made = cls->construct(0, argv);
        seen_.add(object, made);
        VariableIterator walk(object);
        while (ScriptVariable* slot = walk.next()) {
            if (slot->flags() & kVarHidden) continue;
            const ScriptAtom member = slot->value.unboxed();
            if (ScriptObject* o = member.asObject(); o && o->isFunction()) continue;
            StringRep16* name = slot->name();
            if (!name) continue;
            const std::string text = ScriptAtom::stringUtf8Copy(ScriptAtom::fromName(name));
            qvmplus::String* key = core_->internFromUTF8(text.data(), int32_t(text.size()));
            toplevel_->setPublicProperty(made, key, convert(member));
        }
        // The length too, which a trailing hole leaves beyond the elements.
        if (object->kind() == kArrayKind && object->arrayLength() > 0)
            core_->atomToScriptObject(made)->setLength(uint32_t(object->arrayLength()));
        return made;
    }

    qvmplus::Toplevel* toplevel_;
    PlayerQvmCore* core_;
    LegacySeenMap seen_;
};

} // namespace

void convertToLegacyAtom(ScriptAtom* out, qvmplus::Toplevel* toplevel, Atom value, LegacySeenMap* seen) {
    ToLegacy(toplevel, seen).convert(out, value);
}

void wrapToLegacyAtom(ScriptAtom* out, qvmplus::Toplevel* toplevel, Atom value, LegacySeenMap& wrappers) {
    ToLegacy(toplevel, nullptr, &wrappers).convert(out, value);
}

Atom convertFromLegacyAtom(qvmplus::Toplevel* toplevel, ScriptAtom value) {
    if (!bridgeCoreOf(toplevel)) return qvmplus::undefinedAtom;
    return FromLegacy(toplevel).convert(value);
}

void convertToLegacyObject(ScriptAtom* result, qvmplus::Toplevel* toplevel, Atom value) {
    ScriptAtom::assignCounted(result, ScriptAtom::undefined());
    PlayerQvmCore* core = bridgeCoreOf(toplevel);
    if (!core || !core->player()) return;
    if (value == qvmplus::nullObjectAtom) {
        ScriptAtom::assignCounted(result, ScriptAtom::null());
        return;
    }
    if (!qvmplus::atomIsObject(value)) return;
    LegacySeenMap seen;
    ToLegacy(toplevel, &seen)
        .convertWithVariables(result, static_cast<qvmplus::ScriptObject*>(qvmplus::atomPtr(value)));
}

} // namespace player
