// Verifying assembled bodies: a small class library read into a builtin
// domain, a block of test code read in a child domain, and a code writer
// that records the events of the verified pass as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/qasm/Assembler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/CodeWriter.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/FrameState.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/Verifier.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus::testing {

// The builtin types the verifier's rules name, Math with a numeric fast
// path for max, and the vector specialisations.
inline const char* kVerifierLibrary = R"(
.method @mathMax
  name "max"
  param * "a"
  param * "b"
  .body
    pushundefined
    returnvalue
.end
.method @mathFastMax
  name "_max"
  returns "Number"
  param "Number"
  param "Number"
  .body
    pushnan
    returnvalue
.end
.class @object "Object"
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
.end
.class @array "Array"
  extends "Object"
.end
.class @boolean "Boolean"
  extends "Object"
  flags final
.end
.class @int "int"
  extends "Object"
  flags final
.end
.class @uint "uint"
  extends "Object"
  flags final
.end
.class @number "Number"
  extends "Object"
  flags final
.end
.class @string "String"
  extends "Object"
  flags final
.end
.class @namespace "Namespace"
  extends "Object"
  flags final
.end
.class @math "Math"
  extends "Object"
  flags final
  static method "max" disp 1 @mathMax
  static method "_max" disp 2 @mathFastMax
.end
.class @vector "Vector"
  extends "Object"
.end
.class @vobject "Vector$object"
  extends "Object"
.end
.class @vint "Vector$int"
  extends "Object"
.end
.class @vuint "Vector$uint"
  extends "Object"
.end
.class @vdouble "Vector$double"
  extends "Object"
.end
.method @libMain
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @libMain
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "Array" id 4 @array
  class "Boolean" id 5 @boolean
  class "int" id 6 @int
  class "uint" id 7 @uint
  class "Number" id 8 @number
  class "String" id 9 @string
  class "Namespace" id 10 @namespace
  class "Math" id 11 @math
  class "Vector" id 12 @vector
  class "Vector$object" id 13 @vobject
  class "Vector$int" id 14 @vint
  class "Vector$uint" id 15 @vuint
  class "Vector$double" id 16 @vdouble
.end
)";

// Events of the verified pass, one line each.
class RecordingWriter : public CodeWriter {
public:
    explicit RecordingWriter(bool withFrames = false) : withFrames_(withFrames) {}

    static std::string type(const Traits* t) { return t ? t->displayName() : "*"; }
    static std::string name(uint8_t op) { return opcodeName(op); }

    void opPlain(FrameState*, const uint8_t*, uint8_t op, Traits* t) override {
        add(name(op) + " " + type(t));
    }
    void opWithIndex(FrameState*, const uint8_t*, uint8_t op, uint32_t a, Traits* t) override {
        add(name(op) + " " + std::to_string(int32_t(a)) + " " + type(t));
    }
    void opWithTwoOperands(FrameState*, const uint8_t*, uint8_t op, uint32_t a, uint32_t b,
                           Traits* t) override {
        add(name(op) + " " + std::to_string(a) + " " + std::to_string(b) + " " + type(t));
    }
    void opCall(FrameState*, const uint8_t*, uint8_t op, MethodInfo* m, uint32_t disp, uint32_t argc,
                Traits* t) override {
        add(name(op) + " m" + std::to_string(m->index()) + " disp " + std::to_string(disp) + " argc " +
            std::to_string(argc) + " " + type(t));
    }
    void opNip(FrameState*, const uint8_t*, uint32_t n) override { add("nip " + std::to_string(n)); }
    void checkNull(FrameState*, int i) override { add("checkNull " + std::to_string(i)); }
    void coerce(FrameState*, int i, Traits* t) override {
        add("coerce " + std::to_string(i) + " " + type(t));
    }
    void beginMethod(FrameState*, const uint8_t* start, CodegenDriver*) override {
        start_ = start;
        if (withFrames_) add("beginMethod");
    }
    void endMethod(FrameState* s) override {
        if (withFrames_) add("endMethod " + std::to_string(s->pc - start_));
    }
    void beginBlock(FrameState* s) override {
        if (withFrames_)
            add("beginBlock " + std::to_string(s->pc - start_) + (s->backwardTarget ? " B" : "") +
                (s->catchTarget ? " E" : "") +
                (s->stackDepth > 0 ? " top " + type(s->stackTop().type) + (s->stackTop().notNull ? "!" : "")
                                   : std::string()));
    }
    void beforeInstruction(FrameState*, const uint8_t* pc) override {
        if (withFrames_) add("before " + std::to_string(pc - start_));
    }
    void instructionDone(FrameState* s, const uint8_t* pc, uint8_t) override {
        if (withFrames_) add("done " + std::to_string(pc - start_));
        last = s;
        // The type of the stack top after each instruction, for the rules' results.
        if (s->stackDepth > 0) {
            const FrameSlot& top = s->stackTop();
            tops.push_back(type(top.type) + (top.notNull ? "!" : ""));
        } else {
            tops.push_back("-");
        }
    }

    std::vector<std::string> events;
    std::vector<std::string> tops;
    FrameState* last = nullptr;

private:
    void add(std::string e) { events.push_back(std::move(e)); }
    bool withFrames_;
    const uint8_t* start_ = nullptr;
};

// A core on a collector of its own, the library in a builtin domain and one
// test block in a child domain. The console is recorded.
struct VerifierWorld {
    TestVm vm;
    ReaderCore& core = vm.core();
    Domain* builtinDomain = Domain::create(&core);
    Domain* domain = Domain::create(&core, builtinDomain);
    LibraryBlock library{assembledLibrary()};
    std::vector<uint8_t> blockBytes;
    AotBlockInfo blockInfo;
    BlockNativeInfo blockBinding{&blockInfo};
    PoolObject* pool = nullptr;

    // Throws qasm::AssemblyError or VerifyError (from the reader).
    explicit VerifierWorld(const std::string& blockSource, HXgc::GCConfig config = HXgc::GCConfig())
        : VerifierWorld(assembleBlock(blockSource), true, config) {}
    VerifierWorld(std::vector<uint8_t> bytes, bool, HXgc::GCConfig config = HXgc::GCConfig()) : vm(config) {
        library.read(core, builtinDomain);
        blockBytes = std::move(bytes);
        pool = QbcReader::readBlock(&core, ScriptBuffer::inPlace(blockBytes.data(), blockBytes.size()),
                                    nullptr, domain, &blockBinding, 0);
    }
    static std::vector<uint8_t> assembleBlock(const std::string& source) {
        return qasm::Assembler::assemble(source, "block");
    }
    // The library's bytes, assembled once.
    static std::vector<uint8_t> assembledLibrary() {
        static const std::vector<uint8_t> bytes = qasm::Assembler::assemble(kVerifierLibrary, "library");
        return bytes;
    }

    HXgc::GC* gc() const { return vm.gc(); }
    std::string& console() { return vm.console.text; }
    MethodInfo* method(size_t i) const { return pool->methods.at(i); }
};

} // namespace qvmplus::testing
