// The analysis of a text block's glyph buffer before shaping and line
// breaking: bidi levels (the embedding form of the bidi algorithm, up to
// level 61, without isolates or bracket pairs), grapheme clusters (without
// the emoji and regional-indicator sequences), words, scripts and
// automatic kerning; and two per-line passes, automatic rotation and the
// folding of controls with mirroring. Every pass works on [first, end) and
// enters groups.
#pragma once

#include <cstdint>

namespace fonts {

struct GlyphBuffer;

void analyseText(GlyphBuffer* buffer, int32_t first, int32_t end);
// One paragraph; level -1 takes it from the first strong character.
void resolveBidi(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t level);
bool isLeftToRightOnly(const GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t paragraphEnd(const GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t markClusters(GlyphBuffer* buffer, int32_t first, int32_t end);
void markWords(GlyphBuffer* buffer, int32_t first, int32_t end);
void assignScripts(GlyphBuffer* buffer, int32_t first, int32_t end);
void resolveAutoKerning(GlyphBuffer* buffer, int32_t first, int32_t end);
void applyAutoRotation(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t wide, int32_t other);
// The generic character pass of shaping; returns the new end.
int32_t foldControlsAndMirror(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t zwjMask,
                              int32_t zwnjMask);
// -1 when the control merged into the entry before it, else 0.
int32_t foldControl(GlyphBuffer* buffer, int32_t index);

// The deepest explicit embedding level.
constexpr int32_t kMaxBidiLevel = 61;

} // namespace fonts
