// A native extension as the extension contexts use it, whatever the
// platform: its entry points found by name, called with the C calling
// convention and pointer-sized values. The extension initializer fills the
// extension's data and its context initializer and finalizer; a context
// initializer answers the native functions of a new context, three words
// each (name as NUL-terminated UTF-8, function data, function).
#pragma once

#include <cstdint>

namespace player {

struct NativeFunctionEntry {
    const char* name;
    void* functionData;
    void* function;
};

extern "C" {
using ExtensionContextInitializer = void (*)(void* extensionData, const char* contextType,
                                             void* nativeContext, uint32_t* functionCount,
                                             const NativeFunctionEntry** functions);
using ExtensionContextFinalizer = void (*)(void* nativeContext);
using ExtensionInitializer = void (*)(void** extensionData, ExtensionContextInitializer* contextInitializer,
                                      ExtensionContextFinalizer* contextFinalizer);
using ExtensionFinalizer = void (*)(void* extensionData);
}

class NativeExtension {
public:
    // Runs the context initializer (when set); without one the context has
    // no functions (*count 0, *functions null).
    virtual void initializeContext(const char* contextType, void* nativeContext, uint32_t* functionCount,
                                   const NativeFunctionEntry** functions) = 0;
    virtual void finalizeContext(void* nativeContext) = 0;
    virtual bool initialize() = 0;
    virtual bool finalize() = 0;
    virtual ~NativeExtension() = default;
    // Deletes the record.
    virtual void destroy() = 0;
    // The entry points by their names; null when absent.
    virtual void* initializerSymbol() = 0;
    virtual void* finalizerSymbol() = 0;
};

} // namespace player
