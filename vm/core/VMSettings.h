// The settings record of a VM core, filled by the embedder after the core is
// constructed, and the verbose flag bits that gate the VM's trace output.
#pragma once

#include <cstdint>

namespace qvmplus {

struct VMSettings {
    // Verbose outputs that are on (the kVerbose bits).
    static constexpr uint32_t kVerboseBuiltins = 0x80000000u;   // also report on builtin code
    static constexpr uint32_t kVerboseParse = 0x40000000u;      // block reader
    static constexpr uint32_t kVerboseVerify = 0x20000000u;     // verifier
    static constexpr uint32_t kVerboseInterp = 0x10000000u;     // execution policy of the interpreter
    static constexpr uint32_t kVerboseTraits = 0x04000000u;     // traits, bindings and cache sizing
    static constexpr uint32_t kVerboseExecPolicy = 0x02000000u; // execution policy

    // Execution modes of runMode.
    static constexpr int32_t kRunMixed = 0;
    static constexpr int32_t kRunCompileAll = 1;
    static constexpr int32_t kRunInterpretAll = 2;

    uint32_t verboseFlags = 0;
    // Comma-separated method filter for verbose output; null for none. Not
    // owned: it must outlive the core.
    const char* verboseOnly = nullptr;
    // The block reader records method names in the pool's method-name table.
    uint8_t keepMethodNames = 1;
    int32_t runMode = kRunMixed;
    // The block reader applies the on-stack-replacement threshold of a
    // method's execution-policy metadata.
    uint8_t osrEnabled = 1;
    // Verify every method of a block before its scripts run.
    uint8_t verifyAll = 0;
    // Verify but never run script code.
    uint8_t verifyOnly = 0;
};

} // namespace qvmplus
