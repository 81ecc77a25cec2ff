// The engine of a text field: its flag word, its text as lines of
// formatted characters, the interned character and paragraph formats, the
// mapping between character indexes and line positions, and the conversion
// of twips into the layout units of its device. A field is made for an
// edit-text node from its definition tag, or without a node to measure
// text in a movie's fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/display/RichEdit.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/text/device/EChar.h"
#include "player/text/device/ECharFormat.h"
#include "player/text/device/EDevice.h"
#include "player/text/device/EParaFormat.h"
#include "player/text/device/RestrictSet.h"
#include "player/text/richedit/OffscreenTextSurface.h"
#include "player/text/richedit/WideText.h"

namespace hostcg {
class BitmapContext;
}

namespace player {
struct VantelKey;
class IGPUCompositing;
class RasterContext;
class SBitmapCore;
class ScriptPlayer;
class SObject;
class TextGlyphRenderer;
struct CharacterRecord;
} // namespace player

namespace player::richtext {

class RichEdit;
class RichEditHost;

// Paints a drawn surface through node: its pixels copied into bitmap (made
// or resized as needed) and painted by a bitmap fill of the node over the
// surface's rectangle, whose top-left lands on device pixel (ox, oy). False
// when the bitmap cannot be had.
bool paintSurfaceThrough(SObject* node, RasterContext* raster, const hostcg::BitmapContext& surface,
                         int32_t ox, int32_t oy, std::unique_ptr<SBitmapCore>& bitmap,
                         int32_t contentVersion);
// The surface's pixels copied into store (made or resized as needed); null
// when it cannot be had.
SBitmapCore* storeSurfacePixels(RasterContext* raster, const hostcg::BitmapContext& surface,
                                std::unique_ptr<SBitmapCore>& store);

// One run of a line as drawing measures it: its characters and width.
struct LineRun {
    int32_t count = 0;
    double width = 0;
};

// What measuring a line's runs answers: its paragraph format, the left
// indentation and both margins (layout units) and the runs.
struct LineLayout {
    const EParaFormat* para = nullptr;
    int32_t indent = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    const std::vector<LineRun>* runs = nullptr;
};

// One line of text; its last character may end the paragraph.
class ELine {
public:
    // Room kept beyond the characters when the array is reallocated.
    static constexpr int32_t kSpareChars = 64;

    explicit ELine(RichEdit* owner) : owner_(owner) {}
    ~ELine();
    ELine(const ELine&) = delete;
    ELine& operator=(const ELine&) = delete;

    // Inserts (or, over a character that does not end a paragraph,
    // overwrites with) n characters at position, clamped to the line. False
    // when the array cannot grow; the line is then unchanged.
    bool insertChars(int32_t position, const EChar* characters, int32_t n, bool overwrite);
    void deleteChars(int32_t position, int32_t n);
    void clearCache();

    const EChar* chars() const { return chars_; }
    int32_t charCount() const { return charCount_; }
    int32_t charCapacity() const { return charCapacity_; }
    bool endsParagraph() const { return charCount_ > 0 && chars_[charCount_ - 1].endsParagraph(); }

    bool metricsValid = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;
    // The line's runs as measureLineRuns cached them; dropped with any
    // change.
    std::vector<LineRun> runCache;
    bool runsValid = false;

private:
    bool reserve(int32_t capacity);

