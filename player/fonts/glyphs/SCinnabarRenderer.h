// The per-text renderer: what one text node's drawing pass needs of the
// glyph renderer. It turns the node's matrix into the device matrix, scales
// and angle of its glyphs, decides advanced or normal anti-aliasing and the
// grid fit, makes the render record (a grey-scale glyph fill of the node)
// and places each advanced glyph into it.
#pragma once

#include <cstdint>

#include "player/display/DisplayHost.h"
#include "player/display/SObject.h"
#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class Cinnabar;
class CsmFontTable;
class GlyphContent;
class GlyphRun;
class RColor;
class RasterContext;
class RichEdit;
class SObject;
struct CharacterRecord;

class SCinnabarRenderer : public TextGlyphRenderer {
public:
    // Bit 4 of a node's render flags: drawn with advanced anti-aliasing
    // whatever its settings say.
    static constexpr uint32_t kForcedAdvanced = SObject::kForcedAdvancedText;

    // textMatrix maps text space to the display (text fields), lineMatrix
    // is the second matrix used without a text field; sampleFactor 0 takes
    // the anti-alias factor of the node's raster context (1 without one).
    SCinnabarRenderer(Cinnabar* renderer, SObject* node, RichEdit* textField, const MATRIX& textMatrix,
                      const MATRIX* lineMatrix = nullptr, int32_t sampleFactor = 0);
    ~SCinnabarRenderer() override = default;

    void setup(SObject* node, RichEdit* textField, const MATRIX& textMatrix, int32_t sampleFactor);

    // Whether node's text takes advanced anti-aliasing at sampleFactor
    // samples a pixel (0: its raster context's), as usesAdvanced answers.
    static bool takesAdvanced(SObject* node, int32_t sampleFactor);

    // ---- TextGlyphRenderer
    bool usesAdvanced() override;
    int32_t gridFit() override;
    void setGridFit(int32_t value) override;
    // The node's render record that receives its glyph images (a new
    // grey-scale glyph fill linked to the node, or with reuse the one it
    // has); null when only the bounds were wanted.
    RColor* prepare(bool boundsOnly, bool forceGrey, bool reuse) override;
    // Places one advanced glyph of font at (px, py) text twips, height in
    // twips, into the node's record (measureOnly: only lays it out). fontId
    // is the identity the caches key the font by. False when the glyph was
    // skipped (no content, table or outline).
    bool placeGlyph(CharacterRecord* font, RColor* record, int32_t fontId, uint16_t code, uint32_t color,
                    int32_t heightTwips, int32_t px, int32_t py, bool measureOnly) override;
    // The same for an engine font's glyph named by its index (one no
    // character maps to, such as a ligature).
    bool placeIndexedGlyph(CharacterRecord* font, RColor* record, int32_t fontId, uint16_t glyph,
                           uint32_t color, int32_t heightTwips, int32_t px, int32_t py);
    // The reference advance is advanceTwips at the text's horizontal scale;
    // the hinted one that scaled as the layout fitted the glyph's stems; the
    // extra spacing the shift that put its first edge on a pixel boundary.
    bool measureGlyph(CharacterRecord* font, int32_t fontId, uint16_t code, int32_t heightTwips,
                      float advanceTwips, float px, float py, GlyphAdvance& out) override;

    Cinnabar* renderer = nullptr;
    SObject* node = nullptr;
    RichEdit* textField = nullptr;
    MATRIX textMatrix;
    MATRIX lineMatrix;
    SRECT bounds;
    int32_t displayMode = 0;
    int32_t sampleFactor = 1;
    FMATRIX deviceMatrix;
    float scaleX = 1;
    float scaleY = 1;
    float angle = 0;
    cinnabar::CinnabarGlyphScales glyphScales{};
    // Where the last placed glyph went (pen position in device pixels, y
    // up) and the grid fit it used.
    float lastX = 0, lastY = 0;
    int32_t lastGridFit = 0;

private:
    void computeBounds();
    bool place(CharacterRecord* font, RColor* record, int32_t fontId, uint32_t code, uint32_t color,
               int32_t heightTwips, float px, float py, bool measureOnly);

    // The cutoffs derived for the last glyph: text of one size, colour and
    // table derives them once.
    struct DerivedEntry {
        const CsmFontTable* table = nullptr;
        uint32_t generation = 0;
        float size = 0, sharpness = 0, thickness = 0;
        int32_t colorType = -1;
        bool overrides = false, forRecord = false;
        CsmEntry working;
    };
    DerivedEntry derived_;
    // The content file of the last font placed.
    const CharacterRecord* lastFont_ = nullptr;
    GlyphContent* lastContent_ = nullptr;
};

} // namespace player
