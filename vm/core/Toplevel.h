// The per-domain globals of a running script world. The object model grows
// this into the full toplevel; what exists already is the one service the
// containers need: raising a script error by number. raiseError never
// returns (a script error travels as a C++ exception).
#pragma once

#include <cstdint>

namespace qvmplus {

class Toplevel {
public:
    // Error 1000: "The system is out of memory."
    static constexpr int32_t kOutOfMemoryError = 1000;

    virtual ~Toplevel() = default;
    [[noreturn]] virtual void raiseError(int32_t errorId) = 0;
};

} // namespace qvmplus
