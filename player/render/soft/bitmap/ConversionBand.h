// One band of a frame conversion handed to a background pool thread under
// the conversion job code: the record starts with the band's own routine, so
// that the stores' frame conversion and the video decoders' share the code.
#pragma once

namespace player {

struct ConversionBand {
    void (*run)(ConversionBand* band) = nullptr;
};

// Registers the code's routine (once): it runs the band's own routine.
void registerConversionBandJob();

} // namespace player
