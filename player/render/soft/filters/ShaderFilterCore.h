// The shader filter: every output pixel is computed by a pixel-shader
// program from the filtered image (the program's first input), over an
// output that may extend beyond the input by four non-negative amounts.
// The input is read from a copy with a one-pixel transparent border, so
// that reads just outside the image see transparent pixels.
#pragma once

#include <cstdint>

#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/shader/ShaderProgram.h"

namespace player {

class ShaderFilterCore : public BitmapFilterCore {
public:
    // runtime: where the copy of a clone's program comes from (not owned;
    // may be null).
    explicit ShaderFilterCore(ShaderRuntime* runtime = nullptr)
        : BitmapFilterCore(kFilterShader), shaderRuntime(runtime) {}
    ShaderFilterCore(const ShaderFilterCore&) = delete;
    ShaderFilterCore& operator=(const ShaderFilterCore&) = delete;

    int32_t filterType() const override { return kFilterShader; }
    void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                      const FilterScale& scale) const override;
    int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                  const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) override;
    // source is the bordered copy of the filtered image.
    int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                      const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                      BitmapSurface* extraSurface, const SRECT& extraRect) override;
    const char* className() const override { return "vantel.filters.ShaderFilter"; }
    // The clone has the shader and the extensions; its program is the
    // runtime's copy, which the player's runtime does not make.
    BitmapFilterCore* clone() const override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    // The same shader object; extensions and programs are not compared.
    bool equals(const BitmapFilterCore& other) const override;

    // Takes shader (not owned) and a reference to program, dropping the
    // previous program's.
    void setProgram(qvmplus::ScriptObject* newShader, ShaderProgram* newProgram);
    ShaderProgram* program() const { return program_.get(); }

    qvmplus::ScriptObject* shader = nullptr;
    int32_t leftExtension = 0, rightExtension = 0, topExtension = 0, bottomExtension = 0;
    ShaderRuntime* shaderRuntime = nullptr;
    // For tests: background bands asked for whatever the size (1 to 15).
    int32_t forcedBands = 0;

private:
    ShaderProgramRef program_;
};

} // namespace player
