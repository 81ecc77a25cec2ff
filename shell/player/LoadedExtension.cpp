#include "shell/player/LoadedExtension.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "host/foundation/Bundle.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/StaticExtensionSymbols.h"

namespace ctshell {

LoadedExtension::LoadedExtension(const char* extensionId, const char* extensionFolder, bool deployed,
                                 const char* library, const char* initializer, const char* finalizer)
    : id(extensionId), folder(extensionFolder), appDeployed(deployed ? 1 : 0), nativeLibrary(library),
      initializerName(initializer), finalizerName(finalizer) {}

void* LoadedExtension::symbolFor(const player::VantelString& name) {
    if (name.length() == 0) return nullptr;
    player::VantelString symbol;
    if (hideExtensionSymbols()) {
        symbol.append(id);
        symbol.appendChar('_');
    }
    symbol.append(name);
    return lookupStaticExtensionSymbol(symbol.c_str());
}

void* LoadedExtension::initializerSymbol() {
    return symbolFor(initializerName);
}

void* LoadedExtension::finalizerSymbol() {
    return symbolFor(finalizerName);
}

bool LoadedExtension::initialize() {
    if (auto initializer = reinterpret_cast<player::ExtensionInitializer>(initializerSymbol()))
        initializer(&extensionData, &contextInitializer, &contextFinalizer);
    // A missing initializer is no error: the record counts as initialised.
    return true;
}

bool LoadedExtension::finalize() {
    if (auto finalizer = reinterpret_cast<player::ExtensionFinalizer>(finalizerSymbol()))
        finalizer(extensionData);
    return true;
}

void LoadedExtension::initializeContext(const char* contextType, void* nativeContext, uint32_t* functionCount,
                                        const player::NativeFunctionEntry** functions) {
    if (functionCount) *functionCount = 0;
    if (functions) *functions = nullptr;
    if (contextInitializer)
        contextInitializer(extensionData, contextType, nativeContext, functionCount, functions);
}

void LoadedExtension::finalizeContext(void* nativeContext) {
    if (contextFinalizer) contextFinalizer(nativeContext);
}

// ---- The table

LoadedExtension* ExtensionTable::find(const char* extensionId) const {
    player::VantelString key(extensionId);
    uintptr_t value = 0;
    if (!lookup(reinterpret_cast<uintptr_t>(&key), &value)) return nullptr;
    return reinterpret_cast<LoadedExtension*>(value);
}

bool ExtensionTable::add(LoadedExtension* record) {
    if (find(record->id.c_str())) return false;
    auto* key = new player::VantelString(record->id);
    if (!insert(reinterpret_cast<uintptr_t>(key), reinterpret_cast<uintptr_t>(record))) {
        delete key;
        return false;
    }
    return true;
}

uintptr_t ExtensionTable::hash(uintptr_t key) const {
    return player::stringHash(reinterpret_cast<const player::VantelString*>(key)->c_str());
}

bool ExtensionTable::equal(uintptr_t a, uintptr_t b) const {
    return std::strcmp(reinterpret_cast<const player::VantelString*>(a)->c_str(),
                       reinterpret_cast<const player::VantelString*>(b)->c_str()) == 0;
}

void ExtensionTable::onRemove(uintptr_t key, uintptr_t value) {
    delete reinterpret_cast<player::VantelString*>(key);
    if (auto* record = reinterpret_cast<LoadedExtension*>(value)) record->destroy();
}

namespace {
ExtensionTable* tableOf(player::CTGlobals* globals) {
    return globals ? dynamic_cast<ExtensionTable*>(globals->extensionTable()) : nullptr;
}
} // namespace

LoadedExtension* registerExtension(player::CTGlobals* globals, const char* extensionId, const char* folder,
                                   bool appDeployed, const char* nativeLibrary, const char* initializerName,
                                   const char* finalizerName) {
    if (!globals || !extensionId) return nullptr;
    ExtensionTable* table = tableOf(globals);
    if (!table) {
        globals->setExtensionTable(new ExtensionTable());
        table = tableOf(globals);
        if (!table) return nullptr;
    }
    if (table->find(extensionId)) return nullptr;
    auto* record =
        new LoadedExtension(extensionId, folder, appDeployed, nativeLibrary, initializerName, finalizerName);
    if (!table->add(record)) {
        record->destroy();
        return nullptr;
    }
    return record;
}

LoadedExtension* findExtension(player::CTGlobals* globals, const char* extensionId) {
    ExtensionTable* table = tableOf(globals);
    return table && extensionId ? table->find(extensionId) : nullptr;
}

void ensureExtensionInitialized(LoadedExtension* record) {
    if (!record || record->state == LoadedExtension::kInitialized) return;
    record->state = record->initialize() ? LoadedExtension::kInitialized : LoadedExtension::kFailed;
}

bool LoadedExtension::ensureInitialized() {
    ensureExtensionInitialized(this);
    return state == kInitialized;
}

void registerExtensionFinder() {
    player::setNativeExtensionFinder(
        [](player::CTGlobals* globals, const char* id) -> player::NativeExtension* {
            return findExtension(globals, id);
        });
}

// ---- The information-list key

namespace {
std::mutex hideSymbolsLock;

// A Boolean, a non-zero number, or a text that starts "Y", "y", "T", "t"
// or a non-zero digit, as a list's Boolean values are read.
bool propertyBool(const hostfoundation::PropertyValue* value) {
    if (!value) return false;
    if (const bool* b = value->get<bool>()) return *b;
    if (const int64_t* i = value->get<int64_t>()) return *i != 0;
    if (const double* d = value->get<double>()) return *d != 0;
    if (const std::string* s = value->string()) {
        size_t i = s->find_first_not_of(" \t\n");
        if (i == std::string::npos) return false;
        const char c = (*s)[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

bool hideSymbolsRead = false;
bool hideSymbolsValue = false;
} // namespace

bool hideExtensionSymbols() {
    std::lock_guard<std::mutex> hold(hideSymbolsLock);
    if (!hideSymbolsRead) {
        hideSymbolsValue =
            propertyBool(hostfoundation::Bundle::main().objectForInfoDictionaryKey("CTHideNneSymbols"));
        hideSymbolsRead = true;
    }
    return hideSymbolsValue;
}

void forgetHideExtensionSymbols() {
    std::lock_guard<std::mutex> hold(hideSymbolsLock);
    hideSymbolsRead = false;
}

} // namespace ctshell
