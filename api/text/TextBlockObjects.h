// The native halves of the text engine's blocks and lines. A text block
// turns its content tree into an engine paragraph (the glyph buffer of the
// layout floor, analysed and shaped once) and breaks it into text lines one
// call at a time; it keeps the doubly linked list of the lines it made and
// their validity. A text line is a display object container whose node
// draws the line's glyph stream; it answers the atom queries of script
// from that stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/display/ContainerObject.h"
#include "gc/GCMember.h"
#include "player/display/SObject.h"
#include "player/text/device/TextLineRuns.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace fonts {
struct FontFace;
struct GlyphBuffer;
struct JustificationPolicy;
struct LineStream;
} // namespace fonts

namespace player {
class PlayerQvmCore;
}

namespace qvmplus {

class ContentElementObject;
class EventObject;
class FontDescriptionObject;
class GraphicElementObject;
class ObjectVectorObject;
class String;
class TextJustifierObject;
class TextLineObject;

// The line-creation data: the paragraph built from the content and what
// line creation reads back from it. A paragraph position is an entry of the
// glyph buffer; the last position (one past the entries) stands for the
// end of the text.
struct EngineParagraph {
    ::fonts::GlyphBuffer* buffer = nullptr;
    ::fonts::JustificationPolicy* policy = nullptr;
    std::u16string text;      // the content's raw text
    bool analysed = false;    // shaped and prepared for breaking
    bool softHyphens = false; // its text holds U+00AD
    // The graphic elements placed as object positions, by the code of their
    // entry; held by the content tree while the paragraph is current.
    std::vector<GraphicElementObject*> graphics;
    ~EngineParagraph();
    // Positions, the terminating one included.
    int32_t length() const;
    // The text index position p stands for.
    int32_t textIndexOf(int32_t p) const;
};

class TextBlockObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~TextBlockObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    Atom get_userData() { return userData_.get(); }
    void set_userData(Atom value) { userData_ = value; }
    bool get_applyNonLinearFontScaling() { return applyNonLinearFontScaling_ != 0; }
    void set_applyNonLinearFontScaling(bool value) { applyNonLinearFontScaling_ = value ? 1 : 0; }
    FontDescriptionObject* get_baselineFontDescription() { return baselineFontDescription_; }
    void set_baselineFontDescription(FontDescriptionObject* value) { baselineFontDescription_ = value; }
    double get_baselineFontSize() { return baselineFontSize_; }
    void set_baselineFontSize(double value);
    String* get_baselineZero();
    void set_baselineZero(String* value);
    ContentElementObject* get_content() { return content_; }
    void set_content(ContentElementObject* value);
    int32_t get_bidiLevel() { return bidiLevel_; }
    void set_bidiLevel(int32_t value);
    String* get_lineRotation();
    void set_lineRotation(String* value);
    TextLineObject* get_firstInvalidLine();
    TextLineObject* get_firstLine() { return firstLine_; }
    TextLineObject* get_lastLine() { return lastLine_; }
    String* get_textLineCreationResult() { return textLineCreationResult_; }
    TextJustifierObject* getTextJustifier() { return textJustifier_; }
    void setTextJustifier(TextJustifierObject* value);
    Atom getTabStops();
    void setTabStops(Atom value);
    int32_t findNextAtomBoundary(int32_t index) { return boundary(index, true, false); }
    int32_t findPreviousAtomBoundary(int32_t index) { return boundary(index, false, false); }
    int32_t findNextWordBoundary(int32_t index) { return boundary(index, true, true); }
    int32_t findPreviousWordBoundary(int32_t index) { return boundary(index, false, true); }
    TextLineObject* getTextLineAtCharIndex(int32_t index) { return lineAtCharIndex(index, false); }
    void releaseLineCreationData();
    void releaseLines(TextLineObject* first, TextLineObject* last);
    String* dump();
    TextLineObject* DoCreateTextLine(TextLineObject* previous, double width, double lineOffset, bool fit,
                                     TextLineObject* reuse);

    // ---- What elements and lines call
    void invalidateLines(TextLineObject* first, TextLineObject* last, bool contentChange);
    void invalidateRange(int32_t index, int32_t length, bool contentChange);
    // From the line holding index (or the first line) to the last one.
    void invalidateFrom(int32_t index);
    TextLineObject* lineAtCharIndex(int32_t index, bool quiet);
    void lineValidityChanged() {
        firstInvalidStale_ = 1;
        firstInvalidCache_.clear();
    }
    int32_t lineRotation() const { return lineRotation_; }
    void unlinkQuietly(TextLineObject* line);
    // Set once some element of the content had an event mirror.
    uint8_t contentHasMirrors = 0;

