// Any code bytes as the body of a method in a block with fixture classes,
// read and then verified with every other body of the block: no crash, no
// hang, only VerifyErrors. The first bytes choose the body's header (stack,
// registers, scope depth), the receiver's parameter type, an exception
// handler and whether the trace is on; the rest is the code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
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
// roots of the leak checker).
struct FuzzWorld {
    qvmplus::testing::TestVm vm;
    qvmplus::testing::ReaderCore& core = vm.core();
    Domain* builtinDomain = Domain::create(&core);
    qvmplus::testing::LibraryBlock library{qvmplus::testing::kVerifierLibrary};
    FuzzWorld() { library.read(core, builtinDomain); }
};

// The template block read once and kept for many inputs, each input's body
// record written over the fuzzed body's in place. The core keeps every pool
// it reads for its whole life, so a block read for every input grew the heap
// by a pool an input and spent most of the input reading the same template
// again.
//
// Between inputs the pool is put back as the reader left it: what
// verification writes into it is the scopes the scope writer gives classes,
// functions and activations, the scripts' outer scopes and each body's
// handler table; with those cleared, the next verification runs as in a pool
// just read. What stays is what the first verification resolved lazily
// (signatures, the bindings of the types), which is the same whatever the
// body. A block is read again every kInputsPerRead inputs, so that the
// catch types each verification of a named handler adopts into the pool stay
// few; the first input of a process always has a pool just read, so an input
// fails alone as it failed in the run.
class KeptBlock {
public:
    static constexpr unsigned kInputsPerRead = 1024;

    KeptBlock(FuzzWorld* world, const Template* tpl) : world_(world), tpl_(tpl) {
        // Room for the largest record an input makes (its code, three
        // handler bytes and the header are at most the input's size).
        storage_.resize(tpl->prefix.size() + kMaxInput + 64);
    }

    // The pool with record as its fuzzed body, ready to verify.
    PoolObject* take(const qbc::ByteOutput& record, bool handlers) {
        if (!pool_ || ++inputs_ >= kInputsPerRead)
            read(record);
        else
            place(record);
        for (MethodInfo* m : pool_->methods) {
            if (!m) continue;
            m->setExceptions(nullptr);
            m->declaringScope = nullptr;
            m->activationScope = nullptr;
            if (Traits* a = m->activationTraits()) a->declaringScope = nullptr;
        }
        for (Traits* c : pool_->classes) {
            if (!c) continue;
            c->declaringScope = nullptr;
            if (c->itraits) c->itraits->declaringScope = nullptr;
        }
        for (Traits* script : pool_->scripts)
            if (script) script->declaringScope = nullptr;
        // What the reader marks when it reads the record.
        if (handlers)
            fuzzed_->mark(MethodInfo::kHasExceptions);
        else
            fuzzed_->clear(MethodInfo::kHasExceptions);
        return pool_;
    }

    static constexpr size_t kMaxInput = 65536;

private:
    // A new pool, in a domain of its own, over the template and record.
    void read(const qbc::ByteOutput& record) {
        inputs_ = 0;
        pool_ = nullptr;
        fuzzed_ = nullptr;
        place(record);
        binding_ = std::make_unique<BlockNativeInfo>(&info_);
        Domain* domain = Domain::create(&world_->core, world_->builtinDomain);
        pool_ = QbcReader::readBlock(&world_->core, ScriptBuffer::inPlace(storage_.data(), storage_.size()),
                                     nullptr, domain, binding_.get(), 0);
        fuzzed_ = pool_->scripts[pool_->scripts.size() - 1]->init;
        root_.emplace(world_->vm.gc(), &pool_, uint32_t(sizeof pool_));
    }
    // The record over the last one; the bytes after it are poisoned, so that
    // reading past the block's end is an error as it is for a block that
    // ends with the record.
    void place(const qbc::ByteOutput& record) {
        const size_t at = tpl_->prefix.size();
        ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size());
        std::copy(tpl_->prefix.begin(), tpl_->prefix.end(), storage_.begin());
        std::copy(record.bytes().begin(), record.bytes().end(), storage_.begin() + long(at));
        const size_t end = at + record.size();
        std::fill(storage_.begin() + long(end), storage_.end(), uint8_t(0));
        ASAN_POISON_MEMORY_REGION(storage_.data() + end, storage_.size() - end);
    }

    FuzzWorld* world_;
    const Template* tpl_;
    std::vector<uint8_t> storage_;
    AotBlockInfo info_;
    std::unique_ptr<BlockNativeInfo> binding_;
    PoolObject* pool_ = nullptr;
    MethodInfo* fuzzed_ = nullptr;
    std::optional<HXgc::GCRoot> root_;
    unsigned inputs_ = 0;
};

