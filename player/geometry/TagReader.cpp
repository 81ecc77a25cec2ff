#include "player/geometry/TagReader.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/geometry/GeometryMath.h"

namespace player {

TagReader::~TagReader() {
    if (buffer_) buffer_->release();
}

void TagReader::replaceBuffer(TagBuffer* b) {
    // The new buffer inherits the collector of the one it replaces.
    if (buffer_) {
        if (!b->collector()) b->setCollector(buffer_->collector());
        buffer_->release();
    }
    buffer_ = b;
}

void TagReader::place(int64_t p) {
    p = saturateToInt32(p);
    const int64_t received = size();
    const int64_t inside = p < 0 ? 0 : p > received ? received : p;
    // Reads are checked before they are made, so the cursor never fails
    // and a seek within its bytes always succeeds.
    in_.seek(size_t(inside));
    outside_ = p - inside;
}

void TagReader::rebind() {
    const int32_t p = position();
    in_ = bytes::ByteCursor(data(), size_t(size()));
    place(p);
}

void TagReader::attach(const uint8_t* data, int32_t start, int32_t end, int32_t size) {
    int32_t length = end < 0 ? TagBuffer::kUnbounded : end;
    int32_t readable = end < 0 ? (size < 0 ? 0 : size) : (size < 0 || size > end ? end : size);
    replaceBuffer(TagBuffer::create(data, length, readable));
    in_ = bytes::ByteCursor(buffer_->data(), size_t(buffer_->size()));
    place(start);
    tagEnd_ = end < 0 ? kUnboundedTagEnd : end;
}

void TagReader::attachOwned(uint8_t* data, int32_t length, int32_t size) {
    int32_t logical = length < 0 ? TagBuffer::kUnbounded : length;
    int32_t readable = length < 0 ? (size < 0 ? 0 : size) : (size < 0 || size > length ? length : size);
    replaceBuffer(TagBuffer::create(data, logical, readable));
    buffer_->makeOwned();
    rebind();
}

void TagReader::attachShared(const TagReader& other, int32_t start, int32_t end) {
    TagBuffer* b = other.buffer_;
    if (b == buffer_) {
        // Sharing one's own buffer keeps it.
    } else {
        if (b) b->retain();
        if (buffer_) buffer_->release();
        buffer_ = b;
    }
    in_ = bytes::ByteCursor(data(), size_t(size()));
    place(start);
    tagEnd_ = end < 0 ? kUnboundedTagEnd : end;
    if (buffer_ && !buffer_->isUnbounded() && buffer_->length() < tagEnd_) tagEnd_ = buffer_->length();
}

void TagReader::bindCollector(HXgc::GC* gc) {
    if (!buffer_) {
        buffer_ = TagBuffer::create(nullptr, 0, 0);
        rebind();
    }
    if (!buffer_->collector()) buffer_->setCollector(gc);
}

const uint8_t* TagReader::current() const {
    return outside_ == 0 && !in_.atEnd() ? in_.current() : nullptr;
}

void TagReader::advance(int32_t n) {
    place(int64_t(position()) + n);
}

// ---- Tag headers

int TagReader::readTagHeader(int32_t limit, int32_t* length) {
    if (outside_ != 0) {
        overflow_ = 1;
        return kMalformed;
    }
    tagStart_ = position();
    if (int64_t(limit) - tagStart_ < 2) return kNeedMoreData;
    uint16_t h = readU16();
    tagCode_ = h;
    int64_t len = h & 0x3F;
    if (len == 0x3F) {
        if (int64_t(limit) - position() <= 3) {
            place(tagStart_);
            return kNeedMoreData;
        }
        uint32_t longLength = readU32();
        if (longLength & 0x80000000u) return kMalformed;
        len = longLength;
    }
    int64_t end = int64_t(position()) + len;
    if (end > limit) {
        place(tagStart_);
        return kNeedMoreData;
    }
    tagEnd_ = int32_t(end);
    if (length) *length = int32_t(len);
    tagCode_ = uint16_t(h >> 6);
    return tagCode_;
}

// ---- Bytes and integers

int32_t TagReader::readBytes(void* dst, int32_t n) {
    if (n > bytesLeftInTag()) n = bytesLeftInTag();
    if (n <= 0) return 0;
    if (!canRead(n)) {
        overflow_ = 1;
        return 0;
    }
    in_.copy(dst, size_t(n));
    return n;
}

uint8_t TagReader::readU8() {
    if (canRead(1)) return in_.u8();
    overflow_ = 1;
    advance(1);
    return 0;
}

uint16_t TagReader::readU16() {
    if (canRead(2)) return in_.le16();
    overflow_ = 1;
    advance(2);
    return 0;
}

uint32_t TagReader::readU32() {
    if (canRead(4)) return in_.le32();
    overflow_ = 1;
    advance(4);
    return 0;
}

void TagReader::skipBytes(int32_t n) {
    if (n <= 0) return;
    advance(n);
    markIfPastBuffer();
}

uint32_t TagReader::readEncodedU32() {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        uint32_t b = readU8();
        value |= (b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
    }
    return value;
}

// ---- Bits

void TagReader::refill() {
    if (outside_ == 0 && in_.fits(4)) {
        bitBuffer_ = bytes::loadBe32(in_.current());
        bitCount_ = 32;
        in_.skip(4);
        return;
    }
    if (outside_ != 0 || in_.atEnd()) {
        // No byte is there: the bits are zeros. A position past the end
        // still moves on, so that syncBits never hands back bytes that were
        // not taken.
        overflow_ = 1;
        bitBuffer_ = 0;
        bitCount_ = 32;
        if (outside_ >= 0) advance(4);
        return;
    }
    // The bits run from the first byte's top bit; bytes past the end are zeros.
    uint8_t word[4] = {};
    for (int k = 0; k < 4; ++k) word[k] = in_.peek(size_t(k));
    bitBuffer_ = bytes::loadBe32(word);
    bitCount_ = 32;
    if (in_.fits(4))
        in_.skip(4);
    else
        advance(4);
}

uint32_t TagReader::readBitsRefilling(int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    if (bitCount_ >= n) {
        uint32_t r = n == 32 ? bitBuffer_ : bitBuffer_ >> (32 - n);
        bitBuffer_ = n == 32 ? 0 : bitBuffer_ << n;
        bitCount_ -= n;
        return r;
    }
    // The high bits from what is left, the low bits from the refill.
    int have = bitCount_;
    uint32_t high = have > 0 ? bitBuffer_ >> (32 - have) : 0;
    refill();
    int need = n - have;
    uint32_t low = bitBuffer_ >> (32 - need);
    bitBuffer_ = need == 32 ? 0 : bitBuffer_ << need;
    bitCount_ = 32 - need;
    return need == 32 ? low : (high << need) | low;
}

void TagReader::syncBits() {
    int32_t back = 0;
    while (bitCount_ >= 8) {
        ++back;
        bitCount_ -= 8;
    }
    if (back) place(int64_t(position()) - back);
}

// ---- Records

void TagReader::readRect(SRECT& rect) {
    resetBits();
    int n = int(readUBitsFast(5));
    rect.xmin = readSBits(n);
    rect.xmax = readSBits(n);
    rect.ymin = readSBits(n);
    rect.ymax = readSBits(n);
    syncBits();
    markIfPastBuffer();
}

void TagReader::readMatrix(MATRIX& matrix) {
    resetBits();
    int32_t a = kFixedOne, d = kFixedOne, b = 0, c = 0;
    if (readBit()) {
        int n = int(readUBitsFast(5));
        a = readSBits(n);
        d = readSBits(n);
    }
    if (readBit()) {
        int n = int(readBits(5));
        b = readSBits(n);
        c = readSBits(n);
    }
    int n = int(readUBitsFast(5));
    int32_t tx = readSBits(n);
    int32_t ty = readSBits(n);
    matrix = MATRIX::fixed(a, b, c, d, tx, ty);
    syncBits();
    markIfPastBuffer();
}

void TagReader::readMatrixChecked(MATRIX& matrix) {
    if (outside_ != 0 || in_.atEnd()) {
        overflow_ = 1;
        matrix.setIdentity(false);
        return;
    }
    readMatrix(matrix);
    if (pastTagEnd()) overflow_ = 1;
}

void TagReader::readColorTransform(ColorTransform& ct, bool withAlpha) {
    resetBits();
    ct = ColorTransform{};
    int32_t flags = int32_t(readUBitsFast(2));
    ct.flags = flags;
    int n = int(readUBitsFast(4));
    if (flags & 1) {
        ct.rMul = int16_t(readSBits(n));
        ct.gMul = int16_t(readSBits(n));
        ct.bMul = int16_t(readSBits(n));
        if (withAlpha) ct.aMul = int16_t(readSBits(n));
    }
    if (flags & 2) {
        ct.rAdd = int16_t(readSBits(n));
        ct.gAdd = int16_t(readSBits(n));
        ct.bAdd = int16_t(readSBits(n));
        if (withAlpha) ct.aAdd = int16_t(readSBits(n));
    }
    syncBits();
    markIfPastBuffer();
}

void TagReader::readColorTransformChecked(ColorTransform& ct, bool withAlpha) {
    if (outside_ != 0 || in_.atEnd()) {
        overflow_ = 1;
        ct = ColorTransform{};
        return;
    }
    readColorTransform(ct, withAlpha);
    if (pastTagEnd()) overflow_ = 1;
}

SRGB TagReader::readRGBA(bool withAlpha) {
    uint8_t r = readU8(), g = readU8(), b = readU8();
    uint8_t a = withAlpha ? readU8() : 255;
    return SRGB::fromChannels(r, g, b, a);
}

void TagReader::readColor16(Color16& color, bool withAlpha) {
    SRGB c = readRGBA(withAlpha);
    color.red = c.red();
    color.green = c.green();
    color.blue = c.blue();
    color.alpha = c.alpha();
}

void TagReader::readSoundInfo(SoundPlayInfo* info) {
    uint8_t f = readU8();
    if (!info) {
        int32_t skip = (f & 1 ? 4 : 0) + (f & 2 ? 4 : 0) + (f & 4 ? 2 : 0);
        skipBytes(skip);
        if (f & 8) {
            uint8_t count = readU8();
            skipBytes(8 * int32_t(count));
        }
        return;
    }
    *info = SoundPlayInfo{};
    info->syncFlags = uint8_t(f >> 4);
    if (f & 1) info->inPoint = readU32();
    if (f & 2) info->outPoint = readU32();
    if (f & 4) info->loopCount = readU16();
    if (f & 8) {
        int count = readU8();
        for (int i = 0; i < count; ++i) {
            SoundEnvelopePoint p;
            p.position = readU32();
            p.leftLevel = readU16();
            p.rightLevel = readU16();
            if (i < SoundPlayInfo::kMaxEnvelopePoints) info->envelope[i] = p;
        }
        info->envelopeCount =
            uint8_t(count < SoundPlayInfo::kMaxEnvelopePoints ? count : SoundPlayInfo::kMaxEnvelopePoints);
    }
}

bool TagReader::checkOffsetTable(int32_t count, int32_t flags) {
    bool wide = (flags & 0x08) != 0;
    int64_t entry = wide ? 4 : 2;
    int64_t start = position();
    int64_t tableBytes = int64_t(count) * entry;
    if (count < 0 || outside_ != 0 || start + tableBytes > tagEnd_ || !in_.fits(size_t(tableBytes))) {
        overflow_ = 1;
        return false;
    }
    // The table read through a copy of the cursor: the position stays.
    bytes::ByteCursor table = in_;
    const int64_t received = size();
    for (int32_t i = 0; i < count; ++i) {
        const int64_t offset = wide ? int64_t(table.le32()) : int64_t(int16_t(table.le16()));
        int64_t target = start + offset;
        if (target < start || target >= tagEnd_ || target >= received) {
            overflow_ = 1;
            return false;
        }
    }
    return true;
}

// ---- Strings

const char* TagReader::findString(bool checked) {
    if (outside_ != 0 || in_.atEnd()) {
        if (checked) overflow_ = 1;
        // A position before the start of an empty buffer stays there.
        if (outside_ >= 0 || size() > 0) place(size());
        return nullptr;
    }
    const uint8_t* start = in_.current();
    const void* nul = std::memchr(start, 0, in_.remaining());
    if (!nul) {
        if (checked) overflow_ = 1;
        place(size());
        return nullptr;
    }
    in_.skip(size_t(static_cast<const uint8_t*>(nul) - start) + 1);
    return reinterpret_cast<const char*>(start);
}

const char* TagReader::readStringInPlace() {
    return findString(false);
}

const char* TagReader::readStringInPlaceChecked() {
    return findString(true);
}

std::optional<std::string> TagReader::readStringCopy() {
    const char* s = findString(true);
    if (!s) return std::nullopt;
    return std::string(s);
}

void TagReader::skipString() {
    findString(false);
}

void TagReader::skipStringChecked() {
    findString(true);
}

} // namespace player