    // The line metrics of paragraph positions [first, end) (the paragraph's
    // builder asks them of embedded runs).
    void runMetrics(int32_t first, int32_t end, int32_t out[8]) { lineMetrics(first, end, out); }

private:
    int32_t boundary(int32_t index, bool forward, bool word);
    // Builds the paragraph from the content (raising script errors).
    void prepareLineCreationData();
    // Shapes the paragraph and prepares it for breaking.
    void analyseParagraph();
    // The eight line metrics of positions [first, end), 1/2048 pixel, y up.
    void lineMetrics(int32_t first, int32_t end, int32_t out[8]);
    TextLineObject* createLineLocked(TextLineObject* previous, double width, double lineOffset, bool fit,
                                     TextLineObject* reuse);
    // The engine's break of a line from position start (1/2048 pixel
    // widths); lineEnd is start when nothing fits.
    struct LineBreak {
        int32_t lineEnd, visibleEnd, nextStart;
        int32_t natural, justified;
        bool emergency, hasTabs, breakChanged;
    };
    LineBreak breakLine(int32_t start, double width, double lineOffset, bool fit);
    // Lines between the last one made and previous whose breaks took soft
    // hyphens' forms are broken again, so that the paragraph holds them.
    void replayBreaks(TextLineObject* previous);
    uint32_t creationSerial_ = 0;
    void setResult(const char* name);

    EngineParagraph* paragraph_ = nullptr;
    int32_t lineRotation_ = 0;
    int32_t baselineZero_ = 3;
    uint8_t applyNonLinearFontScaling_ = 1;
    HXgc::GCRCMember<FontDescriptionObject> baselineFontDescription_;
    double baselineFontSize_ = 12.0;
    HXgc::GCRCMember<ContentElementObject> content_;
    int32_t bidiLevel_ = 0;
    HXgc::GCRCMember<TextLineObject> firstInvalidCache_;
    uint8_t firstInvalidStale_ = 1;
    HXgc::GCRCMember<TextLineObject> firstLine_;
    HXgc::GCRCMember<TextLineObject> lastLine_;
    HXgc::GCRCMember<TextJustifierObject> textJustifier_;
    HXgc::GCRCMember<ObjectVectorObject> tabStops_;
    int32_t lineCreationState_ = 0;
    HXgc::GCRCMember<String> textLineCreationResult_;
    HXgc::GCAtomSlot userData_;
};

class TextBlockClass : public ClassClosure {
public:
    explicit TextBlockClass(VTable* cvtable) : ClassClosure(cvtable, TextBlockObject::createFor) {}
};

// One atom of a line: a cluster of its glyph stream.
struct LineAtom {
    int32_t left = 0, right = 0, top = 0, bottom = 0, center = 0; // 1/2048 pixel, y down
    int32_t begin = 0, end = 0;                                   // text indices
    int32_t bidiLevel = 0;
    int32_t rotation = 0;
    bool wordBoundaryOnLeft = false;
    // The container of the atom's graphic (a child of the line), or null.
    ScriptObject* graphicContainer = nullptr;
};

// A graphic the line's walk met: its code in the paragraph, its place
// (1/2048 pixel, y up).
struct PlacedGraphic {
    uint32_t code;
    int32_t x, y;
    // The turn of the run it stands in and its own (quarter turns
    // counter-clockwise).
    int32_t runTurn = 0, ownTurn = 0;
};

// A glyph of the line as its node draws it.
struct LineGlyph {
    ::fonts::FontFace* face;
    uint32_t glyph;
    int32_t size; // 1/2048 pixel an em
    uint32_t argb;
    int32_t x, y; // 1/2048 pixel, y up
    // The font description's CFF hinting (1 horizontal stems) and
    // rendering mode (0 "cff", 1 "normal") codes.
    uint32_t hinting = 1, mode = 0;
    // The turn of the embedded run it stands in (a quarter counter-clockwise
    // a step, y up), 0 outside one.
    int32_t rotation = 0;
};

class TextLineObject : public ContainerObject {
public:
    static constexpr double kPixels = 2048.0;

    // The line as its display node reads it: its boxes, glyph counts, the
    // flags that route its glyphs and a replay of its glyph stream.
    class LineSource : public player::richtext::TextLineSource {
    public:
        explicit LineSource(const TextLineObject* line) : line_(line) {}
        player::SRECT lineBounds() const override;
        int32_t deviceGlyphCount() const override;
        int32_t engineGlyphCount() const override;
        bool rendersThroughContext() const override;
        bool isDeviceFace(const ::fonts::FontFace* face) const override;
        bool walkLine(const ::fonts::LineCallbacks& callbacks) const override;

