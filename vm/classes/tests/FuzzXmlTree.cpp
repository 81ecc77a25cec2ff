// Any bytes through the XML tree construction and the printer, read as UTF-8
// and as UTF-16 units, with and without a default namespace, under several
// settings and both end-tag rules. Checks: no crash, no hang; a refusal is a
// TypeError of the XML errors; what was built prints, and the printed text
// is read again without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/E4XBuilder.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"

using namespace qvmplus;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool knownError(int32_t id) {
    return (id >= kXmlPrefixNotBoundError && id <= kXmlUnterminatedProcessingInstructionError) ||
           id == kXmlDuplicateAttributeError;
}

// The node built from text (null when it was refused).
E4XNode* buildOrRefuse(QvmCore* core, const XMLSettings& settings, String* text, bool withDefault,
                       const CompatibilityFlags* flags) {
    TryFrame frame(core);
    try {
        E4XBuilder builder(core, nullptr, settings);
        builder.setCompatibilityFlags(flags);
        return withDefault ? builder.xmlNodeFromText(text, core->publicNamespace())
                           : builder.build(text, nullptr);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        check(knownError(core->currentException->errorId()));
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // One VM for the whole run (making one costs far more than an input);
    // what an input leaves is collected once the heap has grown.
    static qvmplus::testing::TestVm* vm = new qvmplus::testing::TestVm;
    static nimbra::fuzzing::GrowthCollection collection;
    collection.step(vm->gc());
    QvmCore* core = &vm->core();
    const CompatibilityFlags* current = core->makeCompatibilityFlags(13);
    const CompatibilityFlags* old = core->makeCompatibilityFlags(1);
    String* asUtf8 = core->stringFromUTF8(reinterpret_cast<const char*>(data), int32_t(size));
    String* asUtf16 = core->stringFromUTF16(reinterpret_cast<const char16_t*>(data), int32_t(size / 2));
    XMLSettings kept;
    kept.settingFlags = 0;
    XMLSettings defaults;
    for (String* text : {asUtf8, asUtf16}) {
        for (const XMLSettings* settings : {&defaults, &kept}) {
            for (bool withDefault : {true, false}) {
                for (const CompatibilityFlags* flags : {current, old}) {
                    E4XNode* node = buildOrRefuse(core, *settings, text, withDefault, flags);
                    if (!node) continue;
                    E4XPrinter printer(core, nullptr, *settings);
                    String* printed = printer.toXMLString(node);
                    check(printed != nullptr);
                    buildOrRefuse(core, *settings, printed, true, flags);
                }
            }
        }
    }
    return 0;
}
