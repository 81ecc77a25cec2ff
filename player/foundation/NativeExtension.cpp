#include "player/foundation/NativeExtension.h"

#include <atomic>

namespace player {

namespace {
std::atomic<NativeExtensionFinder> extensionFinder{nullptr};
} // namespace

void setNativeExtensionFinder(NativeExtensionFinder finder) {
    extensionFinder.store(finder);
}

NativeExtension* findNativeExtension(CTGlobals* globals, const char* id) {
    NativeExtensionFinder finder = extensionFinder.load();
    return finder && id ? finder(globals, id) : nullptr;
}

} // namespace player
