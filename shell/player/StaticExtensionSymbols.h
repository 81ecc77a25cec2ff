// The native entry points of the extensions linked into the executable, by
// name: no library is opened at run time. The build generates the table of
// each executable (nimbra_extension_symbols in cmake/Nimbra.cmake) from the
// entry points its extensions name; it ends with a pair whose name is null.
// An executable without a generated table has one holding only that pair.
#pragma once

namespace ctshell {

struct StaticExtensionSymbol {
    const char* name;
    void* entryPoint;
};

extern const StaticExtensionSymbol staticExtensionSymbols[];

// Names are told apart by their first 120 characters.
constexpr int kExtensionSymbolNameLimit = 120;

// The first entry point whose name equals name in its first 120
// characters; null for a null name or none.
void* lookupStaticExtensionSymbol(const char* name);

} // namespace ctshell
