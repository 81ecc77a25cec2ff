// Adds constants to a Block's pools, returning the index of an equal entry
// when one exists, so that each constant is stored once. Entries added to the
// Block directly are not seen; add everything through one builder.
#pragma once

#include "tools/qbcfile/Block.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qbc {

class PoolBuilder {
public:
    // Indexes the entries the block already holds.
    explicit PoolBuilder(Block& block);

    Block& block() { return block_; }

    uint32_t intIndex(int32_t v);
    uint32_t uintIndex(uint32_t v);
    uint32_t doubleIndex(double v); // equal bit patterns share an entry
    uint32_t string(std::string_view s);
    // A namespace entry. Equal entries share one index; for a private
    // namespace that means the same namespace, so use newNamespace for a
    // distinct one.
    uint32_t ns(uint8_t kind, uint32_t nameIndex);
    uint32_t ns(uint8_t kind, std::string_view uri) { return ns(kind, string(uri)); }
    uint32_t newNamespace(uint8_t kind, uint32_t nameIndex);
    uint32_t nsSet(const std::vector<uint32_t>& namespaces);
    uint32_t multiname(const Multiname& m);
    uint32_t qname(uint32_t nsIndex, uint32_t nameIndex);
    // A qualified name in a public namespace with the given URI ("" for the
    // public namespace itself).
    uint32_t qname(std::string_view uri, std::string_view name);
    uint32_t typeName(uint32_t base, uint32_t param);

    // Append a new entry even when an equal one exists (exact pool layouts);
    // later look-ups find the first of equal entries.
    uint32_t appendInt(int32_t v);
    uint32_t appendUint(uint32_t v);
    uint32_t appendDouble(double v);
    uint32_t appendString(std::string_view s);
    uint32_t appendNamespace(uint8_t kind, uint32_t nameIndex);
    uint32_t appendNsSet(const std::vector<uint32_t>& namespaces);
    uint32_t appendMultiname(const Multiname& m);

private:
    Block& block_;
    std::map<int32_t, uint32_t> ints_;
    std::map<uint32_t, uint32_t> uints_;
    std::map<uint64_t, uint32_t> doubles_;
    std::map<std::string, uint32_t, std::less<>> strings_;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> namespaces_;
    std::map<std::vector<uint32_t>, uint32_t> sets_;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, std::vector<uint32_t>>, uint32_t>
        multinames_;
};

} // namespace qbc
