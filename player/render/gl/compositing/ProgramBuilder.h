// The base of the builders that produce GPUPrograms (the 3D API's program
// builders derive from it): the order of its operations and the answers of
// those a builder need not replace. What each operation means is the
// builders' own.
#pragma once

#include <cstdint>

namespace player {

class ProgramBuilder {
public:
    ProgramBuilder() = default;
    virtual ~ProgramBuilder() = default;
    ProgramBuilder(const ProgramBuilder&) = delete;
    ProgramBuilder& operator=(const ProgramBuilder&) = delete;

    virtual void reset() {}
    virtual int32_t query0() { return 0; }
    virtual int32_t query1() { return 0; }
    virtual int32_t operation0() = 0;
    virtual int32_t operation1() = 0;
    virtual int32_t operation2() = 0;
    virtual int32_t query2() { return 0; }
    virtual int32_t query3() { return 0; }
    virtual int32_t query4() { return 0; }
    virtual int32_t operation3() = 0;
    virtual int32_t operation4() = 0;
    virtual int32_t operation5() = 0;
};

} // namespace player
