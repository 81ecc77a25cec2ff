// The QBC block format: version words, the kinds of constants, namespaces
// and traits, method and instance flags, and the words tools and listings use
// for them. Everything that reads or writes blocks names bytes through this
// header; the tables are in the .def files next to it.
#pragma once

#include <cstdint>

namespace qbc {

// The version words a block may start with (minor in the high half).
inline constexpr uint32_t kVersion46_16 = 0x002E0010; // major 46, minor 16
inline constexpr uint32_t kVersion47_12 = 0x002F000C; // major 47, minor 12

// Value kinds of optional parameter values and slot initializers; a
// namespace kind is also a value kind (a namespace of that kind).
namespace valuekind {
#define VALUE_KIND(Name, byte) inline constexpr uint8_t Name = byte;
#include "vm/qbcformat/ConstantKinds.def"
} // namespace valuekind

// Namespace kinds of the namespace pool.
namespace nskind {
#define NAMESPACE_KIND(Name, byte, text, listing) inline constexpr uint8_t Name = byte;
#include "vm/qbcformat/ConstantKinds.def"
} // namespace nskind

// Multiname kinds of the multiname pool.
namespace mnkind {
#define MULTINAME_KIND(Name, byte, text, listing) inline constexpr uint8_t Name = byte;
#include "vm/qbcformat/ConstantKinds.def"
} // namespace mnkind

// Method flags.
namespace methodflag {
#define METHOD_FLAG(Name, bit, text) inline constexpr uint8_t Name = bit;
#include "vm/qbcformat/Flags.def"
} // namespace methodflag

// Instance flags.
namespace instanceflag {
#define INSTANCE_FLAG(Name, bit, text) inline constexpr uint8_t Name = bit;
#include "vm/qbcformat/Flags.def"
} // namespace instanceflag

enum class TraitKind : uint8_t {
#define TRAIT_KIND(Name, value, text) Name = value,
#include "vm/qbcformat/TraitKinds.def"
#undef TRAIT_KIND
};

// Trait attributes: the high nibble of the trait's tag byte, shifted down.
namespace traitattr {
#define TRAIT_ATTRIBUTE(Name, bit) inline constexpr uint8_t Name = bit;
#include "vm/qbcformat/Flags.def"
} // namespace traitattr

// A trait's tag byte: the kind in the low nibble, the attributes above it.
inline constexpr uint8_t kTraitKindMask = 0x0F;
inline constexpr int kTraitAttributeShift = 4;
constexpr TraitKind traitKindOf(uint8_t tag) {
    return TraitKind(tag & kTraitKindMask);
}
// The bit of the tag byte that holds a traitattr attribute.
constexpr uint8_t traitTagBit(uint8_t attribute) {
    return uint8_t(attribute << kTraitAttributeShift);
}

// The assembler's word for a namespace kind; null for another byte.
constexpr const char* namespaceKindName(uint8_t kind) {
    switch (kind) {
#define NAMESPACE_KIND(Name, byte, text, listing)                                                            \
    case byte:                                                                                               \
        return text;
#include "vm/qbcformat/ConstantKinds.def"
    }
    return nullptr;
}

// The assembler's word for a multiname kind; null for another byte.
constexpr const char* multinameKindName(uint8_t kind) {
    switch (kind) {
#define MULTINAME_KIND(Name, byte, text, listing)                                                            \
    case byte:                                                                                               \
        return text;
#include "vm/qbcformat/ConstantKinds.def"
    }
    return nullptr;
}

// The word of the reader's verbose listing for a namespace or multiname
// kind; empty for another byte.
constexpr const char* constantKindListing(uint8_t kind) {
    switch (kind) {
#define NAMESPACE_KIND(Name, byte, text, listing)                                                            \
    case byte:                                                                                               \
        return listing;
#define MULTINAME_KIND(Name, byte, text, listing)                                                            \
    case byte:                                                                                               \
        return listing;
#include "vm/qbcformat/ConstantKinds.def"
    }
    return "";
}

// The word for a trait kind; null for another value.
constexpr const char* traitKindName(TraitKind kind) {
    switch (kind) {
#define TRAIT_KIND(Name, value, text)                                                                        \
    case TraitKind::Name:                                                                                    \
        return text;
#include "vm/qbcformat/TraitKinds.def"
#undef TRAIT_KIND
    }
    return nullptr;
}

} // namespace qbc
