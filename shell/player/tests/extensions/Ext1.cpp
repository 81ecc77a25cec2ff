// A small native extension whose entry points carry its id (the form an
// application that hides extension symbols links): one context function.
#include <cstdint>

#include "player/foundation/NativeExtension.h"
#include "shell/player/tests/extensions/TestExtensions.h"

namespace {

const char ext1Data[] = "ext1 data";

void* ext1Hello(void*, void*, uint32_t, void**) {
    return nullptr;
}

const player::NativeFunctionEntry ext1Functions[] = {
    {"hello", const_cast<char*>(ext1Data), reinterpret_cast<void*>(&ext1Hello)},
};

void ext1ContextInitializer(void* extensionData, const char* contextType, void*, uint32_t* count,
                            const player::NativeFunctionEntry** functions) {
    testextensions::log().push_back(std::string("ext1 context ") + contextType + " " +
                                    static_cast<const char*>(extensionData));
    *count = 1;
    *functions = ext1Functions;
}

void ext1ContextFinalizer(void*) {
    testextensions::log().push_back("ext1 context finalized");
}

} // namespace

extern "C" void ext1_Init(void** extensionData, player::ExtensionContextInitializer* contextInitializer,
                          player::ExtensionContextFinalizer* contextFinalizer) {
    testextensions::log().push_back("ext1_Init");
    *extensionData = const_cast<char*>(ext1Data);
    *contextInitializer = &ext1ContextInitializer;
    *contextFinalizer = &ext1ContextFinalizer;
}

extern "C" void ext1_Fin(void* extensionData) {
    testextensions::log().push_back(std::string("ext1_Fin ") + static_cast<const char*>(extensionData));
}
