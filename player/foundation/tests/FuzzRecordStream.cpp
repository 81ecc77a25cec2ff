// Any bytes through the record stream's readers, in an order the bytes
// choose: every read stays inside the data, the position never passes its
// end and a string read returns a text of at most the bytes left.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/RecordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    player::RecordStream in;
    in.initReader(data, int32_t(size));
    for (int step = 0; step < 64 && in.remaining() > 0; ++step) {
        const int32_t before = in.position();
        switch (in.readU8() % 7) {
        case 0:
            (void)in.readU16();
            break;
        case 1:
            (void)in.readU32();
            break;
        case 2:
            (void)in.readDouble();
            break;
        case 3:
        case 4: {
            char* text = in.readString(in.position() & 1 ? 2 : 12);
            if (std::strlen(text) > size) __builtin_trap();
            HXgc::systemFree(text);
            break;
        }
        default: {
            int32_t length = 0;
            if (in.readRecordHeader(&length) >= 0 && length >= 0 && length <= in.remaining())
                in.moveTo(in.position() + length);
        }
        }
        if (in.position() < before) __builtin_trap(); // positions only move forward
        if (in.position() > in.length()) __builtin_trap();
    }
    player::RecordStream out;
    out.initWriter();
    out.beginRecord(uint16_t(size & 0x3FF), size & 1);
    out.writeBytes(data, size);
    out.endRecord();
    return 0;
}