    private:
        const TextLineObject* line_;
    };

    using ContainerObject::ContainerObject;
    ~TextLineObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    Atom get_userData() { return userData_.get(); }
    void set_userData(Atom value) { userData_ = value; }
    TextBlockObject* get_textBlock() { return textBlock_; }
    bool get_hasGraphicElement() { return hasGraphics_ != 0; }
    bool get_hasTabs() { return hasTabs_ != 0; }
    TextLineObject* get_nextLine() { return nextLine_; }
    TextLineObject* get_previousLine() { return previousLine_; }
    double get_ascent() { return metrics_[6] / kPixels; }
    double get_descent() { return -metrics_[7] / kPixels; }
    double get_textHeight() { return (metrics_[6] - metrics_[7]) / kPixels; }
    double get_textWidth() { return textWidth_; }
    double get_totalAscent() { return std::max(metrics_[6], graphicsTop_) / kPixels; }
    double get_totalDescent() { return std::max(-metrics_[7], -graphicsBottom_) / kPixels; }
    double get_totalHeight() { return get_totalAscent() + get_totalDescent(); }
    int32_t get_textBlockBeginIndex() { return beginIndex_; }
    int32_t get_rawTextLength() { return rawTextLength_; }
    double get_specifiedWidth() { return specifiedWidth_; }
    double get_unjustifiedTextWidth() { return unjustifiedTextWidth_; }
    int32_t get_atomCount() { return int32_t(atoms_.size()); }
    Atom get_mirrorRegions();
    String* get_validity();
    void set_validity(String* value);
    int32_t getAtomIndexAtPoint(double x, double y);
    int32_t getAtomIndexAtCharIndex(int32_t index);
    ScriptObject* getAtomBounds(int32_t atom);
    int32_t getAtomBidiLevel(int32_t atom) { return checked(atom).bidiLevel; }
    String* getAtomTextRotation(int32_t atom);
    int32_t getAtomTextBlockBeginIndex(int32_t atom) { return checked(atom).begin; }
    int32_t getAtomTextBlockEndIndex(int32_t atom) { return checked(atom).end; }
    double getAtomCenter(int32_t atom) { return checked(atom).center / kPixels; }
    bool getAtomWordBoundaryOnLeft(int32_t atom) { return checked(atom).wordBoundaryOnLeft; }
    DisplayObject* getAtomGraphic(int32_t atom);
    double getBaselinePosition(String* baseline);
    String* dump();

    // ---- What the block uses
    enum Validity : int32_t { kValid = 0, kPossiblyInvalid = 1, kInvalid = 2, kStatic = 3 };
    int32_t validity() const { return validity_; }
    // Stores without telling the block.
    void setValidityQuietly(int32_t v) { validity_ = v; }
    void setTextBlock(TextBlockObject* block) { textBlock_ = block; }
    void setNext(TextLineObject* line) { nextLine_ = line; }
    void setPrevious(TextLineObject* line) { previousLine_ = line; }
    TextLineObject* nextLine() const { return nextLine_; }
    TextLineObject* previousLine() const { return previousLine_; }
    int32_t startPosition() const { return start_; }
    int32_t endPosition() const { return end_; }
    int32_t rawTextLength() const { return rawTextLength_; }
    void setRawTextLength(int32_t n) { rawTextLength_ = n; }
    int32_t beginIndex() const { return beginIndex_; }

