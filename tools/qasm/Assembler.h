// Assembles the readable text form of a QBC block (docs/qasm.md) into block
// bytes: for test fixtures of the VM's reader and verifier, including
// deliberately broken ones (explicit counts, raw bytes, patches).
#pragma once

#include "tools/qbcfile/Block.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qasm {

class AssemblyError : public std::runtime_error {
public:
    AssemblyError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

class Assembler {
public:
    // The block bytes, after any raw section, patches and truncation.
    static std::vector<uint8_t> assemble(std::string_view text, const std::string& fileName = "<input>");

    // The block model of a text without a raw section (patches and
    // truncation, which work on bytes, are not applied).
    static qbc::Block assembleBlock(std::string_view text, const std::string& fileName = "<input>");
};

} // namespace qasm