    RichEdit* owner_;
    EChar* chars_ = nullptr;
    int32_t charCount_ = 0;
    int32_t charCapacity_ = 0;
};

// The style sheet attached to a field, as the field applies its styles.
class StyleSheetImpl {
public:
    virtual ~StyleSheetImpl() = default;
    // The style of key (a lower-cased tag name, or "." and a class name):
    // its character and paragraph parts applied onto the two formats and
    // its display value. False when the sheet has no such style.
    virtual bool applyStyle(const std::string& key, ECharFormat& charFormat, EParaFormat& paraFormat,
                            int32_t& display) const = 0;
    // The same style given to the characters [begin, end) of field, which
    // lays them out again; false when the sheet has no such style.
    virtual bool applyToRange(const std::string& key, RichEdit& field, int32_t begin, int32_t end) const {
        (void)key;
        (void)field;
        (void)begin;
        (void)end;
        return false;
    }
};

// The link under the mouse of a field with a style sheet: 0 none, 1 hover,
// 2 active (button down), its range, and its characters as they were
// before the hover style went over them.
struct AnchorStyle {
    int32_t state = 0;
    int32_t begin = -1, end = -1;
    std::vector<EChar> saved;
};

// An image of HTML text: the record an img element makes, in text order.
// Its placement and the nodes it loads belong to image layout.
struct ImageTag {
    // The index of its placeholder character.
    int32_t position = 0;
    std::string source;
    bool isFile = false;
    int32_t width = 0, height = 0;
    bool hasWidth = false, hasHeight = false;
    std::string alt;
    bool hasAlt = false;
    std::string linkUrl, linkTarget;
    bool alignRight = false;
    bool hasAlign = false;
    int32_t hspace = 8, vspace = 8;
    bool hasHspace = false, hasVspace = false;
    bool checkPolicyFile = false;
    bool atTextStart = false;
    std::string id;
    bool hasId = false;
    SObject* node = nullptr;
    SObject* maskNode = nullptr;
    // The field rectangle (twips) maskNode was made for.
    SRECT maskRect{};
    // Where layout put it: the top of its box (layout units from the top
    // of the text); 0 beside no text (any more), 1 waiting below another
    // image of its side, 2 floating; the paragraph's margin (pixels) when it
    // was placed.
    int32_t top = 0;
    int32_t placement = 0;
    int32_t leftOffset = 0, rightOffset = 0;
    bool loaded = false;
    // Its loader could not be made or started: not tried again.
    bool loadFailed = false;
};

// A run of characters with the same character and paragraph formats.
struct FormatRun {
    int32_t begin = 0, end = 0;
    friend bool operator==(const FormatRun&, const FormatRun&) = default;
};

struct LineLocation {
    int32_t line = 0;
    int32_t offset = 0;
    friend bool operator==(const LineLocation&, const LineLocation&) = default;
};

class RichEdit final : public player::RichEdit, public TextDeviceOwner {
public:
    // ---- The flag word. The low 16 bits are the definition tag's.
    static constexpr uint32_t kHasFont = 0x1;
    static constexpr uint32_t kHasMaxLength = 0x2;
    static constexpr uint32_t kHasTextColor = 0x4;
    static constexpr uint32_t kReadOnly = 0x8;
    static constexpr uint32_t kPassword = 0x10;
    static constexpr uint32_t kMultiline = 0x20;
    static constexpr uint32_t kWordWrap = 0x40;
    static constexpr uint32_t kHasText = 0x80;
    static constexpr uint32_t kUseOutlines = 0x100;
    static constexpr uint32_t kHtml = 0x200;
    static constexpr uint32_t kWasStatic = 0x400;
    static constexpr uint32_t kBorder = 0x800;
    static constexpr uint32_t kNoSelect = 0x1000;
    static constexpr uint32_t kHasLayout = 0x2000;
    static constexpr uint32_t kAutoSize = 0x4000;
    static constexpr uint32_t kHasFontClass = 0x8000;
    static constexpr uint32_t kEditorShown = 0x20000;
    static constexpr uint32_t kScrollHSet = 0x80000;
    static constexpr uint32_t kRichClipboard = 0x100000;
    static constexpr uint32_t kBackground = 0x200000;

    // Largest table sizes whose arrays fit in 32 bits.
    static constexpr int32_t kMaxCharFormats = 48806446;
    static constexpr int32_t kMaxParaFormats = 71582788;
    static constexpr int32_t kNoOwnerVersion = 22;
    static constexpr int32_t kEmptyCoordinate = 0x7FFFFFF;
    // The auto-size rectangle of a field made by script (twips).
    static constexpr int32_t kScriptFieldExtent = 2000;
    // The scale of twips to pixels, 16.16 and float.
    static constexpr int32_t kFixedTwipScale = 3276;
    static constexpr int32_t kFixedPixelScale = 0x140000;
    // Tallest line (in the renderer's scale) drawn with the anti-aliased
    // glyph renderer.
    static constexpr int32_t kMaxRenderLineHeight = 5120;
    static constexpr const char* kDefaultFontName = "Times New Roman";
    static constexpr int32_t kDefaultFontSize = -240;

    // A field of an edit-text node; its state comes from the node's
    // definition tag.
    RichEdit(RichEditHost* host, SObject* node);
    // A field without node that measures text of movie in format.
    RichEdit(RichEditHost* host, ScriptPlayer* movie, const ECharFormat& format);
    ~RichEdit() override;
    RichEdit(const RichEdit&) = delete;
    RichEdit& operator=(const RichEdit&) = delete;

    // The initial character format from the definition tag; with para, the
    // tag's layout too.
    void loadTagFormat(ECharFormat& format, EParaFormat* para);
    // The colour of the default format and every interned format.
    void setTextColor(SRGB color);
    // Replaces the whole text with text (UTF-8 from version 6, code-page
    // bytes before), in the current formats.
    void setPlainText(const std::string& text);

