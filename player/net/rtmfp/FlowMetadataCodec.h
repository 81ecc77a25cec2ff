// The metadata a flow opens with, which tells the receiving side what the
// flow is for, and the codec that writes and reads it: "TC" connection and
// stream traffic (a flag byte, then the stream id when present), "GC" group
// control, "FC" and "FD" multicast feed control and data, "GR" a flow
// answering another (its flow id), and "GK" a flow of the group core (its
// code). One codec per instance serves the session layer (encode, decode)
// and the group core (classify, describe).
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class FlowMetadata : public RefObject {
public:
    static constexpr int kUnset = 0;
    static constexpr int kStream = 1;
    static constexpr int kGroupControl = 2;
    static constexpr int kFeedControl = 3;
    static constexpr int kFeedData = 4;
    static constexpr int kGroupCore = 5;
    static constexpr int kReturn = -1;

    int kind() const { return kind_; }
    // 1 and the value when present, else 0.
    int value(uint32_t* out) const;
    int mark() const { return mark_; }

    int kind_ = kUnset;
    uint32_t value_ = 0;
    uint8_t mark_ = 0;
    bool hasValue_ = false;
};

class FlowMetadataCodec : public RefObject {
public:
    // The bytes an encoded metadata may take on a flow.
    static constexpr uint32_t kMaxEncodedLength = 2 + 1 + 10;

    explicit FlowMetadataCodec(bool groupFlows) : groupFlows_(groupFlows) {}
    bool groupFlows() const { return groupFlows_; }

    static FlowMetadata* makeStreamMetadata(int mark, uint32_t streamId);
    static FlowMetadata* makeEmptyMetadata();
    // 1 when the metadata had no kind and kind is not kStream; else 0.
    static int setKind(FlowMetadata* metadata, int kind);

    // A new fixedAllocAlloc block the caller frees; 0 for kind 0, an
    // unknown kind or null arguments.
    int encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length) const;
    // 1 and a new metadata, or 0.
    int decode(const uint8_t* bytes, uint32_t length, FlowMetadata** out) const;
    void release(FlowMetadata* metadata) const;
    int returnAssociation(const FlowMetadata* metadata, uint32_t* value) const;
    static int makeReturnAssociation(uint32_t value, FlowMetadata** out);

    // The group core's codes: 17, 18, 21, 24, 25, 28 and 29.
    static bool isGroupCode(uint32_t code);
    // The group-core code of metadata bytes.
    int classify(const uint8_t* bytes, uint32_t length, uint32_t* code) const;
    int classify(const FlowMetadata* metadata, uint32_t* code) const;
    // A new metadata for a group-core code, or 0.
    int describe(uint32_t code, FlowMetadata** out) const;
    void releaseDescription(FlowMetadata* metadata) const { release(metadata); }

private:
    bool groupFlows_;
};

using MetadataCodec = FlowMetadataCodec;

} // namespace rtmfp
