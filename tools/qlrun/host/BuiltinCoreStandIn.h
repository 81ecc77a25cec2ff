// Stand-in for the start-up API until the builtin block can be started in
// this build: the same declarations, and a start that reports it cannot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/core/Atom.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

class BuiltinCore {
public:
    static Toplevel* start(QvmCore*) { return nullptr; }
    static Atom loadAndRun(QvmCore*, Toplevel*, const uint8_t*, size_t) { return undefinedAtom; }
    static Atom loadAndRun(QvmCore*, Toplevel*, const uint8_t*, size_t, Domain*) { return undefinedAtom; }
    static Domain* bindLibrary(QvmCore*, Toplevel*, const AotLibraryBlock&) { return nullptr; }
};

} // namespace qvmplus