    // ---- Lines
    // An empty line at min(max(index, 0), lineCount); false when it cannot
    // be allocated.
    bool insertLine(int32_t index);
    // Lines first to last inclusive.
    void removeLines(int32_t first, int32_t last);
    int32_t lineCount() const { return int32_t(lines_.size()); }
    ELine* line(int32_t index) const {
        return index >= 0 && index < lineCount() ? lines_[size_t(index)] : nullptr;
    }
    // Called by the lines as their characters change.
    void addToTextLength(int32_t delta) {
        textLength += delta;
        ++charEdits;
    }
    // Counts the line edits (characters inserted, overwritten, deleted or
    // moved between lines): a key that left it alone changed no text.
    uint64_t charEdits = 0;

    // ---- Character indexes
    LineLocation locate(int32_t index) const;
    int32_t indexOf(int32_t lineIndex, int32_t offset) const;
    bool charAt(int32_t index, EChar& out) const;
    int32_t lineLength(int32_t lineIndex) const;
    // -1 names the caret's line; -1 for another invalid index.
    int32_t paragraphLineLength(int32_t lineIndex) const;
    // The whole text as code units.
    std::u16string wideText() const;
    // Deletes the characters [begin, end), joining lines where a paragraph
    // end goes; false for an empty or invalid range.
    bool deleteRange(int32_t begin, int32_t end);
    // Inserts text at the caret in the current formats, a CR or LF ending
    // its line, without filters or layout; the caret follows. False when
    // the field cannot grow.
    bool insertText(const std::u16string& text);

    // ---- Selection and editing
    // Stores the selection clamped to the text and answers the selection
    // notification's result; with takeFormat the current formats come from
    // the text at the caret.
    int32_t setSelection(int32_t begin, int32_t end, bool noScroll = true, bool remember = false,
                         bool takeFormat = true, bool force = false);
    // The one insertion of every text: replaces the selection by count
    // characters in the current formats. Typed input (the user's) goes
    // through the restriction, maxChars, case substitution and overwrite.
    void insertAtCaret(const char16_t* characters, int32_t count, bool typed, bool noScroll);
    void replaceSelection(const std::u16string& text, bool typed);
    void deleteSelection(bool takeFormat);
    // One character typed by the user; false when a "textInput" listener
    // refused it.
    bool typeChar(char16_t character);
    // Null clears the restriction; an empty pattern refuses everything
    // from version 9 on.
    void setRestrict(const std::string* pattern);
    // Null without a restriction.
    const std::string* getRestrict() const { return hasRestrict ? &restrictText : nullptr; }
    bool acceptsText(const char16_t* characters, int32_t count, bool typed);
    // Whether the restriction filters typed input, building it into set.
    bool restrictionApplies(RestrictSet& set);

    // ---- Editing commands and keys
    // A key from the view: a special key through the key bindings, a
    // character typed; 1 when the field used it.
    int32_t handleKey(const VantelKey& key);
    // The command of that name when it may run: its answer, else 0.
    int32_t performCommand(const char* name);
    bool canPerformCommand(const char* name) override;
    // The word walks of the word commands and of word selection.
    int32_t previousWordStart(int32_t index);
    int32_t nextWordEnd(int32_t index);
    int32_t wordEndAt(int32_t index);
    bool clipboardHasText() const;
    // Every character of the text with its formats, line after line: what
    // a key's change test compares instead of two HTML exports.
    std::vector<EChar> snapshotChars() const;
    void cut();
    void copy();
    int32_t paste();

    // ---- Whole text: HTML import
    // Replaces the text, parsed as HTML or taken plain; 1 when it changed.
    int32_t setHtmlText(const std::string& text, bool asHtml);
    // Narrow text (UTF-8 from version 6, code-page bytes before) at the
    // caret, with typed as the insertion's typed flag.
    void insertText(const char* bytes, int32_t count, bool typed);
    // Unlinks the images whose placeholders lie in [begin, end); those after
    // move back.
    void dropImageTags(int32_t begin, int32_t end);
    const std::vector<ImageTag>& imageTags() const { return imageTags_; }
    bool hasEmbeddedImages() const override { return !imageTags_.empty(); }
    // A file image's loader finished: with both sizes given the picture is
    // scaled to them; else the text is laid out again at its natural size.
    void imageLoaded(SObject* node) override;

