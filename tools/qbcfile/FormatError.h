// The error a malformed QBC block raises: the VM's error id for the fault
// (1107 corrupt data, 1032 index out of range, ...), the byte offset where
// it was found, and a readable message.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qbc {

namespace errorid {
inline constexpr int Corrupt = 1107;          // "The QBC data is corrupt, attempt to read out of bounds."
inline constexpr int NotQbc = 1042;           // unknown version word
inline constexpr int IndexOutOfRange = 1032;  // "Cpool index %1 is out of range %2."
inline constexpr int WrongType = 1033;        // "Cpool entry %1 is wrong type."
inline constexpr int IllegalNamespace = 1080; // "Illegal value for namespace."
inline constexpr int MethodOutOfRange = 1027; // "Method_info %1 exceeds method_count=%2."
inline constexpr int AlreadyBound = 1071;     // "Function %1 has already been bound to %2."
inline constexpr int NotAnInterface = 1111;   // "%1 cannot implement %2."
inline constexpr int UnsupportedTrait = 1045; // "Unsupported traits kind=%1."
inline constexpr int ClassOutOfRange = 1060;  // "ClassInfo %1 exceeds class_count=%2."
inline constexpr int ClassBeforeDefinition = 1059; // "ClassInfo-%1 is referenced before definition."
inline constexpr int DuplicateBody = 1121;         // "Method %1 has a duplicate method body."
inline constexpr int NativeBody = 1067;            // "Native method %1 has illegal method body."
inline constexpr int InterfaceBody = 1122;         // "Interface method %1 has illegal method body."
inline constexpr int BadHandler = 1054;            // "Illegal range or target offsets in exception handler."
inline constexpr int Strict = 0;                   // a check of strict reading that the VM does not make
} // namespace errorid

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
