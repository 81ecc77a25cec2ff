// The extension the content cases link ("casext"): functions that return
// what they were given, a value never handed to them, and that leave a byte
// array or a bitmap acquired; two functions of one name; a status event
// posted from a thread of the extension; and the count of its context
// finalizations.
#include <atomic>
#include <string>
#include <thread>

#include "api/services/ExtensionInterface.h"
#include "player/foundation/NativeExtension.h"

namespace {

std::atomic<int> finalizations{0};
std::atomic<void*> lastPoster{nullptr};
int strayTarget = 0;

NNEObject echo(NNEContext, void*, uint32_t argc, NNEObject argv[]) {
    return argc > 0 ? argv[0] : 0;
}

NNEObject stray(NNEContext, void*, uint32_t, NNEObject[]) {
    // Looks like an object, was never handed over.
    return reinterpret_cast<NNEObject>(&strayTarget) | 1;
}

NNEObject keepBytes(NNEContext, void*, uint32_t argc, NNEObject argv[]) {
    uint32_t length = 0;
    uint8_t* bytes = nullptr;
    if (argc > 0 && nneAcquireByteArray(argv[0], &length, &bytes) == NNE_OK && length > 0) bytes[0] = 42;
    return 0;
}

NNEObject releaseBytes(NNEContext, void*, uint32_t argc, NNEObject argv[]) {
    NNEObject result = 0;
    nneNewInt32(argc > 0 ? nneReleaseByteArray(argv[0]) : -1, &result);
    return result;
}

NNEObject keepBitmap(NNEContext, void*, uint32_t argc, NNEObject argv[]) {
    uint32_t width = 0, height = 0;
    if (argc > 0) nneAcquireBitmap(argv[0], &width, &height);
    return 0;
}

NNEObject releaseBitmap(NNEContext, void*, uint32_t argc, NNEObject argv[]) {
    NNEObject result = 0;
    nneNewInt32(argc > 0 ? nneReleaseBitmap(argv[0]) : -1, &result);
    return result;
}

NNEObject first(NNEContext, void*, uint32_t, NNEObject[]) {
    NNEObject result = 0;
    nneNewInt32(1, &result);
    return result;
}

NNEObject second(NNEContext, void*, uint32_t, NNEObject[]) {
    NNEObject result = 0;
    nneNewInt32(2, &result);
    return result;
}

NNEObject greet(NNEContext, void* data, uint32_t argc, NNEObject argv[]) {
    uint32_t length = 0;
    const uint8_t* text = nullptr;
    if (argc == 0 || nneGetText(argv[0], &length, &text) != NNE_OK) return 0;
    const std::string made =
        std::string(reinterpret_cast<const char*>(text), length) + static_cast<const char*>(data);
    NNEObject result = 0;
    nneNewText(uint32_t(made.size()), reinterpret_cast<const uint8_t*>(made.data()), &result);
    return result;
}

// Posts "fromThread"/"status" from a thread of its own and waits for it.
NNEObject postFromThread(NNEContext context, void*, uint32_t, NNEObject[]) {
    lastPoster = context;
    std::thread([context] {
        nnePostStatusEvent(context, reinterpret_cast<const uint8_t*>("fromThread"),
                           reinterpret_cast<const uint8_t*>("status"));
    }).join();
    return 0;
}

// Whether the context that last posted is still in the live table.
NNEObject posterLive(NNEContext, void*, uint32_t, NNEObject[]) {
    NNEObject result = 0;
    nneNewInt32(nneIsLiveContext(lastPoster.load()), &result);
    return result;
}

NNEObject finalized(NNEContext, void*, uint32_t, NNEObject[]) {
    NNEObject result = 0;
    nneNewInt32(finalizations.load(), &result);
    return result;
}

const char greeting[] = " from native";

const player::NativeFunctionEntry functions[] = {
    {"echo", nullptr, reinterpret_cast<void*>(&echo)},
    {"stray", nullptr, reinterpret_cast<void*>(&stray)},
    {"keepBytes", nullptr, reinterpret_cast<void*>(&keepBytes)},
    {"releaseBytes", nullptr, reinterpret_cast<void*>(&releaseBytes)},
    {"keepBitmap", nullptr, reinterpret_cast<void*>(&keepBitmap)},
    {"releaseBitmap", nullptr, reinterpret_cast<void*>(&releaseBitmap)},
    {"which", nullptr, reinterpret_cast<void*>(&first)},
    {"which", nullptr, reinterpret_cast<void*>(&second)},
    {"greet", const_cast<char*>(greeting), reinterpret_cast<void*>(&greet)},
    {"postFromThread", nullptr, reinterpret_cast<void*>(&postFromThread)},
    {"posterLive", nullptr, reinterpret_cast<void*>(&posterLive)},
    {"finalized", nullptr, reinterpret_cast<void*>(&finalized)},
};

void contextInitializer(void*, const char*, void*, uint32_t* count,
                        const player::NativeFunctionEntry** entries) {
    *count = sizeof functions / sizeof functions[0];
    *entries = functions;
}

void contextFinalizer(void*) {
    ++finalizations;
}

} // namespace

extern "C" void casext_Init(void** extensionData, player::ExtensionContextInitializer* contextInit,
                            player::ExtensionContextFinalizer* contextFinal) {
    *extensionData = nullptr;
    *contextInit = &contextInitializer;
    *contextFinal = &contextFinalizer;
}

extern "C" void casext_Fin(void*) {}
