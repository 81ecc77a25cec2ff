#include "player/net/rtmfp/FlowMetadataCodec.h"

#include <cstring>

#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/WireCodings.h"

namespace rtmfp {

namespace {

bool tagIs(const uint8_t* bytes, const char* tag) {
    return bytes[0] == uint8_t(tag[0]) && bytes[1] == uint8_t(tag[1]);
}

FlowMetadata* metadataOf(int kind) {
    auto* metadata = new FlowMetadata;
    metadata->kind_ = kind;
    return metadata;
}

} // namespace

int FlowMetadata::value(uint32_t* out) const {
    if (!hasValue_) return 0;
    if (out) *out = value_;
    return 1;
}

FlowMetadata* FlowMetadataCodec::makeStreamMetadata(int mark, uint32_t streamId) {
    FlowMetadata* metadata = metadataOf(FlowMetadata::kStream);
    metadata->mark_ = mark ? 1 : 0;
    metadata->value_ = streamId;
    metadata->hasValue_ = true;
    return metadata;
}

FlowMetadata* FlowMetadataCodec::makeEmptyMetadata() {
    return metadataOf(FlowMetadata::kUnset);
}

int FlowMetadataCodec::setKind(FlowMetadata* metadata, int kind) {
    if (!metadata || metadata->kind_ != FlowMetadata::kUnset || kind == FlowMetadata::kStream) return 0;
    metadata->kind_ = kind;
    return 1;
}

int FlowMetadataCodec::encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length) const {
    if (!metadata || !bytes || !length) return 0;
    uint8_t out[kMaxEncodedLength];
    uint32_t size = 0;
    auto put = [&](const char* tag) {
        out[0] = uint8_t(tag[0]);
        out[1] = uint8_t(tag[1]);
        size = 2;
    };
    switch (metadata->kind_) {
    case FlowMetadata::kStream:
        put("TC");
        out[size++] = uint8_t((metadata->hasValue_ ? 4 : 0) | (metadata->mark_ ? 1 : 0));
        if (metadata->hasValue_) size += encodeVlu(metadata->value_, out + size);
        break;
    case FlowMetadata::kGroupControl:
        put("GC");
        break;
    case FlowMetadata::kFeedControl:
        put("FC");
        break;
    case FlowMetadata::kFeedData:
        put("FD");
        break;
    case FlowMetadata::kReturn:
        put("GR");
        size += encodeVlu(metadata->value_, out + size);
        break;
    case FlowMetadata::kGroupCore:
        put("GK");
        size += encodeVlu(metadata->value_, out + size);
        break;
    default:
        return 0;
    }
    auto* block = static_cast<uint8_t*>(player::fixedAllocAlloc(1, size));
    if (!block) return 0;
    std::memcpy(block, out, size);
    *bytes = block;
    *length = size;
    return 1;
}

int FlowMetadataCodec::decode(const uint8_t* bytes, uint32_t length, FlowMetadata** out) const {
    if (!bytes || !out || length < 2) return 0;
    const uint8_t* end = bytes + length;
    uint32_t value = 0;
    if (tagIs(bytes, "TC")) {
        if (length < 3) return 0;
        uint8_t flags = bytes[2];
        bool hasValue = flags & 4;
        if (hasValue && !decodeVlu32(bytes + 3, &value, end)) return 0;
        FlowMetadata* metadata = metadataOf(FlowMetadata::kStream);
        metadata->mark_ = flags & 1;
        metadata->hasValue_ = hasValue;
        metadata->value_ = value;
        *out = metadata;
        return 1;
    }
    if (tagIs(bytes, "GR")) {
        if (length <= 2 || !decodeVlu32(bytes + 2, &value, end)) return 0;
        return makeReturnAssociation(value, out);
    }
    if (!groupFlows_) return 0;
    int kind = tagIs(bytes, "GC")   ? FlowMetadata::kGroupControl
               : tagIs(bytes, "FC") ? FlowMetadata::kFeedControl
               : tagIs(bytes, "FD") ? FlowMetadata::kFeedData
               : tagIs(bytes, "GK") ? FlowMetadata::kGroupCore
                                    : FlowMetadata::kUnset;
    if (kind == FlowMetadata::kUnset) return 0;
    if (kind == FlowMetadata::kGroupCore &&
        (length <= 2 || !decodeVlu32(bytes + 2, &value, end) || !isGroupCode(value)))
        return 0;
    FlowMetadata* metadata = metadataOf(kind);
    if (kind == FlowMetadata::kGroupCore) {
        metadata->value_ = value;
        metadata->hasValue_ = true;
    }
    *out = metadata;
    return 1;
}

void FlowMetadataCodec::release(FlowMetadata* metadata) const {
    releaseObject(metadata);
}

int FlowMetadataCodec::returnAssociation(const FlowMetadata* metadata, uint32_t* value) const {
    if (!metadata || metadata->kind_ != FlowMetadata::kReturn) return 0;
    if (value) *value = metadata->value_;
    return 1;
}

int FlowMetadataCodec::makeReturnAssociation(uint32_t value, FlowMetadata** out) {
    if (!out) return 0;
    FlowMetadata* metadata = metadataOf(FlowMetadata::kReturn);
    metadata->value_ = value;
    metadata->hasValue_ = true;
    *out = metadata;
    return 1;
}

bool FlowMetadataCodec::isGroupCode(uint32_t code) {
    switch (code) {
    case 17:
    case 18:
    case 21:
    case 24:
    case 25:
    case 28:
    case 29:
        return true;
    default:
        return false;
    }
}

int FlowMetadataCodec::classify(const FlowMetadata* metadata, uint32_t* code) const {
    if (!metadata || metadata->kind_ != FlowMetadata::kGroupCore || !isGroupCode(metadata->value_)) return 0;
    if (code) *code = metadata->value_;
    return 1;
}

int FlowMetadataCodec::classify(const uint8_t* bytes, uint32_t length, uint32_t* code) const {
    FlowMetadata* metadata = nullptr;
    if (!decode(bytes, length, &metadata)) return 0;
    int ok = classify(metadata, code);
    release(metadata);
    return ok;
}

int FlowMetadataCodec::describe(uint32_t code, FlowMetadata** out) const {
    if (!out || !groupFlows_ || !isGroupCode(code)) return 0;
    FlowMetadata* metadata = metadataOf(FlowMetadata::kGroupCore);
    metadata->value_ = code;
    metadata->hasValue_ = true;
    *out = metadata;
    return 1;
}

} // namespace rtmfp
