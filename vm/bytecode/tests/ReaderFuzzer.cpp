// Any bytes through the block reader, read one of three ways by the input's
// length (with a binding record without natives, with one that has natives
// for every method, and without one; the first with the verbose listing
// on), then every lazily decoded part of a pool that read: no crash, no
// hang, only VerifyErrors.
#include <cstddef>
#include <cstdint>

#include "gc/GCHeap.h"
#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

using namespace qvmplus;

static void exercise(PoolObject& pool) {
    for (uint32_t i = 0; i < pool.stringCount(); i++) (void)pool.stringAt(i);
    const auto& mns = pool.precomputedMultinames();
    for (uint32_t i = 1; i < mns.count(); i++) {
        (void)PoolObject::displayName(mns[i]);
        Multiname out;
        pool.multinameAt(i, out, nullptr);
        (void)pool.resolveTypeByIndex(i, nullptr, true);
    }
    for (uint32_t i = 0; i < pool.methods.size(); i++) (void)pool.methodNameAt(i);
    for (uint32_t i = 0; i < 16; i++)
        for (uint8_t kind : {0x01, 0x03, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x7F})
            (void)pool.legalDefaultValue(nullptr, i, kind, nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One library and core for the whole run (the heap's pages are roots of
    // the leak checker, so what only the collector reaches is not reported);
    // each input reads into domains of its own, collected once the heap has
    // grown.
    static qvmplus::testing::LoadedLibrary* lib = new qvmplus::testing::LoadedLibrary;
    // An input leaves little garbage (a domain and a pool), and a collection
    // marks the whole library: collected after 4,096 inputs or 192 MB.
    static nimbra::fuzzing::GrowthCollection collection(size_t(192) << 20, 4096);
    collection.step(lib->vm.gc());
    lib->core.settings.keepMethodNames = 1;
    lib->core.settings.osrEnabled = 1;
    // One of the three ways an input, chosen by its length: reading the
    // same bytes three times tripled the time of an input for the same
    // edges.
    {
        const int mode = int(size % 3);
        lib->core.settings.verboseFlags =
            mode == 0 ? VMSettings::kVerboseParse | VMSettings::kVerboseExecPolicy : 0;
        lib->console().clear();
        Domain* domain = Domain::create(&lib->core, lib->builtinDomain);
        // The reader only reads a binding record: both are made once.
        static AotBlockInfo info;
        static qvmplus::testing::NativeBinding* const bindings[2] = {
            new qvmplus::testing::NativeBinding(&info, {}), new qvmplus::testing::NativeBinding(&info, [] {
                std::vector<uint32_t> natives;
                for (uint32_t i = 0; i < 64; i++) natives.push_back(i);
                return natives;
            }())};
        const BlockNativeInfo& binding = bindings[mode == 1]->binding;
        try {
            auto pool = QbcReader::readBlock(&lib->core, ScriptBuffer::copyOf(data, size), nullptr, domain,
                                             mode == 2 ? nullptr : &binding, 10);
            exercise(*pool);
        } catch (const VerifyError&) {
        }
    }
    return 0;
}
