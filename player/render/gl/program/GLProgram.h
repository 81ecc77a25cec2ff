// One linked OpenGL ES 2 program: its vertex and fragment shader objects,
// the GLSL sources they were compiled from, and the uniform locations the
// renderers need. Uniforms are set by name; a cache of 64 locations keyed by
// the address of the name (callers pass string constants, so a name is
// found again only through the same pointer) spares GL the lookups.
// Programs translated from shader bytecode also keep a table of the
// locations of their constant registers, through which the 3D driver
// uploads shader constants, and the values it uploaded last.
//
// GL calls need the program's context to be current; its users make it so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/render/gl/compositing/GPUProgram.h"
#include "player/render/gl/program/ShaderTokenBuffer.h"

namespace hostgl {
class GlContext;
}

namespace player {

class GLProgram : public GPUProgram {
public:
    static constexpr int32_t kFragmentConstants = 28;
    static constexpr int32_t kVertexConstants = 128;
    static constexpr uint32_t kCacheCapacity = 64;

    // Entries of the constant-location table.
    static constexpr int32_t kConstantArrayEntry = 0;   // "vcarrr", -1 when absent
    static constexpr int32_t kHighestFragmentEntry = 1; // -1 when none located
    static constexpr int32_t kFragmentEntries = 2;      // fc0 … fc27
    static constexpr int32_t kHighestVertexEntry = 30;  // -1 when none located
    static constexpr int32_t kVertexEntries = 31;       // vc0 … vc127 or vcarrr[0] … vcarrr[127]
    static constexpr int32_t kYflipEntry = 159;
    static constexpr int32_t kConstantTableSize = 160;

    // Why the last link failed.
    enum class LinkFailure { None, VertexCompile, FragmentCompile, CreateProgram, Link };

    explicit GLProgram(hostgl::GlContext& gl);
    // Detaches and deletes the shaders that exist and deletes the program.
    ~GLProgram() override;

    int32_t setUniform1fv(const char* name, const float* values, int32_t count) override;
    int32_t setUniform2fv(const char* name, const float* values, int32_t count) override;
    int32_t setUniform3fv(const char* name, const float* values, int32_t count) override;
    int32_t setUniform4fv(const char* name, const float* values, int32_t count) override;
    // Asks GL every time (never cached).
    int32_t hasUniform(const char* name) override;
    int32_t setUniformMatrix3(const char* name, const float* values, int32_t count) override;
    int32_t setUniformMatrix4(const char* name, const float* values, int32_t count) override;
    int32_t setUniform1f(const char* name, float x) override;
    int32_t setUniform2f(const char* name, float x, float y) override;
    int32_t setUniform3f(const char* name, float x, float y, float z) override;
    void use() override;
    void unuse() override;
    // Off empties the cache; from then on every lookup asks GL.
    void setLocationCaching(bool on) override;
    virtual int32_t setUniform1i(const char* name, int32_t value);
    // setUniform1i for a name whose text may not outlive the call (a sampler
    // binding the builder frees): asked of GL, never cached, where a freed
    // address could later be taken for another name.
    int32_t setTransientUniform1i(const char* name, int32_t value);
    // Compiles the sources present (fragment first), binds the attributes in
    // list order and links. With no source at all there is nothing to link
    // and the answer is true; a source that fails to compile fails the link.
    virtual bool link(const ShaderBindingList& attributes);

    // Fills the constant-location table from the linked program.
    void cacheConstantLocations();
    // The cached location of name, else GL's; a found location is cached
    // while caching is on and the cache has room. -1 without a program.
    int32_t locationOf(const char* name);

    ShaderTokenBuffer& vertexSource() { return vertexSource_; }
    ShaderTokenBuffer& fragmentSource() { return fragmentSource_; }
    uint32_t vertexShader() const { return vertexShader_; }
    uint32_t fragmentShader() const { return fragmentShader_; }
    uint32_t program() const { return program_; }
    uint32_t cachedLocations() const { return cacheCount_; }
    bool locationCaching() const { return !cachingDisabled_; }
    // Null until cacheConstantLocations ran.
    const int32_t* constantLocations() const { return constantTable_.get(); }
    LinkFailure linkFailure() const { return linkFailure_; }
    // GL's info log of the stage or program that failed.
    const std::string& linkLog() const { return linkLog_; }

    // The values the 3D driver uploaded last; zero at construction.
    float fragmentConstants[kFragmentConstants][4] = {};
    float vertexConstants[kVertexConstants][4] = {};
    float yflip = 0;

private:
    struct CacheEntry {
        const char* name;
        int32_t location;
    };
    uint32_t compile(uint32_t kind, const ShaderTokenBuffer& source);
    void deleteObjects();

    hostgl::GlContext& gl_;
    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t program_ = 0;
    CacheEntry cache_[kCacheCapacity] = {};
    uint32_t cacheCount_ = 0;
    bool cachingDisabled_ = false;
    ShaderTokenBuffer vertexSource_;
    ShaderTokenBuffer fragmentSource_;
    std::unique_ptr<int32_t[]> constantTable_;
    LinkFailure linkFailure_ = LinkFailure::None;
    std::string linkLog_;
};

} // namespace player
