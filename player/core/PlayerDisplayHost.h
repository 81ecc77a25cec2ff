// The player as its display nodes see it: the host every node, display
// list and text of the player holds. It answers from the player's stage,
// its action queues, its script objects and its views; the operations are
// defined beside the player's code of the same topic (CoreStage.cpp,
// CoreDisplayEvents.cpp, CoreMouseInput.cpp, CoreFocus.cpp, ...), the small
// ones in PlayerDisplayHost.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/PlayerPart.h"
#include "player/display/DisplayHost.h"

namespace player {

class PlayerDisplayHost final : public PlayerPart, public DisplayHost {
public:
    using PlayerPart::PlayerPart;

    // The node's player: the owner of the part its nodes hold.
    static CorePlayer* playerOf(DisplayHost* host);
    static const CorePlayer* playerOf(const DisplayHost* host);

    // ---- The player's state
    bool contentError() const override;
    void setContentError(bool on) override;
    bool closing() const override;
    int32_t rootContentVersion() const override;
    // Matrices are held as floats for content of version 8 and up: a
    // running frame's override of that version, or the root file's (or
    // one up its chain of owners) (CorePlayer.cpp).
    bool usesFloatMatrices() const override;
    uint32_t scriptCompatibilityFlags() const override { return 0; }
    uintptr_t sharedAuxRecord() const override { return 1; }
    int32_t renderMode() const override;

    // ---- Timelines and the action queues (CoreStage.cpp)
    uint32_t actionsHook() const override { return 0; }
    // A leaving timeline's records are neutralised in the four action
    // queues and it leaves the timeline registry.
    void purgeFromActionQueues(DisplayTimeline* timeline) override;
    // The platform player frees the legacy timelines its factory made.
    void deleteTimeline(DisplayTimeline* timeline) override;
    // A legacy movie root goes: its content file's timeline stops (out of
    // the action queues and the frame tick). The file and its timeline stay
    // with the content loads that own them, freed once when the player goes.
    void releaseMovieTimeline(DisplayTimeline* timeline) override;
    TimelineFactory* timelineFactory() const override;
    DisplayList* mainDisplayList() const override;
    // A clip stays for its unload handlers: the next URL processing ends
    // with the action step, which lets it go.
    void setUnloadPending() override;
    // Removed nodes stay while the VM core has nodes queued for their frame
    // scripts.
    bool frameScriptsQueued() const override;
    // A node that goes is cleared from the VM core's two queues of nodes
    // (constructions and frame scripts) with its subtree, so that neither
    // holds a destroyed node (PlayerQvmCoreContent.cpp).
    void clearFromFrameScripts(SObject* node) override;
    // A node a QL3 timeline placed (the display list's call).
    void constructNodeObject(SObject* node) override;
    void* createLegacyMovieObject(SObject* node) override;

    // ---- Names of the legacy machine, kept by the display list as words
    uintptr_t nameToAtom(const std::string& text) override;
    uintptr_t atomToStringAtom(uintptr_t atom) override;
    std::string atomText(uintptr_t atom) override;
    void setDisplayProperty(SObject* node, int32_t index, double value) override;
    // The variables of a legacy clip: those of its timeline's legacy
    // object and its prototypes, for a node of legacy content only.
    bool legacyFlag(SObject* node, const char* name, bool fallback) const override;
    ScriptAtom legacyVariable(SObject* node, const char* name) const override;
    // The clip the legacy hitArea variable of node's clip names.
    SObject* legacyHitArea(SObject* node) const override;

    // ---- Script objects of nodes (CoreDisplayEvents.cpp)
    // The display list's "added", "removed" and stage events, sent to the
    // script objects of nodes.
    void dispatchDisplayEvent(void* object, const char* type, bool bubbles) override;
    void broadcastDisplayEvent(void* object, const char* type, SObject* node) override;
    bool isOnStage(void* object) const override;
    bool isShapeObject(void* object) const override;
    // The "render" registrations the subtree's objects made off stage go to
    // the display list it entered.
    void reregisterListeners(void* object, SObject* node) override;
    // The counted references of a script object, plus one (its count byte).
    int32_t scriptObjectReferences(void* object) const override;
    // The security context of the node's display object (the recorded one,
    // else its creator's), for draws into bitmaps.
    SecurityContext* scriptSecurityContext(const SObject* node) const override;
    // A draw into a bitmap reading node's pixels for caller: what the
    // caller's sandbox policy says (0 when it has no opinion).
    int32_t securityManagerAnswer(SecurityContext* caller, const SObject* node) const override;
    // What the display object of node shows as a loader: its loaded
    // content's context, the URL it may not read, or nothing readable.
    int32_t loadedContentOf(const SObject* node, SecurityContext** context, std::string* url) const override;

