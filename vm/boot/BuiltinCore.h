// A VM core over the builtin block linked into the program: the start-up
// that binds the block and builds its Toplevel, and the loading and running
// of application and library blocks over it, for programs that run QL3
// without a player (the runner, tests, benchmarks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class Domain;
class QvmCore;
class Toplevel;
struct AotLibraryBlock;

class BuiltinCore {
public:
    // Binds the builtin block into core, builds the builtin Toplevel (Object
    // and Class by hand, the main script run, the core classes created) and
    // answers it. The caller keeps the Toplevel reachable (a GC root).
    // The core must have its native stack limit bound by then (its host's
    // stack policy, HostStackGuard for hosts without a player); without one
    // start-up throws std::logic_error.
    static Toplevel* start(QvmCore* core);
    // Reads a block into a new domain over the builtin one (or into domain)
    // and runs its entry script. bytes may be the 24-byte reference of a
    // compiled-in block whose descriptor is in core->aotBlocks, or a whole
    // block. Script errors propagate as the VM's C++ exception.
    static Atom loadAndRun(QvmCore* core, Toplevel* toplevel, const uint8_t* bytes, size_t length);
    static Atom loadAndRun(QvmCore* core, Toplevel* toplevel, const uint8_t* bytes, size_t length,
                           Domain* domain);
    // Binds a compiled-in class library block over the builtin domain, makes
    // its script environments and answers the domain later blocks are read
    // into (so that an application can import it).
    static Domain* bindLibrary(QvmCore* core, Toplevel* toplevel, const AotLibraryBlock& library);
};

} // namespace qvmplus
