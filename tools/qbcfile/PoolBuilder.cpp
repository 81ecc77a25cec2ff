#include "tools/qbcfile/PoolBuilder.h"

#include <cstring>

namespace qbc {

namespace {

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

auto keyOf(const Multiname& m) {
    return std::make_tuple(m.kind, m.ns, m.name, m.nsSet, m.base, m.params);
}

template <class Map, class Key>
uint32_t remember(Map& map, Key key, uint32_t index) {
    map.emplace(std::move(key), index);
    return index;
}

} // namespace

PoolBuilder::PoolBuilder(Block& b) : block_(b) {
    for (size_t i = 0; i < b.ints.size(); i++) ints_.emplace(b.ints[i], uint32_t(i + 1));
    for (size_t i = 0; i < b.uints.size(); i++) uints_.emplace(b.uints[i], uint32_t(i + 1));
    for (size_t i = 0; i < b.doubles.size(); i++) doubles_.emplace(bitsOf(b.doubles[i]), uint32_t(i + 1));
    for (size_t i = 0; i < b.strings.size(); i++) strings_.emplace(b.strings[i], uint32_t(i + 1));
    for (size_t i = 0; i < b.namespaces.size(); i++)
        namespaces_.emplace(std::make_pair(b.namespaces[i].kind, b.namespaces[i].name), uint32_t(i + 1));
    for (size_t i = 0; i < b.namespaceSets.size(); i++)
        sets_.emplace(b.namespaceSets[i].namespaces, uint32_t(i + 1));
    for (size_t i = 0; i < b.multinames.size(); i++)
        multinames_.emplace(keyOf(b.multinames[i]), uint32_t(i + 1));
}

uint32_t PoolBuilder::intIndex(int32_t v) {
    if (auto it = ints_.find(v); it != ints_.end()) return it->second;
    block_.ints.push_back(v);
    return remember(ints_, v, uint32_t(block_.ints.size()));
}

uint32_t PoolBuilder::uintIndex(uint32_t v) {
    if (auto it = uints_.find(v); it != uints_.end()) return it->second;
    block_.uints.push_back(v);
    return remember(uints_, v, uint32_t(block_.uints.size()));
}

uint32_t PoolBuilder::doubleIndex(double v) {
    uint64_t bits = bitsOf(v);
    if (auto it = doubles_.find(bits); it != doubles_.end()) return it->second;
    block_.doubles.push_back(v);
    return remember(doubles_, bits, uint32_t(block_.doubles.size()));
}

uint32_t PoolBuilder::string(std::string_view s) {
    if (auto it = strings_.find(s); it != strings_.end()) return it->second;
    block_.strings.emplace_back(s);
    return remember(strings_, std::string(s), uint32_t(block_.strings.size()));
}

uint32_t PoolBuilder::ns(uint8_t kind, uint32_t nameIndex) {
    auto key = std::make_pair(kind, nameIndex);
    if (auto it = namespaces_.find(key); it != namespaces_.end()) return it->second;
    return remember(namespaces_, key, newNamespace(kind, nameIndex));
}

uint32_t PoolBuilder::newNamespace(uint8_t kind, uint32_t nameIndex) {
    block_.namespaces.push_back(Namespace{kind, nameIndex});
    return uint32_t(block_.namespaces.size());
}

uint32_t PoolBuilder::nsSet(const std::vector<uint32_t>& namespaces) {
    if (auto it = sets_.find(namespaces); it != sets_.end()) return it->second;
    block_.namespaceSets.push_back(NamespaceSet{namespaces});
    return remember(sets_, namespaces, uint32_t(block_.namespaceSets.size()));
}

uint32_t PoolBuilder::multiname(const Multiname& m) {
    auto key = keyOf(m);
    if (auto it = multinames_.find(key); it != multinames_.end()) return it->second;
    block_.multinames.push_back(m);
    return remember(multinames_, key, uint32_t(block_.multinames.size()));
}

uint32_t PoolBuilder::qname(uint32_t nsIndex, uint32_t nameIndex) {
    Multiname m;
    m.kind = mnkind::QName;
    m.ns = nsIndex;
    m.name = nameIndex;
    return multiname(m);
}

uint32_t PoolBuilder::qname(std::string_view uri, std::string_view name) {
    uint32_t n = ns(nskind::PackageNamespace, uri);
    return qname(n, string(name));
}

uint32_t PoolBuilder::typeName(uint32_t base, uint32_t param) {
    Multiname m;
    m.kind = mnkind::TypeName;
    m.base = base;
    m.params = {param};
    return multiname(m);
}

uint32_t PoolBuilder::appendInt(int32_t v) {
    block_.ints.push_back(v);
    return remember(ints_, v, uint32_t(block_.ints.size()));
}

uint32_t PoolBuilder::appendUint(uint32_t v) {
    block_.uints.push_back(v);
    return remember(uints_, v, uint32_t(block_.uints.size()));
}

uint32_t PoolBuilder::appendDouble(double v) {
    block_.doubles.push_back(v);
    return remember(doubles_, bitsOf(v), uint32_t(block_.doubles.size()));
}

uint32_t PoolBuilder::appendString(std::string_view s) {
    block_.strings.emplace_back(s);
    return remember(strings_, std::string(s), uint32_t(block_.strings.size()));
}

uint32_t PoolBuilder::appendNamespace(uint8_t kind, uint32_t nameIndex) {
    return remember(namespaces_, std::make_pair(kind, nameIndex), newNamespace(kind, nameIndex));
}

uint32_t PoolBuilder::appendNsSet(const std::vector<uint32_t>& namespaces) {
    block_.namespaceSets.push_back(NamespaceSet{namespaces});
    return remember(sets_, namespaces, uint32_t(block_.namespaceSets.size()));
}

uint32_t PoolBuilder::appendMultiname(const Multiname& m) {
    block_.multinames.push_back(m);
    return remember(multinames_, keyOf(m), uint32_t(block_.multinames.size()));
}

} // namespace qbc