    // ---- Text export
    // The HTML export, the kept source under a style sheet, or the plain
    // text with "\r" ends for a plain field.
    std::string getHtmlText();
    std::string exportHtml(int32_t begin, int32_t end);
    // Narrow text: LF as separator, CR left out.
    std::string getText(int32_t begin, int32_t end, const char* separator = "\r");
    // UTF-16 text: CR left out, LF as separator (when given).
    std::u16string getWideText(int32_t begin, int32_t end, char16_t separator = 0);
    void copyWideText(std::u16string& holder, int32_t begin, int32_t end) {
        holder = getWideText(begin, end);
    }
    std::vector<FormatRun> formatRuns(int32_t begin, int32_t end) const;
    const ECharFormat* charFormatAt(int32_t index) const {
        return index >= 0 && index < charFormatCount() ? &charFormats_[size_t(index)] : nullptr;
    }
    const EParaFormat* paraFormatAt(int32_t index) const {
        return index >= 0 && index < paraFormatCount() ? &paraFormats_[size_t(index)] : nullptr;
    }
    // The characters of the range, ended by one with code 0; restoreChars
    // writes them back from begin.
    std::vector<EChar> saveChars(int32_t begin, int32_t end) const;
    void restoreChars(int32_t begin, const std::vector<EChar>& saved);

    // ---- Composition, focus and bound variables
    void notifySelectionChanged(int32_t flag);
    void selectComposition();
    void setComposition(const char16_t* text, int32_t count, int32_t caretBegin, int32_t caretEnd);
    void replaceComposition(const char16_t* text, int32_t count);
    void commitComposition(const char16_t* text, int32_t count);
    void insertComposition(const std::u16string& text, bool commit) override;
    void setFocused(bool focused);
    void onFocusOut();
    void rememberSelection() {
        lastBegin = selectionBegin;
        lastEnd = selectionEnd;
    }
    void restoreSelection();
    bool isNotPassword() const { return !(flags & kPassword); }
    void updateInputRect();
    void setVariable(const std::string& name);
    void bindVariable();
    void storeVariable();
    int32_t updateFromVariable();
    void bindTextVariable() override { updateFromVariable(); }
    void focusChanged(bool focused) override { setFocused(focused); }
    void saveState(int32_t state[4], uint8_t& flag) const override;
    void restoreState(const std::string& text, const int32_t state[4], uint8_t flag) override;
    bool isReadOnly() const override { return (flags & kReadOnly) != 0; }
    void selectAll() override { setSelection(0, textLength, false, false, true, false); }

    // ---- Formats
    // The index of the first equal entry, else of an appended copy; -1 when
    // the table is full or cannot grow.
    int32_t internCharFormat(const ECharFormat& format);
    int32_t internParaFormat(const EParaFormat& format);
    int32_t charFormatCount() const { return int32_t(charFormats_.size()); }
    int32_t paraFormatCount() const { return int32_t(paraFormats_.size()); }
    int32_t charFormatCapacity() const { return charFormatCapacity_; }
    int32_t paraFormatCapacity() const { return paraFormatCapacity_; }
    const ECharFormat& charFormat(int32_t index) const { return charFormats_[size_t(index)]; }
    const EParaFormat& paraFormat(int32_t index) const { return paraFormats_[size_t(index)]; }
    // Looks the style up in the attached sheet (lower-cased; "." before a
    // class name) and applies it to the default formats; the style's
    // display value goes to the top of the format stack. False when no
    // sheet or no style.
    bool applyStyle(const std::string& name, bool isTag, FormatState* top);
    void attachStyleSheet(const StyleSheetImpl* sheet) { styleSheet_ = sheet; }
    // Attaches sheet (null detaches) and imports the text again under it.
    void setStyleSheet(const StyleSheetImpl* sheet) {
        styleSheet_ = sheet;
        reapplyStyleSheet();
    }
    // With a sheet: the kept source (taken), else the HTML export of the
    // whole text, set again as HTML. Without one nothing happens.
    void reapplyStyleSheet();
    const StyleSheetImpl* styleSheet() const { return styleSheet_; }
    // The mouse at point (twips of the field's node), the button down or
    // not: the link under it takes the sheet's "A:hover" or "A:active"
    // style, and the one it left gets its own characters back.
    void updateLinkHover(SPOINT point, bool buttonDown);
    // Forgets the hovered link without restoring it (the text was replaced).
    void resetAnchorStyle() { anchorStyle_ = AnchorStyle(); }

