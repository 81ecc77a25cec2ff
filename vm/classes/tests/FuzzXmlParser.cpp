// Any bytes through the XML tokenizer, read as UTF-8 and as UTF-16 units,
// with each combination of the white-space options and with the NUL rule of
// older content. Checks: no crash, no hang; every token moves the position
// forward and stays within the text; a failure is one of the known codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/XMLParser.h"
#include "vm/core/CompatibilityFlags.h"

using namespace qvmplus;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void tokenize(QvmCore* core, String* text, bool ignoreWhitespace, bool trim,
              const CompatibilityFlags* flags) {
    XMLParser parser(core, text, flags);
    parser.setIgnoreWhitespace(ignoreWhitespace);
    parser.setTrimText(trim);
    XMLTag tag(core->gc());
    for (;;) {
        const int32_t before = parser.position();
        const int32_t result = parser.getNext(tag);
        if (result != XMLParser::kOk) {
            check(result == XMLParser::kEnd || XMLParser::errorIdFor(result) != 0);
            return;
        }
        check(parser.position() > before && parser.position() <= parser.text()->length());
        check(tag.value != nullptr && tag.attrs.length() % 2 == 0);
        if (tag.type == XMLTag::kElementType) check(tag.value->isInterned());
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
    for (String* text : {asUtf8, asUtf16}) {
        tokenize(core, text, false, false, current);
        tokenize(core, text, true, false, current);
        tokenize(core, text, true, true, current);
        tokenize(core, text, false, false, old);
    }
    return 0;
}
