// The error a malformed QBC block raises: the VM's error id for the fault
// (corrupt data, index out of range, ...), the byte offset where it was
// found, and a readable message.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "vm/errors/ErrorIds.h"

namespace qbc {

// The VM's error ids by name (errorid::kCorruptQbcError, ...).
namespace errorid = qvmplus::errorids;

// The id of a check that only strict reading makes; the VM accepts the data.
inline constexpr int kStrictCheck = 0;

class FormatError : public std::runtime_error {
public:
    FormatError(int id, size_t offset, const std::string& message)
        : std::runtime_error("offset " + std::to_string(offset) + ": " +
                             (id ? "error " + std::to_string(id) + ": " : std::string("strict: ")) + message),
          id_(id), offset_(offset) {}
    int id() const { return id_; }
    size_t offset() const { return offset_; }

private:
    int id_;
    size_t offset_;
};

} // namespace qbc
