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
    // The extension's folder as its contexts report it (a URL text for an
    // application-deployed extension, a path otherwise).
    virtual const char* folderText() = 0;
    // Runs the extension's initializer once; whether it is initialised.
    virtual bool ensureInitialized() = 0;
    virtual bool isInitialized() = 0;
};

class CTGlobals;

// How the player finds a loaded extension by id: the platform installs its
// finder; without one no extension is found.
using NativeExtensionFinder = NativeExtension* (*)(CTGlobals* globals, const char* id);
void setNativeExtensionFinder(NativeExtensionFinder finder);
NativeExtension* findNativeExtension(CTGlobals* globals, const char* id);

} // namespace player