constexpr unsigned kCrossCheckEvery = 256;

// What a verification of every body gave: the bodies verified, the
// failures, and the writer's events.
struct Outcome {
    int verified = 0;
    std::vector<std::string> problems;
    std::vector<std::string> events;
    bool operator==(const Outcome& o) const {
        return verified == o.verified && problems == o.problems && events == o.events;
    }
    std::string text() const {
        std::string out = std::to_string(verified) + " verified\n";
        for (const std::string& p : problems) out += "  " + p + "\n";
        for (const std::string& e : events) out += "    " + e + "\n";
        return out;
    }
};

Outcome verify(FuzzWorld* world, PoolObject* pool) {
    Outcome out;
    qvmplus::testing::RecordingWriter rec(true);
    try {
        qvmplus::testing::VerifyAllResult r = qvmplus::testing::verifyAll(pool, world->vm.gc(), &rec);
        out.verified = r.verified;
        out.problems = std::move(r.problems);
    } catch (const VerifyError& e) {
        out.problems.push_back(std::string("raised: ") + e.what());
    }
    out.events = std::move(rec.events);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Template* tpl = new Template();
    if (size < 4 || size > KeptBlock::kMaxInput) return 0;
    static FuzzWorld* world = new FuzzWorld;
    static KeptBlock* kept = new KeptBlock(world, tpl);
    // An input leaves little garbage (handler tables, scopes, the catch
    // types), and a collection marks the whole library: collected after
    // 4,096 inputs or 192 MB.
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
    qbc::ByteOutput record;
    qbc::BlockWriter::writeBody(record, body);

    world->core.settings.verboseFlags = verbose ? Verifier::kVerboseVerify : 0;
    const Outcome outcome = verify(world, kept->take(record, !body.exceptions.empty()));
    // Every kCrossCheckEvery-th input is verified in a pool read for it as
    // well: a verification that left something in the kept pool which the
    // clearing above misses, or a result that depends on what was resolved
    // before, shows as two outcomes.
    static unsigned inputs = 0;
    if (++inputs % kCrossCheckEvery == 0) {
        qbc::ByteOutput out;
        out.bytes().reserve(tpl->prefix.size() + record.size());
        out.raw(tpl->prefix);
        out.raw(record.bytes());
        const std::vector<uint8_t>& bytes = out.bytes();
        AotBlockInfo info;
        BlockNativeInfo binding(&info);
        PoolObject* pool = nullptr;
        try {
            pool =
                QbcReader::readBlock(&world->core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr,
                                     Domain::create(&world->core, world->builtinDomain), &binding, 0);
        } catch (const VerifyError& e) {
            fprintf(stderr, "the block of the input does not read: %s\n", e.what());
            std::abort();
        }
        const Outcome fresh = verify(world, pool);
        if (!(fresh == outcome)) {
            fprintf(stderr, "verified in the kept pool:\n%s\nin a pool read for the input:\n%s\n",
                    outcome.text().c_str(), fresh.text().c_str());
            std::abort();
        }
    }
    return 0;
}