    struct Layout {
        int32_t start, visibleEnd, end;
        int32_t beginIndex, visibleEndIndex, endIndex;
        double width;
        int32_t unjustified, justified; // 1/2048 pixel
        bool hasTabs;
        int32_t metrics[8];
        int32_t rotation;
        // Made for content whose compatibility record lacks the text-line
        // rendering switch: its engine-font glyphs go through a glyph
        // renderer context of the node (advanced anti-aliasing).
        bool renderCompatibility = false;
        // The break took a soft hyphen's form into the paragraph; the fit
        // flag it was made with.
        bool breakChanged = false;
        bool fit = false;
        double lineOffset = 0;
    };
    // Line initialisation over the paragraph's entries [start, visibleEnd)
    // with the trailing ones to end; an empty line without a paragraph.
    void initialise(const Layout& layout, EngineParagraph* paragraph);
    // The glyphs the node draws.
    const std::vector<LineGlyph>& glyphs() const { return glyphs_; }
    // How many of the glyphs are in device fonts.
    int32_t deviceGlyphCount() const { return deviceGlyphs_; }
    bool rendersThroughContext() const { return renderCompatibility_ != 0; }
    const player::richtext::TextLineSource& lineSource() const { return source_; }
    bool breakChangedParagraph() const { return breakChanged_ != 0; }
    bool madeWithFit() const { return fit_ != 0; }
    double specifiedWidth() const { return specifiedWidth_; }
    double lineOffset() const { return lineOffset_; }
    // The positions a line broken again ends at.
    void setBreakPositions(int32_t visibleEnd, int32_t end) {
        visibleEnd_ = visibleEnd;
        end_ = end;
    }
    uint32_t creationSerial = 0;
    // The line's ink box before the line's rotation turns it, twips of its
    // own space (empty without glyphs).
    const player::SRECT& glyphBounds() const { return glyphBounds_; }
    // The line's rotation code (0 none, 1 a quarter counter-clockwise, 2 a
    // half, 3 a quarter clockwise).
    int32_t rotationCode() const { return rotation_; }
    ObjectVectorObject* mirrorRegions() const { return mirrorRegions_; }
    // The regions of the elements with an event mirror over the text from
    // begin to end.
    void buildMirrorRegions(ContentElementObject* content, int32_t begin, int32_t end);

    // Mouse events reaching the line go on to the mirrors of its regions.
    bool hasListenerFor(String* type, bool checkAccess) override;
    void invokeListeners(EventObject* event, player::PlayerQvmCore* core, bool isStage) override;

private:
    const LineAtom& checked(int32_t atom);
    // A stage point (pixels) in the line's space.
    void stageToLine(double x, double y, double& lx, double& ly);
    // Shows the graphics the line's walk met as its children.
    void placeGraphics(const std::vector<PlacedGraphic>& graphics, EngineParagraph* paragraph);
    // The stream the dump writes; null for an empty line.
    void freeStream();

    HXgc::GCRCMember<TextBlockObject> textBlock_;
    HXgc::GCRCMember<TextLineObject> nextLine_;
    HXgc::GCRCMember<TextLineObject> previousLine_;
    int32_t validity_ = kValid;
    int32_t start_ = 0, visibleEnd_ = 0, end_ = 0;
    int32_t rawTextLength_ = 0;
    int32_t beginIndex_ = 0;
    double specifiedWidth_ = 0, unjustifiedTextWidth_ = 0, textWidth_ = 0;
    uint8_t hasTabs_ = 0;
    int32_t metrics_[8] = {};
    int32_t rotation_ = 0;
    uint8_t renderCompatibility_ = 0;
    uint8_t breakChanged_ = 0, fit_ = 0;
    double lineOffset_ = 0;
    int32_t graphicsTop_ = 0, graphicsBottom_ = 0;
    uint8_t hasGraphics_ = 0;
    std::vector<LineAtom> atoms_;
    std::vector<LineGlyph> glyphs_;
    int32_t deviceGlyphs_ = 0;
    player::SRECT inkBounds_, glyphBounds_;
    player::SRECT layoutBounds_;
    ::fonts::LineStream* stream_ = nullptr;
    LineSource source_{this};
    HXgc::GCRCMember<ObjectVectorObject> mirrorRegions_;
    HXgc::GCAtomSlot userData_;
};

class TextLineClass : public ClassClosure {
public:
    explicit TextLineClass(VTable* cvtable) : ClassClosure(cvtable, TextLineObject::createFor) {}
};

class TextLineMirrorRegionObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~TextLineMirrorRegionObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    TextLineObject* get_textLine() { return textLine; }
    TextLineMirrorRegionObject* get_nextRegion() { return nextRegion; }
    TextLineMirrorRegionObject* get_previousRegion() { return previousRegion; }
    ScriptObject* get_mirror() { return mirror; }
    ContentElementObject* get_element();
    ScriptObject* get_bounds() { return bounds; }

    HXgc::GCRCMember<TextLineObject> textLine;
    HXgc::GCRCMember<TextLineMirrorRegionObject> nextRegion;
    HXgc::GCRCMember<TextLineMirrorRegionObject> previousRegion;
    HXgc::GCRCMember<ScriptObject> mirror;
    HXgc::GCRCMember<ContentElementObject> element;
    HXgc::GCRCMember<ScriptObject> bounds;
    double left = 0, top = 0, right = 0, bottom = 0; // pixels, y down
    uint8_t pointerOver = 0;
};

class TextLineMirrorRegionClass : public ClassClosure {
public:
    explicit TextLineMirrorRegionClass(VTable* cvtable)
        : ClassClosure(cvtable, TextLineMirrorRegionObject::createFor) {}
};

} // namespace qvmplus
