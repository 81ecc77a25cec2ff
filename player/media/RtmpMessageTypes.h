// The message types of RTMP messages and stream tags, the one byte that
// says what a message carries. A type with bit 0x20 set (40, 41, 50) is
// carried unchanged and read as its plain type's media.
#pragma once

#include <cstdint>

namespace player {

enum RtmpMessageType : uint8_t {
    kRtmpUserControlMessage = 4,
    kRtmpAudio = 8,
    kRtmpVideo = 9,
    kRtmpDataQmf3 = 15,         // body after a 0 byte
    kRtmpSharedObjectQmf3 = 16, // body after a 0 byte
    kRtmpCommandQmf3 = 17,      // body after a 0 byte
    kRtmpData = 18,
    kRtmpSharedObject = 19,
    kRtmpCommand = 20,
    kRtmpFourthChannel = 23, // media kind 3
    kRtmpAudioFlagged = 40,
    kRtmpVideoFlagged = 41,
    kRtmpDataFlagged = 50,
};

inline bool isRtmpAudio(uint32_t type) {
    return type == kRtmpAudio || type == kRtmpAudioFlagged;
}
inline bool isRtmpVideo(uint32_t type) {
    return type == kRtmpVideo || type == kRtmpVideoFlagged;
}
// Data messages of either encoding, flagged or not.
inline bool isRtmpData(uint32_t type) {
    return type == kRtmpData || type == kRtmpDataQmf3 || type == kRtmpDataFlagged;
}
inline bool isRtmpMedia(uint32_t type) {
    return isRtmpAudio(type) || isRtmpVideo(type) || isRtmpData(type);
}

// Starts a command (or data) message's body in the given object encoding:
// the newer encoding's messages carry a 0 byte before their values.
// Answers the message type. Writer is a Qmf0Stream.
template <class Writer>
uint8_t beginCommandBody(Writer& writer, bool qmf3) {
    if (!qmf3) return kRtmpCommand;
    writer.stream().writeU8(0);
    return kRtmpCommandQmf3;
}
template <class Writer>
uint8_t beginDataBody(Writer& writer, bool qmf3) {
    if (!qmf3) return kRtmpData;
    writer.stream().writeU8(0);
    return kRtmpDataQmf3;
}

} // namespace player
