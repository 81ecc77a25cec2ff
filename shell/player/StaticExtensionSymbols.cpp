#include "shell/player/StaticExtensionSymbols.h"

#include <cstring>

namespace ctshell {

// The table of an executable that links no extension. A generated table
// (a strong definition in the executable) takes its place.
__attribute__((weak)) extern const StaticExtensionSymbol staticExtensionSymbols[] = {{nullptr, nullptr}};

void* lookupStaticExtensionSymbol(const char* name) {
    if (!name) return nullptr;
    for (const StaticExtensionSymbol* entry = staticExtensionSymbols; entry->name; ++entry)
        if (std::strncmp(entry->name, name, kExtensionSymbolNameLimit) == 0) return entry->entryPoint;
    return nullptr;
}

} // namespace ctshell
