// The jobs a pool thread runs, by code. The routines belong to the
// renderers, filters, video conversion and texture coders, which register
// them; the pool only calls them with the job's record. Code 5 and codes
// without a routine run nothing (the thread still reports completion).
#pragma once

#include <cstdint>

namespace player {

enum BackgroundJobCode : int32_t {
    kJobPaintBand = 1,
    kJobFilterBand = 2,
    kJobColorTransformBand = 3,
    kJobCopyPixelsBand = 4,
    kJobColorConversionBand = 6,
    kJobTextureTranscodeA = 7,
    kJobTextureTranscodeB = 8,
    kJobTextureTranscodeC = 9,
    kJobBlockEncodeBand = 10,
};

using BackgroundJobRoutine = void (*)(void* data);

// False for a code that names no job (5, or outside 1 to 10). Null clears.
bool setBackgroundJobRoutine(int32_t code, BackgroundJobRoutine routine);
// Runs the routine of code with data; nothing for codes without one.
void runBackgroundJob(int32_t code, void* data);

} // namespace player
