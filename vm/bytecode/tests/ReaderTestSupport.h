// A core with a small class library read into a builtin domain, so that
// blocks read in a child domain can extend and implement its types. The
// core runs on a collector of its own, entered by this thread while the
// library lives; the console is recorded.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "tools/qasm/Assembler.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Namespace.h"
#include "vm/core/NonGCOutputStream.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/VerifyError.h"

namespace qvmplus::testing {

// The embedder's four operations, for a core without toplevels.
class ReaderCore : public QvmCore {
public:
    explicit ReaderCore(HXgc::GC* gc, int32_t series = 0) : QvmCore(gc, series) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 10; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}

    // Interned names and canonical namespaces, for tests. A namespace is
    // given by its version number, as a block states it: it carries the
    // version that number stands for in the core's series.
    String* str(const std::string& text) { return internFromUTF8(text.data(), int32_t(text.size())); }
    Namespace* ns(const std::string& uri, uint32_t kind = Namespace::kPublic, int32_t version = 10) {
        return internNamespace(str(uri), kind, apiVersionFor(version, apiSeries()));
    }
    Namespace* publicNs(int32_t version = 10) { return ns("", Namespace::kPublic, version); }
    Traits* builtin(BuiltinTraitsSlot slot) const { return builtinTraits(slot); }
};

// Everything written to the console.
class ConsoleText : public NonGCOutputStream {
public:
    void write(const char* t) override { text += t; }
    void writeN(const char* b, size_t n) override { text.append(b, n); }
    std::string text;
};

// A collector and core, on the page heap (made here when there is none).
class TestVm {
public:
    explicit TestVm(HXgc::GCConfig config = HXgc::GCConfig(), int32_t series = 0)
        : ownsHeap_(!HXgc::GCHeap::instance()) {
        if (ownsHeap_) {
            HXgc::GCHeapConfig heapConfig;
            heapConfig.initialPages = 1024;
            HXgc::GCHeap::init(heapConfig);
        }
        frame_.emplace();
        gc_ = new HXgc::GC(HXgc::GCHeap::instance(), config);
        scope_.emplace(gc_);
        core_ = new ReaderCore(gc_, series);
        core_->setConsoleStream(&console);
    }
    ~TestVm() {
        delete core_;
        scope_.reset();
        delete gc_;
        frame_.reset();
        if (ownsHeap_) HXgc::GCHeap::destroy();
    }
    TestVm(const TestVm&) = delete;
    TestVm& operator=(const TestVm&) = delete;

    HXgc::GC* gc() const { return gc_; }
    ReaderCore& core() const { return *core_; }

    ConsoleText console;

private:
    bool ownsHeap_;
    std::optional<HXgc::HeapEnterFrame> frame_;
    HXgc::GC* gc_;
    std::optional<HXgc::GCAutoEnter> scope_;
    ReaderCore* core_;
};

inline const char* kLibrarySource = R"(
.class @object "Object"
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
.end
.class @int "int"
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
.class @vector "Vector"
  extends "Object"
.end
.class @vobject "Vector$object"
  extends "Object"
.end
.class @vint "Vector$int"
  extends "Object"
.end
.class @boolean "Boolean"
  extends "Object"
  flags final
.end
.class @uint "uint"
  extends "Object"
  flags final
.end
.method @ifaceInit
.end
.class @iface "IThing"
  flags interface
  iinit @ifaceInit
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @main
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "Number" id 5 @number
  class "Vector" id 6 @vector
  class "Vector$object" id 7 @vobject
  class "Vector$int" id 8 @vint
  class "IThing" id 9 @iface
  class "String" id 10 @string
  class "Boolean" id 11 @boolean
  class "uint" id 12 @uint
.end
)";

// The library's bytes, assembled once per process.
inline const std::vector<uint8_t>& libraryBlock() {
    static const std::vector<uint8_t> bytes = qasm::Assembler::assemble(kLibrarySource, "library");
    return bytes;
}

