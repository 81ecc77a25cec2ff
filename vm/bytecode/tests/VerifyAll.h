// Verifies every method body of a pool the way a running program reaches
// them: a method whose declaring scope is not known yet waits until the
// verification of the code that creates its class or function has given it
// one (the scope writer of the verified pass does that).
#pragma once

#include <string>
#include <vector>

#include "vm/bytecode/CodeWriter.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/Verifier.h"
#include "vm/core/VerifyError.h"

namespace qvmplus::testing {

struct VerifyAllResult {
    int verified = 0;
    size_t codeBytes = 0;
    // "method N: message" for each failure, then each body never reached.
    std::vector<std::string> problems;
};

// A method runs (and is verified) once the code that creates its class or
// function has run: its declaring type or scope has a scope chain then.
inline bool readyToVerify(MethodInfo* m) {
    if (Traits* t = m->declaringTraits()) return t->declaringScope != nullptr;
    return m->declaringScope.get() && m->declaringScope.get()->traits();
}

inline VerifyAllResult verifyAll(PoolObject* pool, HXgc::GC* gc, CodeWriter* writer = nullptr) {
    VerifyAllResult out;
    CodeWriter plain;
    if (!writer) writer = &plain;
    // Block start-up gives each script an empty chain whose first scope
    // entry, pushed by its initializer, is the script's global object.
    for (Traits* script : pool->scripts)
        if (script && !script->declaringScope)
            script->declaringScope = ScopeTypeChain::build(gc, script, nullptr, nullptr, 0, nullptr, script);
    std::vector<MethodInfo*> waiting;
    for (MethodInfo* m : pool->methods)
        if (m && m->bodyPosition()) waiting.push_back(m);
    ReaderToplevel toplevel;
    for (bool progress = true; progress && !waiting.empty();) {
        progress = false;
        std::vector<MethodInfo*> still;
        for (MethodInfo* m : waiting) {
            if (!readyToVerify(m)) {
                still.push_back(m);
                continue;
            }
            progress = true;
            try {
                Verifier v(m, &toplevel, nullptr, gc);
                v.checkMethod(writer);
                out.verified++;
                out.codeBytes += size_t(v.codeLength());
            } catch (const VerifyError& e) {
                writer->abandon();
                out.problems.push_back("method " + std::to_string(m->index()) + ": " + e.what());
            }
        }
        waiting.swap(still);
    }
    for (MethodInfo* m : waiting)
        out.problems.push_back("method " + std::to_string(m->index()) + ": never reached");
    return out;
}

} // namespace qvmplus::testing
