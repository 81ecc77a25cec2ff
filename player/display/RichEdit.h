// The text-field engine an edit-text node edits and draws through.
#pragma once

#include <cstdint>
#include <string>

#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

class RColor;
class RasterContext;
class SObject;
class SurfaceDrawingContext;
struct ColorTransform;
struct DrawState;
struct REdge;

// The text-field engine of an edit-text node.
class RichEdit {
public:
    virtual ~RichEdit() = default;
    virtual void checkScrollChange(uint32_t bits, uint8_t* out) = 0;
    virtual void updateGlyphCache() = 0;
    virtual void freeLineCaches() = 0;
    virtual void setOwner(SObject* node) = 0;
    // The field's text and the state a rewind carries across (two
    // selection values, two scroll values, a flag byte), and its restoring.
    virtual std::string text() const { return {}; }
    virtual void saveState(int32_t state[4], uint8_t& flag) const {
        for (int i = 0; i < 4; ++i) state[i] = 0;
        flag = 0;
    }
    virtual void restoreState(const std::string& text, const int32_t state[4], uint8_t flag) {
        (void)text;
        (void)state;
        (void)flag;
    }
    // The selection flag word (0x400 selectable, 0x1000 hyperlinks only).
    virtual uint32_t selectionFlags() const { return 0; }
    // A hyperlink lies under point (pixels in the field's space).
    virtual bool hyperlinkAt(SPOINT point) const {
        (void)point;
        return false;
    }
    // The field's bounds (twips, node space) after auto-size; false while
    // it has none.
    virtual bool fieldBounds(SRECT& out) const {
        (void)out;
        return false;
    }
    virtual bool hasEmbeddedImages() const { return false; }
    // The picture of an embedded file image (the loader node) arrived.
    virtual void imageLoaded(SObject* node) { (void)node; }
    // Whether the editing command of that name ("Cut", "Copy", "Paste",
    // "Clear") may run now, and whether the field edits rich text (not a
    // password field).
    virtual bool canPerformCommand(const char* name) {
        (void)name;
        return false;
    }
    virtual bool isRichTextEditor() const { return false; }

    // ---- What the render walk draws through
    // Bit 0 of the engine's flag byte forbids drawing the text straight.
    virtual bool directDrawingAllowed() const { return false; }
    // The background and border edges with their fills, and the text
    // area's clip edges with its clip fill; null when the field has none.
    virtual REdge* backgroundEdges() const { return nullptr; }
    virtual RColor* backgroundFills() const { return nullptr; }
    virtual REdge* clipEdges() const { return nullptr; }
    virtual RColor* clipFill() const { return nullptr; }
    // The colour transform the text is drawn under (filled by the walk).
    virtual void setDrawTransform(const ColorTransform& transform) { (void)transform; }
    // Draws the text straight into context, clipped to clip (pixels) when
    // given.
    virtual void drawDirect(SurfaceDrawingContext* context, const SRECT* clip) {
        (void)context;
        (void)clip;
    }
    // Draws the field into the node's edge and fill lists (its glyphs) and
    // its own two (background and border; the text area's clip), when
    // none of them is built yet; device text in software goes through a
    // surface of the field's own, added as a bitmap-filled rectangle.
    virtual void drawEdges(const DrawState& state) { (void)state; }
    // drawEdges, then adds the field's edges to raster under state: the
    // background and border, the text area's clip, then the glyphs, all
    // inside clip.
    virtual void buildGlyphEdges(RasterContext* raster, const DrawState& state, RColor* clip) {
        (void)raster;
        (void)state;
        (void)clip;
    }
    // Either of the field's own edge and fill lists holds something.
    virtual bool hasEdgeLists() const { return false; }

    // Where the field's text starts (twips, node space); false without a
    // layout.
    virtual bool textOrigin(SRECT& out) const {
        (void)out;
        return false;
    }
    // The field's text cannot be edited (no soft keyboard is asked for it).
    virtual bool isStyleLocked() const { return true; }
    // The rectangle of the text at the caret (twips, node space); false
    // without one.
    virtual bool caretRect(SRECT& out) const {
        (void)out;
        return false;
    }
    // The input-method composition goes into the field's text at the
    // caret: committed, or shown while still being composed.
    virtual void insertComposition(const std::u16string& text, bool commit) {
        (void)text;
        (void)commit;
    }
    // The field takes its bound variable's value, or shows its initial
    // text (after the node is placed).
    virtual void bindTextVariable() {}
    // The definition's read-only bit: the field is no tab stop.
    virtual bool isReadOnly() const { return true; }
    // Selects the whole text (a field that takes the focus by key).
    virtual void selectAll() {}
    // The field gains (true) or loses the keyboard focus.
    virtual void focusChanged(bool focused) { (void)focused; }
    // Set by the hit test while it checks the field's images.
    uint8_t imageCheckPending = 0;
};

} // namespace player
