// Builds the plain-object description of a value's type that reflection asks
// for (describeTypeJSON, the class-name functions) and that the JSON writer
// reads to find the typed members of class instances: name and flags, bases,
// interfaces, constructor parameters, public variables, accessors and
// methods with their types, and metadata. Made on the stack for one call.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class ArrayObject;
class MethodSignature;
class PoolObject;
class QvmCore;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class TypeDescriptionBuilder {
public:
    // The flag word; the values are the class library's constants.
    enum Flags : uint32_t {
        HIDE_NSURI_METHODS = 0x0001,
        INCLUDE_BASES = 0x0002,
        INCLUDE_INTERFACES = 0x0004,
        INCLUDE_VARIABLES = 0x0008,
        INCLUDE_ACCESSORS = 0x0010,
        INCLUDE_METHODS = 0x0020,
        INCLUDE_METADATA = 0x0040,
        INCLUDE_CONSTRUCTOR = 0x0080,
        INCLUDE_TRAITS = 0x0100,
        USE_ITRAITS = 0x0200,
        HIDE_OBJECT = 0x0400,
        VANTEL10_FLAGS = 0x05FF,
    };

    // The keys of the description objects, in cache order.
    enum Key : int32_t {
        kAccess,
        kAccessors,
        kApi,
        kAny,
        kBases,
        kConstructor,
        kDeclaredBy,
        kEmpty,
        kInterfaces,
        kIsDynamic,
        kIsFinal,
        kIsStatic,
        kKey,
        kMetadata,
        kMethod,
        kMethods,
        kName,
        kNative,
        kOptional,
        kParameters,
        kReadonly,
        kReadwrite,
        kReturnType,
        kTraits,
        kType,
        kUri,
        kValue,
        kVariables,
        kWriteonly,
        kKeyCount
    };

    explicit TypeDescriptionBuilder(Toplevel* toplevel);

    // The description of the value's type; null when there is none.
    ScriptObject* describe(Atom value, uint32_t flags);
    // The traits part; null without INCLUDE_TRAITS.
    ScriptObject* describeTraitsOf(Traits* t, uint32_t flags, Toplevel* toplevel);
    ArrayObject* describeParameters(MethodSignature* s);
    ScriptObject* describeOneMetadata(PoolObject* pool, uint32_t index);
    // Appends the metadata records listed at position (0: none).
    void appendMetadataList(ArrayObject* list, PoolObject* pool, uint32_t position);
    String* classNameOf(Atom value);
    String* superclassNameOf(Atom value);
    // The qualified class name, or "*" for no type.
    String* typeNameOf(Traits* t);
    Traits* traitsOfValue(Atom value, uint32_t flags);

    // The interned key String.
    String* key(Key k);

private:
    String* qualifiedName(Traits* t);
    ScriptObject* newObject();
    ArrayObject* newArray();
    void set(ScriptObject* o, Key k, Atom value);
    static void push(ArrayObject* list, Atom value);
    static Atom atomOf(ScriptObject* o);
    Atom stringAtom(String* s);
    void describeMembers(Traits* t, uint32_t flags, ScriptObject* out);

    Toplevel* toplevel_;
    QvmCore* core_;
    String* keys_[kKeyCount];
};

} // namespace qvmplus
