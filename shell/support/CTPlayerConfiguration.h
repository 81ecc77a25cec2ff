// The player's start-up configuration: display quality, pixel format,
// rendering engine and the switches of the user defaults.
#pragma once

#include <string>

namespace ctshell {

class CTAppDescriptor;

class CTPlayerConfiguration {
public:
    static int displayQuality() { return 1; }
    static int pixelFormat() { return 2; }
    // 4 for the descriptor's render mode "direct", 3 for "gpu", else 1 (a
    // forced CPU device has the render mode "cpu"). Over the active
    // descriptor, or the one given.
    static int renderingEngineType();
    static int renderingEngineType(CTAppDescriptor& descriptor);
    // The engine of a render mode: 4 for "direct", 3 for "gpu", else 1.
    static int renderingEngineForMode(const std::string& mode);
    // The user default "VPIsAccelerometerMuted" (false when absent).
    static bool isAccelerometerMuted();
};

} // namespace ctshell