    // ---- The pointer: selection, touch scroll and links
    // The mouse events of handleMouse.
    static constexpr int32_t kMousePress = 0;
    static constexpr int32_t kMouseMove = 1;
    static constexpr int32_t kMouseRelease = 2;
    static constexpr int32_t kMouseCancel = 3;
    static constexpr int32_t kMousePosition = 4;
    // A pointer event at point (twips of the field's node); raw is the
    // same point in the view's pixels, which the link tap tolerance is
    // measured in. The answer tells the view whether the field used it.
    int32_t handleMouse(SPOINT point, SPOINT raw, int32_t kind, int32_t clickCount);
    // The line and offset under a point of layout units: nearest rounds to
    // the closer character edge; exact gives (-1, -1) below every line.
    LineLocation hitTestLine(int32_t x, int32_t y, bool nearest, bool exact);
    int32_t charIndexAt(int32_t x, int32_t y);
    // The link under point (twips of the field's node): false without one;
    // url and target are those of the image or the characters there.
    bool linkAt(SPOINT point, std::string& url, std::string& target);
    // "event:" links tell script; the rest are followed ("_self" without
    // target).
    void activateLink(const std::string& url, const std::string& target);
    // 0 normal, 1 selection (touch devices).
    void setTextInteractionMode(int32_t mode);
    // The focused field while a selection is dragged outside it: at most
    // one line or step every 100 ms; true when it scrolled.
    bool autoScrollDrag();
    bool isSelectable() const { return !(flags & kNoSelect); }
    bool isSelecting() const { return selecting; }
    // The selection [begin, end) widened to the current unit (words,
    // paragraphs).
    void selectByUnit(int32_t begin, int32_t end);

    // ---- Embedded images
    // Layout's bookkeeping: the characters and height of the lines before
    // the first line laid out.
    void recordLinesBefore(int32_t firstLine);
    // After line lineIndex settled with kept characters: the images whose
    // placeholders it holds float from below it, and the next line gets
    // the margins of the images beside it. firstImage places an image at
    // the text's start before line 0.
    void placeImagesAfterLine(int32_t kept, int32_t lineIndex, bool firstImage);
    // Images whose placeholders lie in the last line go below the text.
    void placeOverflowImages();
    void positionImageX(ImageTag& image);
    void positionImageY(ImageTag& image, int32_t above);
    void positionImages();
    // The image's node is still the field's child (else it is forgotten).
    bool imageNodeAlive(ImageTag& image);
    // The image's box height in layout units.
    int32_t imageBoxHeight(const ImageTag& image);
    // The image's node, made through the field's script object.
    void loadImage(ImageTag& image);
    // A symbol image's node is there: its size given or read, its mask.
    void finishSymbolImage(ImageTag& image);
    // The shape that clips the image to the field's rectangle, made anew
    // (createMask), when that rectangle changed (refreshMask), or taken
    // away with its relation (removeMask).
    void createMask(ImageTag& image);
    void refreshMask(ImageTag& image);
    void removeMask(ImageTag& image);

    int32_t toDeviceUnits(int32_t value, bool vertical);
    double deviceToPixels(int32_t value) const;
    void invalidateAllMetrics();
    void clearFloatMargins();
    // Takes the node's rectangle; true when the metrics were invalidated.
    bool setBounds(const SRECT& rect);
    // Decides whether the anti-aliased glyph renderer draws the field.
    void useAntiAliasedRenderer();

    // ---- Line layout (layout units)
    // Ascent, descent, leading and height of the line, cached in it.
    void lineMetrics(int32_t lineIndex);
    const EParaFormat& lineParaFormat(int32_t lineIndex) const;
    bool lineStartsParagraph(int32_t lineIndex) const;
    // Indent (on a paragraph's first line), block indent, bullet and left
    // margin.
    int32_t lineStartOffset(int32_t lineIndex);
    int32_t lineLeftMargin(int32_t lineIndex);
    int32_t lineRightMargin(int32_t lineIndex);
    int32_t lineStartX(int32_t lineIndex);
    // The x of character to of the line (or with widthOnly the width from
    // from to to), measured from from at startX (kLineStart: the line's
    // start x), the alignment shift added unless noAlign.
    static constexpr double kLineStart = -1e300;
    double measure(int32_t lineIndex, int32_t from, int32_t to, bool widthOnly, bool noAlign,
                   double startX = kLineStart);
    // The same positions from the line's cached runs; lineEnd receives
    // the x of the line end.
    double xOfChar(int32_t lineIndex, int32_t index, double* lineEnd, bool noAlign);
    // The index whose xOfChar is x, else the first whose x is greater.
    int32_t charAtX(int32_t lineIndex, double x, bool noAlign);
    LineLayout measureLineRuns(int32_t lineIndex);
    // Lays the lines out again from first, leaving the last keep lines.
    void relayout(int32_t first, int32_t keep);
    // The three generations: from content version 8 (returns the
    // paragraph's last line), before 8, and refitting after typing into
    // content of version 6 and earlier.
    int32_t wrapParagraph(int32_t lineIndex, int32_t hint);
    void wrapLine(int32_t lineIndex, int32_t hint);
    void refitLine(int32_t lineIndex);
    // Lays out again the paragraph that holds character index only.
    void relayoutParagraphOf(int32_t index);
    // Runs the device measured for layout and queries (a counter).
    int64_t measuredRuns = 0;

