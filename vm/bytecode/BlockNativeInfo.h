// The binding record of a compiled-in block: its native method and class
// records and the compiled code of its methods, with the descriptor of the
// block (digest, bytecode, per-script and per-method tables).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace qvmplus {

class Traits;

struct NativeMethodRecord {
    const void* function = nullptr;
};

struct NativeClassRecord {
    uint32_t instanceSize = 0, instanceSlotOffset = 0;
    uint32_t classSize = 0, classSlotOffset = 0;
    const void* createClass = nullptr;
    uint8_t flags[3] = {0, 0, 0};
};

// One line record of a compiled method's debug information.
struct AotLineEntry {
    int32_t line = 0;
    uint32_t codeOffset = 0;
};

// Debug information of one method of a compiled-in block; string indices
// are the block's, 0 for none.
struct AotMethodDebugInfo {
    int32_t registerCount = 0;
    int32_t scopeDepth = 0;
    uint32_t sourceFileName = 0;
    // registerCount name indices (or none).
    const uint32_t* registerNames = nullptr;
    int32_t lineCount = 0;
    const AotLineEntry* lines = nullptr;
};

// Descriptor of a compiled-in block; the first 20 bytes name it.
struct AotBlockInfo {
    std::array<uint8_t, 20> digest{};
    const uint8_t* bytecode = nullptr;
    size_t length = 0;
    // Compiled code per method index (none: not compiled).
    std::vector<const void*> compiledCode;
    // Per method index, when the block was compiled with debug information
    // (this system's descriptors carry none).
    const AotMethodDebugInfo* debugInfo = nullptr;
    uint32_t debugInfoCount = 0;
    // Filled by the reader: script traits per script, activation traits per method.
    std::vector<Traits*> scriptTraits;
    std::vector<Traits*> activationTraits;
    // Per method index, the compiled initializer of the method's activation
    // object (code null: none).
    struct ActivationInit {
        uint32_t methodIndex = 0;
        const void* code = nullptr;
    };
    std::vector<ActivationInit> activationInits;
    // The pool's multiname indices of the static name records compiled code
    // passes to the late-bound property operations (record k decodes entry
    // k; each VM core keeps its own records, see AotBlockSlots).
    std::vector<uint32_t> staticMultinameIndices;
};

class BlockNativeInfo {
public:
    explicit BlockNativeInfo(AotBlockInfo* aot = nullptr) : aot_(aot) {}

    std::map<uint32_t, NativeMethodRecord> nativeMethods;
    std::map<uint32_t, NativeClassRecord> nativeClasses;

    AotBlockInfo* aotInfo() const { return aot_; }
    bool hasNatives() const { return !nativeMethods.empty() || !nativeClasses.empty(); }
    const NativeMethodRecord* nativeMethod(uint32_t i) const {
        auto it = nativeMethods.find(i);
        return it == nativeMethods.end() ? nullptr : &it->second;
    }
    const NativeClassRecord* nativeClass(uint32_t i) const {
        auto it = nativeClasses.find(i);
        return it == nativeClasses.end() ? nullptr : &it->second;
    }
    const void* compiledCode(uint32_t i) const {
        return aot_ && i < aot_->compiledCode.size() ? aot_->compiledCode[i] : nullptr;
    }

private:
    AotBlockInfo* aot_;
};

} // namespace qvmplus
