// The record of one running script frame, linked from the VM core's
// callFrames: {previous record, tagged word, optional third word}. A word
// with bit 0 set names a CodeContext (bits 0 and 1 cleared); otherwise it is
// the frame's MethodEnv. Bit 1 marks a frame pushed by a native-method
// wrapper, whose third word is the default XML namespace current at entry.
// Words below 4 carry nothing.
#pragma once

#include <cstdint>

namespace qvmplus {

class CodeContext;
class Namespace;

struct ScriptCallFrame {
    static constexpr uintptr_t kCodeContextBit = 1;
    static constexpr uintptr_t kHasDxnsBit = 2;

    bool isCodeContextFrame() const { return word >= 4 && (word & kCodeContextBit); }
    bool isMethodFrame() const { return word >= 4 && !(word & kCodeContextBit); }
    CodeContext* codeContext() const { return reinterpret_cast<CodeContext*>(word & ~uintptr_t(3)); }
    // A method frame's MethodEnv.
    void* methodEnv() const { return reinterpret_cast<void*>(word & ~uintptr_t(3)); }

    ScriptCallFrame* previous = nullptr;
    uintptr_t word = 0;
    Namespace* dxns = nullptr;
};

} // namespace qvmplus