    // ---- Text queries and scrolling
    int32_t maxScrollV();
    void setScrollV(int32_t lineIndex);
    int32_t scrollByLines(int32_t delta);
    int32_t visibleLineCount();
    int32_t maxScrollH();
    void setScrollH(int32_t value);
    void scrollToCaret();
    int32_t heightAbove();
    int32_t textWidth();
    int32_t uniformLineHeight();
    int32_t textHeight();
    struct LineMetricsAnswer {
        double x = 0, width = 0, ascent = 0, descent = 0, height = 0, leading = 0;
    };
    bool getLineMetrics(int32_t lineIndex, LineMetricsAnswer& out);
    int32_t getLineOffset(int32_t lineIndex) const;
    int32_t getLineLength(int32_t lineIndex) const;
    // Null for an invalid line (false).
    bool getLineText(int32_t lineIndex, std::u16string& out) const;
    int32_t getLineIndexOfChar(int32_t index) const;
    int32_t getFirstCharInParagraph(int32_t index) const;
    int32_t paragraphEnd(int32_t index) const;
    int32_t getParagraphLength(int32_t index) const;
    // Points in pixels of the field's coordinates.
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getLineIndexAtPoint(double x, double y);
    // Twips of the field; false for none.
    bool getCharBoundaries(int32_t index, bool atEnd, SRECT& out);
    // The box of the text at the caret (the selection's active end; no
    // wider than the caret at the end of the text); false while the caret's
    // line is scrolled out of view.
    bool caretRect(SRECT& out) const override;

    // ---- Auto size, device matrix and scroll notification
    bool updateDeviceMatrix();
    const SRECT& applyAutoSize();
    // The width or height setter: the right or bottom edge of the bounds
    // after auto-size moves to the left or top edge plus pixels; true when
    // the rectangle changed (the field is then laid out again).
    bool setExtent(bool width, double pixels);
    void setAutoSize(int32_t kind);
    // What the field's host tells script of scroll changes.
    void notifyScroll(uint32_t changeFlags, bool* changed);

    bool isRichTextEditor() const override { return !(flags & kPassword); }
    bool isPasswordField() const { return (flags & kPassword) != 0; }

    // ---- TextDeviceOwner
    uint32_t fieldFlags() const override { return flags; }
    int32_t contentVersion() override;
    ScriptPlayer* fontMovie() const override { return movie_; }
    void flagContentError() override;
    const ColorTransform& fieldColorTransform() const override { return colorTransform; }
    const MATRIX& fieldDeviceMatrix() const override { return deviceMatrix; }
    bool drawsAsMask() const override;
    IGPUCompositing* gpuInterface() const override;
    int32_t sampleFactor() const override;
    bool edgeTarget(bool field, EdgeTarget& out) override;
    SObject* ownerNode() const override { return owner_; }
    bool targetPixelSize(int32_t& width, int32_t& height) const override;

    // ---- Line breaking
    // The language of the field's font as its content file records it; 1
    // when nothing better is known.
    int32_t languageCode() override;
    // A word may end after the character at index.
    bool isBreakAfter(int32_t index);
    bool isWordBoundary(int32_t index);
    bool systemDoubleByte() const;

    // The field's own edge lists, which embedded-font drawing fills: the
    // background and border, and the text area's clip.
    EEdgeList fieldEdges[2];

    // ---- Drawing
    // One drawing pass: the background and border, then the visible lines
    // from scrollV, run by run, with underlines and bullets. target is the
    // surface of device text (null for embedded fonts, whose glyphs become
    // the node's edges); clip and deviceRect (device units) are optional.
    void draw(DeviceClipScope* target, bool prepare, const SRECT* clip, const SRECT* deviceRect);
    // Device text in software: the field drawn into a surface of its own
    // over its visible part, added to the node's edges as a bitmap-filled
    // rectangle. False when nothing was drawn.
    bool renderOffscreen(RasterContext* raster);
    void releaseOffscreenSurface();
    // The surface, its bitmap and both of the field's edge lists go.
    void releaseDrawingCaches();
    bool hasFieldEdges() const;
    // How many lines the field's passes have passed over as lying wholly
    // above the area they could show.
    int64_t linesSkipped() const { return linesSkipped_; }
    // A password run as drawn and measured: U+25CF for every character
    // when the view client masks, else "*".
    void maskPassword(std::vector<EChar>& run) const;

