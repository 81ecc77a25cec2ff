// Any bytes through the byte array's decompressors and UTF reads. The first
// byte picks the algorithm and the byte order. Checks: no crash, no hang; a
// failed decompression raises one of its errors and leaves the contents,
// length and position as they were; the UTF reads consume what they say or
// raise and keep the position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/ByteArray.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

using namespace qvmplus;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The id of the error work raised, 0 when it raised none.
template <class Work>
int32_t errorOf(QvmCore* core, Work&& work) {
    TryFrame frame(core);
    try {
        work();
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return core->currentException->errorId();
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small inputs: what they decompress to stays within the fuzzer's memory.
    if (size < 1 || size > 1 << 12) return 0;
    // One VM for the whole run (making one costs far more than an input);
    // what an input leaves is collected once the heap has grown.
    static qvmplus::testing::TestVm* vm = new qvmplus::testing::TestVm;
    static nimbra::fuzzing::GrowthCollection collection;
    collection.step(vm->gc());
    QvmCore* core = &vm->core();
    Toplevel* toplevel = Toplevel::create(core);
    const auto algorithm = ByteArray::Algorithm(data[0] % 3);
    const std::vector<uint8_t> input(data + 1, data + size);

    {
        ByteArray b(toplevel);
        if (!input.empty()) b.write(input.data(), uint32_t(input.size()));
        b.setPosition(uint32_t(input.size() / 2));
        const int32_t id = errorOf(core, [&] { b.uncompress(algorithm); });
        if (id != 0) {
            check(id == 2058 || id == 1000);
            check(b.getLength() == input.size() && b.getPosition() == input.size() / 2);
            check(input.empty() || std::memcmp(b.bytes(), input.data(), input.size()) == 0);
        } else {
            // Whatever came out survives a compression round trip (LZMA's
            // encoder is too slow to run on every input).
            const auto again =
                algorithm == ByteArray::kLzma && (data[0] & 32) == 0 ? ByteArray::kDeflate : algorithm;
            std::vector<uint8_t> plain(b.bytes(), b.bytes() + b.getLength());
            b.compress(again);
            b.uncompress(again);
            check(b.getLength() == plain.size());
            check(plain.empty() || std::memcmp(b.bytes(), plain.data(), plain.size()) == 0);
        }
    }

    ByteArray b(toplevel);
    b.endian = data[0] & 8 ? DataIOBase::kLittleEndian : DataIOBase::kBigEndian;
    if (!input.empty()) b.write(input.data(), uint32_t(input.size()));
    b.setPosition(0);
    for (bool utf = data[0] & 16; b.available() > 0; utf = !utf) {
        const uint32_t before = b.getPosition();
        const uint32_t want = b.available() > 0 ? b.bytes()[before] % 9 : 0;
        const int32_t id = errorOf(core, [&] {
            if (utf)
                b.readUTF();
            else
                b.readUTFBytes(want);
        });
        if (id != 0) {
            check(id == 2030 && b.getPosition() == before);
            break;
        }
        check(b.getPosition() > before || (!utf && want == 0));
        if (!utf && want == 0) b.setPosition(before + 1);
    }
    return 0;
}
