// Any code bytes as the body of a method in a block with fixture classes,
// read and then verified with every other body of the block: no crash, no
// hang, only VerifyErrors. The first bytes choose the body's header (stack,
// registers, scope depth), the receiver's parameter type, an exception
// handler and whether the trace is on; the rest is the code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "tests/support/fuzz/GrowthCollection.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qbcfile/ByteOutput.h"
#include "vm/bytecode/tests/VerifierTestSupport.h"
#include "vm/bytecode/tests/VerifyAll.h"

using namespace qvmplus;

namespace {

const char* kTemplate = R"(
.method @move
  name "move"
  returns "int"
  param "int"
  .body
    pushbyte 0
    returnvalue
.end
.method @len
  name "len"
  returns "int"
  .body
    pushbyte 0
    returnvalue
.end
.method @inner
  .body
    returnvoid
.end
.class @point "Point"
  extends "Object"
  slot "x" id 1 : "int"
  slot "s" id 2 : "String"
  const "k" id 3 : "int"
  method "move" disp 1 @move
  getter "len" disp 2 @len
  setter "len" disp 3 @move
.end
.method @t
  name "t"
  param "Point"
  param "int"
  param *
  .body
    .handler #0 #0 #0 type "Point" name "e"
    getlex "String"
    getlex "Math"
    getlex "x"
    getlex qname(private "p", "y")
    getlex multiname("s", [package "", private "p"])
    getlex rtqname("x")
    getlex rtqnamel
    getlex multinamel([package ""])
    pushstring "max"
    pushint 7
    pushuint 9
    pushdouble 1.5
    pushnamespace package "n"
    coerce typename("Vector", "int")
    newfunction @inner
    newclass @point
    returnvoid
.end
.script
  init @t
  slot "gv" id 1 : "int"
  class "Point" id 2 @point
.end
)";

// The template written once, its fuzzed body last: an input's block is the
// bytes before that body's record, then the record made from the input
// (writing and copying the whole block for every input cost more than
// reading it).
struct Template {
    qbc::MethodBody body;
    std::vector<uint8_t> prefix;
    Template() {
        qbc::Block block = qasm::Assembler::assembleBlock(kTemplate, "fuzz");
        for (size_t i = 0; i < block.bodies.size(); i++)
            if (block.bodies[i].method == block.scripts.back().init) {
                std::rotate(block.bodies.begin() + long(i), block.bodies.begin() + long(i) + 1,
                            block.bodies.end());
                break;
            }
        body = block.bodies.back();
        if (body.method != block.scripts.back().init || !block.trailing.empty()) std::abort();
        prefix = qbc::BlockWriter::write(block);
        qbc::ByteOutput record;
        qbc::BlockWriter::writeBody(record, body);
        if (record.size() > prefix.size() ||
            !std::equal(record.bytes().begin(), record.bytes().end(), prefix.end() - long(record.size())))
            std::abort();
        prefix.resize(prefix.size() - record.size());
    }
};

// A core with the library, made once for the whole run (the heap's pages are
// roots of the leak checker); each input reads into a domain of its own, and
// the garbage is collected once the heap has grown.
struct FuzzWorld {
    qvmplus::testing::TestVm vm;
    qvmplus::testing::ReaderCore& core = vm.core();
    Domain* builtinDomain = Domain::create(&core);
    qvmplus::testing::LibraryBlock library{qvmplus::testing::kVerifierLibrary};
    FuzzWorld() { library.read(core, builtinDomain); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Template* tpl = new Template();
    if (size < 4) return 0;
    static FuzzWorld* world = new FuzzWorld;
    // An input leaves little garbage (a domain and a pool), and a collection
    // marks the whole library: collected after 4,096 inputs or 192 MB.
    static nimbra::fuzzing::GrowthCollection collection(size_t(192) << 20, 4096);
    collection.step(world->vm.gc());
    world->vm.console.text.clear();
    qbc::MethodBody body = tpl->body;
    const bool handler = data[0] & 0x10;
    const bool verbose = data[0] & 0x80;
    body.maxStack = data[0] & 0x0F;
    body.localCount = 4 + (data[1] & 0x07);
    body.initScopeDepth = data[2] >> 4 & 0x03;
    body.maxScopeDepth = body.initScopeDepth + (data[2] & 0x07);
    size_t at = 4;
    if (handler && size >= at + 3) {
        body.exceptions[0].from = data[at];
        body.exceptions[0].to = data[at + 1];
        body.exceptions[0].target = data[at + 2];
        if (data[3] & 0x01) body.exceptions[0].varName = 0;
        if (data[3] & 0x02) body.exceptions[0].type = 0;
        at += 3;
    } else {
        body.exceptions.clear();
    }
    body.code.assign(data + at, data + size);
    qbc::ByteOutput out;
    out.bytes().reserve(tpl->prefix.size() + size + 32);
    out.raw(tpl->prefix);
    qbc::BlockWriter::writeBody(out, body);
    const std::vector<uint8_t>& bytes = out.bytes();

    world->core.settings.verboseFlags = verbose ? Verifier::kVerboseVerify : 0;
    try {
        Domain* domain = Domain::create(&world->core, world->builtinDomain);
        AotBlockInfo info;
        BlockNativeInfo binding(&info);
        PoolObject* pool = QbcReader::readBlock(
            &world->core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr, domain, &binding, 0);
        qvmplus::testing::RecordingWriter rec(true);
        (void)qvmplus::testing::verifyAll(pool, world->vm.gc(), &rec);
    } catch (const VerifyError&) {
    }
    return 0;
}