    // ---- What the render walk draws through
    REdge* backgroundEdges() const override { return fieldEdges[0].edges; }
    RColor* backgroundFills() const override { return fieldEdges[0].colors; }
    REdge* clipEdges() const override { return fieldEdges[1].edges; }
    RColor* clipFill() const override { return fieldEdges[1].colors; }
    void setDrawTransform(const ColorTransform& transform) override { colorTransform = transform; }
    void drawEdges(const DrawState& state) override;
    void buildGlyphEdges(RasterContext* raster, const DrawState& state, RColor* clip) override;
    bool hasEdgeLists() const override { return hasFieldEdges(); }

    // ---- The display node's engine
    void checkScrollChange(uint32_t bits, uint8_t* out) override;
    bool fieldBounds(SRECT& out) const override;
    bool textOrigin(SRECT& out) const override;
    void updateGlyphCache() override {}
    void freeLineCaches() override;
    // The node lets go of its field when it goes (null), and the field goes
    // with it.
    void setOwner(SObject* node) override;
    std::string text() const override;
    bool isStyleLocked() const override { return (flags & kReadOnly) || styleSheet_; }

    SObject* owner() const { return owner_; }
    ScriptPlayer* movie() const { return movie_; }
    RichEditHost* host() const { return host_; }
    EDevice& device() const { return *device_; }
    TextGlyphRenderer* renderer() const { return renderer_; }

    // ---- State read and written by the field's operations
    bool contentChanged = false;
    uint32_t flags = 0;
    SRECT bounds;
    SRECT autoBounds;
    bool boundsChanged = false;
    SRECT lastInputRect;
    int32_t scrollV = 0;
    int32_t scrollH = 0;
    bool layoutWordWrap = false;
    bool autoSizeValid = false;
    bool matrixInvertible = false;
    int32_t cachedTextWidth = -1;
    int32_t cachedRenderLineHeight = -1;
    double lastAutoScroll = 0;
    EParaFormat defaultParaFormat;
    EParaFormat savedParaFormat;
    std::string restrictText;
    bool hasRestrict = false;
    bool formatFromText = false;
    int32_t lastMouseX = 0, lastMouseY = 0;
    int32_t mouseDownX = 0, mouseDownY = 0;
    int32_t mouseDownRawX = 0, mouseDownRawY = 0;
    bool clickInSelection = false, linkPending = false, mouseIsDown = false;
    int32_t textLength = 0;
    ColorTransform colorTransform;
    int32_t lastScrollV = 0, lastMaxScrollV = 0, lastScrollH = 0, lastMaxScrollH = 0;
    // 0 none, 1 left, 2 center, 3 right.
    static constexpr int32_t kAutoSizeCenter = 2;
    static constexpr int32_t kAutoSizeRight = 3;
    int32_t autoSize = 0;
    std::string keptSource;
    int32_t layoutCharsBefore = 0, layoutHeightBefore = 0;
    int32_t selectionBegin = 0, selectionEnd = 0;
    int32_t maxChars = 0;
    std::string initialText;
    bool hasInitialText = false;
    ECharFormat defaultCharFormat;
    ECharFormat savedCharFormat;
    int32_t lastBegin = 0, lastEnd = 0;
    int32_t selectionUnit = 0;
    bool selecting = false;
    std::string variableName;
    std::string variableSpec;
    bool condenseWhite = false;
    double mouseDownTime = 0;
    bool deferredClick = false;
    int32_t dragY = 0, dragX = 0;
    int32_t cachedVersion = 0;
    int32_t tagOffset = 0;
    SRGB borderColor{0xFF000000};
    SRGB backgroundColor{0xFFFFFFFF};
    bool scrollEventQueued = false;
    bool alwaysShowSelection = false;
    int32_t compositionBegin = 0, compositionEnd = 0;
    bool composing = false;
    bool importing = false;
    bool keepSelection = false;
    bool variableUpdatePending = false;
    int32_t dragAnchor = 0, dragExtent = 0;
    int32_t textInteractionMode = 0;
    bool mouseChanged = false;
    bool useRenderer = false;
    bool updatingFromVariable = false;
    // The variable's text the field last took or wrote; a bound field is
    // refreshed only when the variable holds another.
    std::string variableTextSeen;
    bool variableTextKnown = false;
    MATRIX deviceMatrix;
    MATRIX inverseDeviceMatrix;

private:
    void constructMembers();
    void init(SObject* node, ScriptPlayer* movie, const ECharFormat* format);
    // Reads the definition tag's state into the field (init's step 5).
    void readDefinitionTag();
    // The node's character's definition bytes; false without tag data.
    bool tagData(const uint8_t*& data, int32_t& length) const;
    // The font definition the tag names, by id or class; null for none.
    CharacterRecord* tagFont(uint16_t fontId, bool byId, const std::string& className, bool byClass) const;
    int32_t renderLineHeight();
    // The HTML parse of setHtmlText.
    void parseHtml(const std::string& text, int32_t version);
    // The line end inserted by the import (not under a hidden element; a
    // conditional one only before version 7 or in a multiline field).
    void insertImportedLineEnd(char16_t code, bool conditional, const FormatState* top, int32_t version);
    // Lays out again after an edit from the line of index on.
    void relayoutAfterEdit(int32_t firstLine, int32_t lastTouched);
    ECharFormat& mutableCharFormat(int32_t index) { return charFormats_[size_t(index)]; }
    // The x of the end of the characters [from, to) of the line measured
    // from startX: runs of one format, tabs to their stops.
    double measureSpan(const ELine& l, int32_t lineIndex, int32_t from, int32_t to, double startX,
                       const EParaFormat& para);
    double tabStop(double x, const EParaFormat& para, uint16_t charFormat, int32_t lineIndex);
    double alignShift(int32_t lineIndex, int32_t index, double start, double end, bool fromRuns);
    // The wrap limits of the line.
    void wrapLimits(int32_t lineIndex, int32_t& left, int32_t& right);
    bool breakAfter(const ELine& l, int32_t p, bool layoutRule);
    // Moves the characters from position of lineIndex to a new next line.
    bool splitLine(int32_t lineIndex, int32_t position);
    // Appends the next line's characters to the line and removes it.
    bool mergeNextLine(int32_t lineIndex);
    int32_t firstLayoutLine(int32_t lineIndex) const;
    // The lines counted for scrolling: an empty last line of a read-only
    // or style-sheet field is not.
    int32_t countedLines() const;
    void pointToUnits(double x, double y, int32_t& ux, int32_t& uy);
    // The line whose band holds y (layout units from the top), with the
    // characters before it.
    int32_t lineAtY(int32_t y, int32_t& charsBefore);

