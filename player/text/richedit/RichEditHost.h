// What a text field asks of the player that owns it. The player core
// implements it; the field holds it as its player.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/ContentVersions.h"
#include "player/geometry/SRECT.h"

namespace player {
class SObject;
class ScriptPlayer;
} // namespace player

namespace player::richtext {

class DeviceFontHost;

class RichEditHost {
public:
    virtual ~RichEditHost() = default;
    // The player draws with float matrices.
    virtual bool fieldsUseFloatMatrices() const = 0;
    // The content version of the player's root movie.
    virtual int32_t fieldsRootContentVersion() const = 0;
    // What device-font text asks of the player (its font cache, default
    // format and render mode); null when fields have no device fonts.
    virtual DeviceFontHost* deviceFontHost() { return nullptr; }
    // The player's content is damaged.
    virtual void markContentDamaged() = 0;
    // The byte leads a two-byte character of the system code page (text of
    // old content).
    virtual bool isFieldLeadByte(uint8_t byte) = 0;
    // The player is in a mode that forbids the anti-aliased glyph renderer
    // for text fields.
    virtual bool antiAliasedFieldsForbidden() const { return false; }
    // The system code page is double-byte (the player asks the platform
    // once and keeps the answer).
    virtual bool fieldsSystemCodePageDoubleByte() { return false; }
    // The scroll position or range of node's field changed: "scroll" goes
    // to its script object, or for a legacy movie's node the legacy scroll
    // notification is queued for its movie.
    virtual void fieldScrolled(SObject* node, bool legacy) {
        (void)node;
        (void)legacy;
    }

    // Opens (begin) or closes a telemetry span around a field's work.
    virtual void fieldSpan(const char* name, bool begin) {
        (void)name;
        (void)begin;
    }

    // ---- Editing
    // A "textInput" event (bubbling, cancelable) with text goes to node's
    // script object; true when a listener prevented its default. False
    // when the node has no script object.
    virtual bool fieldTextInput(SObject* node, const std::string& text) {
        (void)node;
        (void)text;
        return false;
    }
    virtual bool fieldHasScriptObject(SObject* node) const {
        (void)node;
        return false;
    }
    // Something listens for "scroll" on node's script object or its
    // parents (an unknown answer is yes).
    virtual bool fieldHearsScroll(SObject* node) {
        (void)node;
        return true;
    }
    // The script "change" event of node's field.
    virtual void fieldChanged(SObject* node) { (void)node; }
    // The legacy change notification of a field of movie, queued on the
    // player's action list.
    virtual void fieldChangedLegacy(SObject* node) { (void)node; }
    // Typing inserts (true) or overwrites (false): the platform globals'
    // insert flag.
    virtual bool fieldsInsertMode() const { return true; }
    // The insert key flips between inserting and overwriting.
    virtual void toggleFieldsInsertMode() {}
    // Font sizes above 127 points are allowed: the calling code's
    // compatibility flags, or without a script machine, content above
    // version 11.
    virtual bool fieldsAllowLargeSizes(int32_t version) const {
        return version >= contentversion::kLargeFontSizes;
    }
    // The movie runs legacy script code (bound variables, legacy change
    // notifications).
    virtual bool fieldsLegacyCode(ScriptPlayer* movie) const {
        (void)movie;
        return false;
    }

    // ---- Focus, selection and the view client
    // node is the focused text field of a display list with a view.
    virtual bool fieldIsFocused(SObject* node) const {
        (void)node;
        return false;
    }
    virtual void fieldSelectionChanged(SObject* node, int32_t flag) {
        (void)node;
        (void)flag;
    }
    virtual void fieldFocusChanged(SObject* node, bool focused) {
        (void)node;
        (void)focused;
    }
    // The view client of node's view masks the count units of password
    // text (this platform's writes black circles); false when it does not,
    // and "*" stands for each character.
    virtual bool fieldMaskPassword(SObject* node, char16_t* units, int32_t count) {
        (void)node;
        for (int32_t i = 0; units && i < count; ++i) units[i] = u'\u25CF';
        return true;
    }
    // The player's API level.
    virtual int32_t fieldsApiLevel() const { return 0; }
    // The view client edits node's field with the soft keyboard and wants
    // its stage bounds.
    virtual bool fieldNeedsGlobalBounds(SObject* node) {
        (void)node;
        return false;
    }
    // Node's bounds on the stage (twips); false when it is not on a stage.
    virtual bool fieldGlobalBounds(SObject* node, SRECT& out) {
        (void)node;
        (void)out;
        return false;
    }
    virtual void fieldGlobalBoundsChanged(SObject* node, const SRECT& bounds) {
        (void)node;
        (void)bounds;
    }