    // ---- Text, video and the drawing of nodes
    // The text field engine of an edit-text node, read from its definition
    // tag (CoreTextFields.cpp).
    RichEdit* createRichEdit(SObject* node) override;
    // The edit-text node with the stage's text focus.
    SObject* focusedTextField() const override;
    // A per-text renderer over the glyph renderer.
    TextGlyphRenderer* createTextGlyphRenderer(SObject* node, RichEdit* textField, const MATRIX& textMatrix,
                                               const MATRIX* lineMatrix) override;
    // Asked of the node's settings and sample factor, as its renderer would.
    bool textTakesAdvancedRenderer(SObject* node, const MATRIX& textMatrix,
                                   const MATRIX& lineMatrix) override;
    // A stage text's proxy, by its script object; none is shown by a view
    // of its own yet.
    bool isStageTextHost(const SObject* node) const override;
    bool stageTextShown(const SObject* node) const override;
    // The media floor's decoder for a video node's embedded frames.
    VideoDecoderRef* createVideoDecoder(SObject* node, int32_t codec) override;
    // The stage-video plane of the stage's view whose hidden video node is
    // node, or null.
    const void* stageVideoPlaneFor(const SObject* node) const override;
    VideoDisplayContext* videoDisplayContextOf(const SObject* node) override;
    void videoNodeGoing(SObject* node) override;
    // The readers of the filter lists of place tags and button records
    // (CoreDisplayProperties.cpp).
    const FilterReaders* filterReaders() const override;
    // Nothing of the player asks whether a node made a surface.
    void setSurfacesPresent() override {}
    void registerCacheMatrixObject(SObject* node, uint8_t& registered) override {
        (void)node;
        registered = 1;
    }
    void unregisterCacheMatrixObject(SObject* node) override { (void)node; }
    // The cached surfaces of the player's nodes, purged by age.
    SurfaceMemoryList* surfaceMemoryList() const override;
    // The display list draws the outlines while this is set.
    bool showsRedrawRegions() const override;
    void setShowsRedrawRegions(bool on) override;
    // The render update's regions go to the player's telemetry while its
    // session records.
    RenderRegions* renderRegions() const override;

    // ---- Pointer input, buttons and the drag (CoreMouseInput.cpp)
    // The display objects' interaction flags, buttons and hit areas, asked
    // of their dispatchers.
    uint32_t interactionFlags(void* object) const override;
    bool spriteButtonMode(void* object) const override;
    bool isSimpleButton(void* object) const override;
    SObject* scriptHitArea(void* object) const override;
    SObject* hitTestStateNode(void* object) const override;
    void showSimpleButtonState(void* object, int32_t state) override;
    SObject* draggedNode() const override;
    void clearDraggedNode() override;
    // A button transition's sound on the player's mixer (SoundLoads.cpp).
    void startButtonSound(DisplayList* list, CharacterRecord* sound, const SoundPlayInfo& info,
                          SecurityContext* context, int32_t version) override;

    // ---- Keyboard focus (CoreFocus.cpp)
    int32_t scriptTabEnabled(void* object) const override;
    bool scriptTabChildren(void* object) const override;
    // A "keyFocusChange" (kind 2) or "mouseFocusChange" (kind 1), bubbling
    // and cancelable, to the list's focus object (the stage when none has
    // the focus) with node's object as the related object.
    bool announceFocusChange(DisplayList* list, SObject* node, int32_t kind, uint32_t keyCode) override;
    void clickFocusedObject(SObject* node) override;
    void setLegacyFocus(DisplayList* list, SObject* node) override;
    uint32_t lastKeyCode() const override;

private:
};

} // namespace player
