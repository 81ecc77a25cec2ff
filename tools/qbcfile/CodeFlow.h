// Follows the control flow of a method body with the shared opcode table and
// works out the operand-stack and scope-stack depths: the largest of each,
// and whether every join agrees and nothing underflows. Exception handlers
// are entered with one value on the stack and no scope entries above the
// body's initial scope depth; their ranges must lie before their targets.
// A backward branch must land on a `label` instruction; getscopeobject must
// name a live scope entry, newcatch an existing handler, and hasnext2 two
// different registers.
#pragma once

#include "tools/qbcfile/Block.h"

#include <cstdint>
#include <string>

namespace qbc {

struct CodeShape {
    uint32_t maxStack = 0;
    uint32_t maxScope = 0;  // above init_scope_depth
    uint32_t registers = 0; // highest register named by an instruction, + 1
    std::string problem;    // empty when the flow is consistent
};

class CodeFlow {
public:
    // The multiname pool of `block` gives the runtime parts of name operands.
    static CodeShape analyze(const Block& block, const MethodBody& body);

    // The operands that the verifier requires to have exactly one type, by a
    // coarse type of every stack entry and register merged where control
    // joins: the lookupswitch index, the hasnext2 index register and the
    // nextname/nextvalue index are `int`, the names of newobject are
    // `String`, a runtime namespace is a `Namespace` and the runtime name of
    // a runtime-qualified name a `String`. Empty when all hold, otherwise the
    // first fault. Assumes a flow that analyze() finds consistent.
    static std::string checkExactTypes(const Block& block, const MethodBody& body);
};

} // namespace qbc
