// Drives every reader entry over arbitrary bytes: each input byte in turn
// picks an operation, so the reader runs through headers, integers, bit
// fields, records, strings, sound info and offset tables at every position,
// including negative ones and ones past the end. The sanitizers catch any
// read outside the buffer; the checks below catch broken invariants.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/geometry/TagReader.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The buffer is a copy of exactly the input's bytes, so any read past
    // its end is a heap overflow that ASan reports.
    std::vector<uint8_t> copy(data, data + size);
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(bytes, copy.data(), size);
    player::TagReader r;
    int32_t length = int32_t(size);
    switch (data[0] & 3) {
    case 0:
        r.attach(bytes, 0, length);
        break;
    case 1:
        r.attach(bytes, 0, -1, length);
        break;
    case 2:
        r.attach(bytes, int32_t(data[1]) - 128, length);
        break;
    default: {
        player::TagReader owner;
        owner.attach(bytes, 0, length);
        r.attachShared(owner, 0, int32_t(data[1]));
    }
    }
    for (size_t step = 0; step < size * 2; ++step) {
        uint8_t op = data[step % size];
        bool hadOverflow = r.overflow();
        switch (op % 24) {
        case 0: {
            int32_t len = 0;
            int code = r.readTagHeader(int32_t(size) + (op >> 5) - 4, &len);
            check(code >= -2 && code < 1024);
            if (code >= 0) check(len >= 0);
            break;
        }
        case 1:
            r.readU8();
            break;
        case 2:
            r.readU16();
            break;
        case 3:
            r.readU32();
            break;
        case 4:
            r.readEncodedU32();
            break;
        case 5: {
            int n = op >> 3;
            uint32_t v = r.readBits(n);
            check(n == 0 ? v == 0 : (v >> n) == 0);
            break;
        }
        case 6:
            r.readSBits(op >> 3);
            break;
        case 7:
            r.syncBits();
            break;
        case 8: {
            player::SRECT rect;
            r.readRect(rect);
            break;
        }
        case 9: {
            player::MATRIX m;
            (op & 32) ? r.readMatrixChecked(m) : r.readMatrix(m);
            break;
        }
        case 10: {
            player::ColorTransform ct;
            (op & 32) ? r.readColorTransformChecked(ct, op & 64) : r.readColorTransform(ct, op & 64);
            break;
        }
        case 11:
            r.readRGBA(op & 32);
            break;
        case 12: {
            player::Color16 c;
            r.readColor16(c, op & 32);
            break;
        }
        case 13: {
            player::SoundPlayInfo info;
            r.readSoundInfo((op & 32) ? nullptr : &info);
            check(info.envelopeCount <= player::SoundPlayInfo::kMaxEnvelopePoints);
            break;
        }
        case 14:
            r.checkOffsetTable(op >> 3, op & 8);
            break;
        case 15: {
            const char* s = r.readStringInPlace();
            if (s)
                check(s >= reinterpret_cast<const char*>(bytes) &&
                      s < reinterpret_cast<const char*>(bytes) + size);
            break;
        }
        case 16:
            r.readStringInPlaceChecked();
            break;
        case 17:
            r.readStringCopy();
            break;
        case 18:
            (op & 32) ? r.skipStringChecked() : r.skipString();
            break;
        case 19: {
            uint8_t out[64];
            int32_t n = r.readBytes(out, op >> 2);
            check(n >= 0 && n <= 63);
            break;
        }
        case 20:
            r.setPosition(int32_t(op) - 128 + r.position());
            break;
        case 21:
            r.resetBits();
            break;
        case 22:
            r.skipBytes(op >> 2);
            break;
        default:
            r.setTagEnd(int32_t(op) * 4);
            break;
        }
        check(!hadOverflow || r.overflow()); // never cleared
    }
    std::free(bytes);
    return 0;
}