// A native method table naming the given method indices (entries without
// code), and a binding record that indexes it, as a class library's would.
struct NativeBinding {
    std::vector<AotNativeMethod> table;
    BlockNativeInfo binding;

    static std::vector<AotNativeMethod> tableOf(const std::vector<uint32_t>& natives) {
        std::vector<AotNativeMethod> t;
        for (uint32_t i : natives) t.push_back(AotNativeMethod(nullptr, 0, nullptr, int32_t(i)));
        t.push_back(AotNativeMethod{});
        return t;
    }
    static uint32_t countOf(const std::vector<uint32_t>& natives) {
        uint32_t n = 0;
        for (uint32_t i : natives) n = std::max(n, i + 1);
        return n;
    }
    NativeBinding(const AotBlockInfo* info, const std::vector<uint32_t>& natives)
        : table(tableOf(natives)), binding(nullptr, nullptr, info, countOf(natives), 0) {
        binding.indexNativeMethods(table.data());
    }
    NativeBinding(const NativeBinding&) = delete;
    NativeBinding& operator=(const NativeBinding&) = delete;
};

// A class library assembled from text, with its compiled-block descriptor,
// read in place as a builtin block (at the VM's own API version).
struct LibraryBlock {
    std::vector<uint8_t> bytes;
    AotBlockInfo info;
    BlockNativeInfo binding{&info};

    explicit LibraryBlock(std::vector<uint8_t> assembled) : bytes(std::move(assembled)) {}
    explicit LibraryBlock(const char* source) : LibraryBlock(qasm::Assembler::assemble(source, "library")) {}
    LibraryBlock(const LibraryBlock&) = delete;
    LibraryBlock& operator=(const LibraryBlock&) = delete;

    PoolObject* read(QvmCore& core, Domain* domain) {
        return QbcReader::readBlock(&core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr, domain,
                                    &binding, QvmCore::kApiVmInternal);
    }
};

struct LoadedLibrary {
    TestVm vm;
    ReaderCore& core = vm.core();
    Domain* builtinDomain = Domain::create(&core);
    LibraryBlock library{libraryBlock()};

    explicit LoadedLibrary(HXgc::GCConfig config = HXgc::GCConfig(), int32_t series = 0)
        : vm(config, series) {
        core.settings.keepMethodNames = 0;
        core.settings.osrEnabled = 0;
        library.read(core, builtinDomain);
    }
    String* str(const std::string& text) { return core.str(text); }
    std::string& console() { return vm.console.text; }
};

// Overwrites the dead stack below the caller, so that no stale copy of a
// pointer pins its object, then collects (the live stack still counts).
// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) inline void scrubStack() {
    volatile char area[16384];
    for (size_t i = 0; i < sizeof area; i++) area[i] = 0;
}
inline void collectScrubbed(HXgc::GC* gc) {
    scrubStack();
    gc->collect(true, true);
}
// Collects from the roots alone (the core, which keeps the builtin types and
// through them the library's pool, and the test's GCRoots, a TestBlock's
// among them): nothing on the stack pins an object.
inline void collectFromRoots(HXgc::GC* gc) {
    gc->collect(false, true);
}

// The interned name of a text, in the core of the collector this thread
// entered.
inline String* nameOf(const std::string& t) {
    return static_cast<ReaderCore*>(QvmCore::currentCore())->str(t);
}

// The text of a String (empty for none).
inline std::string text(const String* s) {
    return PoolObject::textOf(s);
}

// The id of the VerifyError that work raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const VerifyError& e) {
        return e.id();
    }
    return 0;
}

// The class type of a pool whose instances have that name; null when none.
inline Traits* classNamed(const PoolObject* pool, const std::string& name) {
    for (Traits* c : pool->classes)
        if (text(c->itraits->name) == name) return c;
    return nullptr;
}