    // The point (twips of the node) in layout units.
    void mapPoint(SPOINT point, int32_t& x, int32_t& y);
    int32_t onPress(int32_t clickCount);
    int32_t onMove();
    int32_t onRelease(SPOINT point, SPOINT raw);
    int32_t touchScroll();
    bool touchPointer() const;
    int32_t wordStartAt(int32_t index);
    // The link under the last mouse point (layout units).
    // onImage tells whether the point lies on an embedded image.
    bool linkAtUnits(int32_t x, int32_t y, std::string& url, std::string& target, bool* onImage = nullptr);
    // The first embedded image whose box holds the point (layout units).
    const ImageTag* imageAt(int32_t x, int32_t y);

    // The text area's clip as the field's second edge list.
    void addTextAreaClip();
    // The rows of the field's layout (its y units) that a drawing pass into
    // target can show; false when any may show (no clip known, or a turned
    // or 3D placement).
    bool visibleRows(const DeviceClipScope* target, int64_t& top, int64_t& bottom) const;

    RichEditHost* host_ = nullptr;
    SObject* owner_ = nullptr;
    // The drag auto-scroll ran once (lastAutoScroll holds its time).
    bool autoScrolled_ = false;
    // Set while a layout pass places the embedded images, and while an
    // image's node is being made (its script may lay the field out).
    bool placingImages_ = false;
    bool loadingImage_ = false;
    // Set while a pass draws glyphs into the node's edge lists.
    bool drawingNodeEdges_ = false;
    int64_t linesSkipped_ = 0;
    // The surface device text is drawn into in software, and its bitmap.
    OffscreenTextSurface offscreen_;
    ScriptPlayer* movie_ = nullptr;
    EDevice* device_ = nullptr;
    TextGlyphRenderer* renderer_ = nullptr;
    const StyleSheetImpl* styleSheet_ = nullptr;
    AnchorStyle anchorStyle_;
    std::vector<ELine*> lines_;
    std::vector<ECharFormat> charFormats_;
    std::vector<EParaFormat> paraFormats_;
    int32_t charFormatCapacity_ = 0;
    int32_t paraFormatCapacity_ = 0;
    std::vector<ImageTag> imageTags_;
    // Built from the pattern for each insertion that needs it; a member, so
    // that it is always there.
    RestrictSet restrictSet_;
};

} // namespace player::richtext
