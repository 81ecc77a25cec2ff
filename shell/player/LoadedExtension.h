// The record of one loaded native extension: its id and folder, the names
// of its entry points from the chosen platform entry, and what its
// initializer filled in. The records live in the platform globals'
// extension table (64 buckets, keyed by id text), made on the first
// registration; removing an entry destroys its record, and the table goes
// with the globals. Entry points are looked up in the executable's table,
// prefixed by "<id>_" when the information list's "CTHideNneSymbols" is
// true.
#pragma once

#include <cstdint>

#include "player/foundation/HashTable.h"
#include "player/foundation/NativeExtension.h"
#include "player/foundation/VantelString.h"

namespace player {
class CTGlobals;
}

namespace ctshell {

class LoadedExtension : public player::NativeExtension {
public:
    enum State : int32_t { kNotInitialized = 0, kInitialized = 1, kFailed = 3 };

    LoadedExtension(const char* id, const char* folder, bool appDeployed, const char* nativeLibrary,
                    const char* initializerName, const char* finalizerName);

    void initializeContext(const char* contextType, void* nativeContext, uint32_t* functionCount,
                           const player::NativeFunctionEntry** functions) override;
    void finalizeContext(void* nativeContext) override;
    bool initialize() override;
    bool finalize() override;
    ~LoadedExtension() override = default;
    void destroy() override { delete this; }
    void* initializerSymbol() override;
    void* finalizerSymbol() override;
    const char* folderText() override { return folder.c_str(); }
    bool ensureInitialized() override;
    bool isInitialized() override { return state == kInitialized; }

    player::VantelString id;
    player::VantelString folder;
    int32_t appDeployed = 0;
    player::VantelString nativeLibrary;
    player::VantelString initializerName;
    player::VantelString finalizerName;
    int32_t state = kNotInitialized;
    void* extensionData = nullptr;
    player::ExtensionContextInitializer contextInitializer = nullptr;
    player::ExtensionContextFinalizer contextFinalizer = nullptr;

private:
    void* symbolFor(const player::VantelString& name);
};

// The globals' table of loaded extensions.
class ExtensionTable : public player::HashTable {
public:
    static constexpr int32_t kBuckets = 64;
    ExtensionTable() : HashTable(kBuckets) {}
    ~ExtensionTable() override { release(); }

    LoadedExtension* find(const char* id) const;
    // Takes the record; false when the id is present (nothing taken).
    bool add(LoadedExtension* record);

protected:
    uintptr_t hash(uintptr_t key) const override;
    bool equal(uintptr_t a, uintptr_t b) const override;
    void onRemove(uintptr_t key, uintptr_t value) override;
};

// A new record (state 0, no entry points) in the globals' table, made when
// absent; null when the id is registered already (the first stays).
LoadedExtension* registerExtension(player::CTGlobals* globals, const char* id, const char* folder,
                                   bool appDeployed, const char* nativeLibrary, const char* initializerName,
                                   const char* finalizerName);
LoadedExtension* findExtension(player::CTGlobals* globals, const char* id);
// Runs the initializer once: state 1 when it answered true, else 3.
void ensureExtensionInitialized(LoadedExtension* record);

// Installs findExtension as the foundation's finder of loaded extensions.
void registerExtensionFinder();

// The information list's "CTHideNneSymbols", read once.
bool hideExtensionSymbols();
// Forgets the cached value (a test's bundle changed).
void forgetHideExtensionSymbols();

} // namespace ctshell
