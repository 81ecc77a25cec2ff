// The Nellymoser voice codec of the codec kit: one 64-byte packet becomes
// 256 16-bit samples and back. Provided over libavcodec's decoder and
// encoder of the codec.
#pragma once

#include <cstdint>

namespace hostcodeckits {

// Samples in one decoded packet and bytes in one packet.
constexpr int kNellymoserBlockSamples = 256;
constexpr int kNellymoserPacketBytes = 64;

struct NellymoserDecodeParams {
    int16_t* output;      // room for outputCount samples
    int outputCount;      // samples wanted (256)
    const uint8_t* input; // one packet
    int inputSize;        // bytes of the packet (64)
};

struct NellymoserDecoderState;

// A new decoder, or null when the codec is not available.
NellymoserDecoderState* nellymoserCreateDecoder();
void nellymoserDestroyDecoder(NellymoserDecoderState* state);
// Decodes one packet into params.output; 0 on success, negative on failure
// (the output is then silence).
int nellymoserDecodePacket(NellymoserDecoderState* state, const NellymoserDecodeParams& params);

struct NellymoserEncoderState;

// A new encoder, or null when the codec is not available.
NellymoserEncoderState* nellymoserCreateEncoder();
void nellymoserDestroyEncoder(NellymoserEncoderState* state);
// Encodes 256 samples into one 64-byte packet; 0 on success, negative on
// failure (the packet is then zeros).
int nellymoserEncodePacket(NellymoserEncoderState* state, const int16_t* input, uint8_t* output);

} // namespace hostcodeckits