    // ---- The pointer, links and the interaction mode
    // The player's time in milliseconds.
    virtual double fieldsTimeMs() { return 0; }
    // The view client of node's view: whether there is one, whether its
    // pointer selects by dragging (a mouse; a touch does not), and whether
    // releases are handled by the field.
    virtual bool fieldHasViewClient(SObject* node) const {
        (void)node;
        return false;
    }
    virtual bool fieldPointerSelectsByDrag(SObject* node) const {
        (void)node;
        return true;
    }
    virtual bool fieldHandlesRelease(SObject* node) const {
        (void)node;
        return true;
    }
    // A "link" text event (bubbling, not cancelable) with text goes to
    // node's script object.
    virtual void fieldLink(SObject* node, const std::string& text) {
        (void)node;
        (void)text;
    }
    // A link of node's field is followed: a URL request of node's movie for
    // url in the window target, through the player's URL checks.
    virtual void fieldNavigate(SObject* node, const std::string& url, const std::string& target) {
        (void)node;
        (void)url;
        (void)target;
    }
    // "textInteractionModeChange" goes to node's script object.
    virtual void fieldInteractionModeChanged(SObject* node) { (void)node; }

    // ---- Embedded images
    // An instance of the display-object class className of node's
    // application domain, named id, as a child of node; null when none
    // could be made.
    virtual SObject* fieldImageFromClass(SObject* node, const std::string& className, const std::string& id,
                                         int32_t width, int32_t height) {
        (void)node;
        (void)className;
        (void)id;
        (void)width;
        (void)height;
        return nullptr;
    }
    // A white rectangle of width by height twips as a child of node, to
    // clip one of its images; null when none could be made.
    virtual SObject* fieldImageMask(SObject* node, int32_t width, int32_t height) {
        (void)node;
        (void)width;
        (void)height;
        return nullptr;
    }
    // A loader of url named id as a child of node; the field hears of the
    // picture through RichEdit::onImageLoaded. Null when none started.
    virtual SObject* fieldImageFromURL(SObject* node, const std::string& url, const std::string& id,
                                       bool checkPolicyFile) {
        (void)node;
        (void)url;
        (void)id;
        (void)checkPolicyFile;
        return nullptr;
    }
    // An image of legacy content (node without a script object): a child
    // of node at its first free depth named id, showing the exported
    // character named source, or, for a file, an empty clip into which the
    // file is loaded (the field hears of it through RichEdit::imageLoaded),
    // with checkPolicyFile only once the file's policy allows it. Null when
    // none could be made.
    virtual SObject* fieldLegacyImage(SObject* node, const std::string& source, const std::string& id,
                                      bool isFile, bool checkPolicyFile) {
        (void)node;
        (void)source;
        (void)id;
        (void)isFile;
        (void)checkPolicyFile;
        return nullptr;
    }
    // The image node's size in pixels, and setting it (index 8 width, 9
    // height) or its place (0 x, 1 y).
    virtual bool fieldImageSize(SObject* image, double& width, double& height) {
        (void)image;
        (void)width;
        (void)height;
        return false;
    }
    // The image node leaves its field.
    virtual void fieldRemoveImage(SObject* image) { (void)image; }
    virtual void fieldSetImageProperty(SObject* image, int32_t index, double value) {
        (void)image;
        (void)index;
        (void)value;
    }

    // ---- Bound legacy variables
    // The full path of the variable that reference names from node's movie; false
    // when it does not resolve.
    virtual bool resolveFieldVariable(SObject* node, const std::string& reference, std::string& path) {
        (void)node;
        (void)reference;
        (void)path;
        return false;
    }
    virtual void registerFieldVariable(const std::string& path, SObject* node) {
        (void)path;
        (void)node;
    }
    virtual void unregisterFieldVariable(const std::string& path, SObject* node) {
        (void)path;
        (void)node;
    }
    // The variable's value as text; false when it has none.
    virtual bool readFieldVariable(SObject* node, const std::string& path, std::string& text) {
        (void)node;
        (void)path;
        (void)text;
        return false;
    }
    virtual void writeFieldVariable(SObject* node, const std::string& path, const std::string& text) {
        (void)node;
        (void)path;
        (void)text;
    }
};

} // namespace player::richtext
