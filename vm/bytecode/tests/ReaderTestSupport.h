// A core with a small class library read into a builtin domain, so that
// blocks read in a child domain can extend and implement its types. The
// core runs on a collector of its own, entered by this thread while the
// library lives; the console is recorded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "tools/qasm/Assembler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/core/Namespace.h"
#include "vm/core/NonGCOutputStream.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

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
.end
)";

// The library's bytes, assembled once per process.
inline const std::vector<uint8_t>& libraryBlock() {
    static const std::vector<uint8_t> bytes = qasm::Assembler::assemble(kLibrarySource, "library");
    return bytes;
}

struct LoadedLibrary {
    TestVm vm;
    ReaderCore& core = vm.core();
    Domain* builtinDomain = Domain::create(&core);
    const std::vector<uint8_t>& libraryBytes = libraryBlock();
    AotBlockInfo libraryInfo;
    BlockNativeInfo libraryBinding{&libraryInfo};

    explicit LoadedLibrary(HXgc::GCConfig config = HXgc::GCConfig(), int32_t series = 0) : vm(config, series) {
        core.settings.keepMethodNames = 0;
        core.settings.osrEnabled = 0;
        QbcReader::readBlock(&core, ScriptBuffer::inPlace(libraryBytes.data(), libraryBytes.size()), nullptr,
                             builtinDomain, &libraryBinding, 34);
    }
    String* str(const std::string& text) { return core.str(text); }
    std::string& console() { return vm.console.text; }
};

// Overwrites the dead stack below the caller, so that no stale copy of a
// pointer pins its object, then collects (the live stack still counts).
__attribute__((noinline)) inline void scrubStack() {
    volatile char area[16384];
    for (size_t i = 0; i < sizeof area; i++) area[i] = 0;
}
inline void collectScrubbed(HXgc::GC* gc) {
    scrubStack();
    gc->collect(true, true);
}
// Collects from the roots alone (the core, which keeps its pools and through
// them their domains and types, and the test's GCRoots): nothing on the
// stack pins an object.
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

}  // namespace qvmplus::testing