// A main method that pushes the global object, and a script with it as its
// initializer whose traits define the named classes (`class "N" id i @N`,
// ids from 1), then the extra trait lines.
inline std::string scriptDefining(const std::vector<std::string>& classes,
                                  const std::string& extraTraits = "") {
    std::string s =
        ".method @main\n  .body\n    getlocal0\n    pushscope\n    returnvoid\n.end\n.script\n  init @main\n";
    int id = 1;
    for (const std::string& c : classes)
        s += "  class \"" + c + "\" id " + std::to_string(id++) + " @" + c + "\n";
    return s + extraTraits + ".end\n";
}

// A block of assembled text read (at the API version given, 10 by default,
// from a copy of its bytes) in a new child domain of the library's builtin
// domain or of parent, with a compiled-block descriptor of its own (so that
// it has global slots in each core); the descriptor names the static
// multinames given.
struct TestBlock {
    std::vector<uint8_t> bytes;
    // The block is in use for the test block's life (the core holds pools
    // weakly): its domain and pool, next to each other, are a root.
    Domain* domain;
    PoolObject* pool = nullptr;
    HXgc::GCRoot held;
    std::vector<uint32_t> staticNames_;
    AotBlockInfo info;
    BlockNativeInfo binding{&info};

    TestBlock(LoadedLibrary& lib, const std::string& source, std::vector<uint32_t> staticNames = {},
              Domain* parent = nullptr, int32_t apiVersion = 10)
        : domain(Domain::create(&lib.core, parent ? parent : lib.builtinDomain)),
          held(lib.vm.gc(), &domain,
               uint32_t(reinterpret_cast<char*>(&pool + 1) - reinterpret_cast<char*>(&domain))) {
        staticNames_ = std::move(staticNames);
        info.staticMultinameIndices = staticNames_;
        bytes = qasm::Assembler::assemble(source);
        pool = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                    domain, &binding, apiVersion);
    }
    TestBlock(LoadedLibrary& lib, const std::string& source, Domain* parent)
        : TestBlock(lib, source, {}, parent) {}
    TestBlock(LoadedLibrary& lib, const std::string& source, int32_t apiVersion)
        : TestBlock(lib, source, {}, nullptr, apiVersion) {}
    TestBlock(const TestBlock&) = delete;
    TestBlock& operator=(const TestBlock&) = delete;

    // The instance type of the class of that name; null when none.
    Traits* type(const std::string& name) const {
        Traits* c = classNamed(pool, name);
        if (!c) return nullptr;
        return c->itraits;
    }
    MethodInfo* method(uint32_t i) const { return pool->methods[i]; }
    Namespace* pub() const { return static_cast<ReaderCore*>(pool->core())->publicNs(10); }
};

// The 24-byte reference that names a compiled-in block by its digest.
inline std::vector<uint8_t> referenceTo(const AotBlockInfo& info) {
    const AotBlockReference::Bytes r = AotBlockReference::of(info.digest);
    return std::vector<uint8_t>(r.begin(), r.end());
}

// Blocks read with a compiled-block descriptor and binding record each, kept
// here for as long as the cores that read them.
class CompiledBlocks {
public:
    // Reads a compiled block (bytes, and a block model whose methods have
    // flags) at the VM's own API version, with a binding record that has a native
    // record for each of its native methods, as a compiled-in library's would.
    template <class Compiled>
    PoolObject* read(QvmCore& core, Domain* domain, const Compiled& c) {
        infos_.push_back(std::make_unique<AotBlockInfo>());
        std::vector<uint32_t> natives;
        for (uint32_t i = 0; i < c.block->methods.size(); i++)
            if (c.block->methods[i].flags & MethodInfo::kNative) natives.push_back(i);
        bindings_.push_back(std::make_unique<NativeBinding>(infos_.back().get(), natives));
        return QbcReader::readBlock(&core, ScriptBuffer::copyOf(c.bytes.data(), c.bytes.size()), nullptr,
                                    domain, &bindings_.back()->binding, QvmCore::kApiVmInternal);
    }

private:
    std::vector<std::unique_ptr<AotBlockInfo>> infos_;
    std::vector<std::unique_ptr<NativeBinding>> bindings_;
};

} // namespace qvmplus::testing
