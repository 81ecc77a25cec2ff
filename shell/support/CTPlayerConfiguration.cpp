#include "shell/support/CTPlayerConfiguration.h"

#include "host/foundation/UserDefaults.h"
#include "shell/support/CTAppDescriptor.h"

namespace ctshell {

int CTPlayerConfiguration::renderingEngineType(CTAppDescriptor& descriptor) {
    return renderingEngineForMode(descriptor.renderMode());
}

int CTPlayerConfiguration::renderingEngineForMode(const std::string& mode) {
    return mode == "direct" ? 4 : mode == "gpu" ? 3 : 1;
}

int CTPlayerConfiguration::renderingEngineType() {
    return renderingEngineType(CTAppDescriptor::activeDescriptor());
}

bool CTPlayerConfiguration::isAccelerometerMuted() {
    return hostfoundation::UserDefaults::standard().boolean("VPIsAccelerometerMuted");
}

} // namespace ctshell
