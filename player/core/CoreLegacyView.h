// The player's legacy view of its display lists: the content timelines'
// view (names, levels, paths, the timelines' legacy objects) under the
// root movie's main timeline, and the keyboard focus of the lists, whose
// changes reach display objects of the current script machine as
// "focusIn" and "focusOut" events.
#pragma once

#include <memory>
#include <vector>

#include "player/content/TimelineLegacyView.h"

namespace HXgc {
class GCRoot;
class GCWeakRef;
} // namespace HXgc

namespace player {

class CorePlayer;
namespace richtext {
class StyleSheetImpl;
}

// What a legacy Video shows: a stream or a camera, attached by script.
// Dropping the source takes it off the node (still whole then).
class LegacyVideoSource {
public:
    virtual ~LegacyVideoSource() = default;
    // The stream or camera behind it, to tell one attach again from another.
    virtual const void* identity() const = 0;
    virtual bool isStream() const = 0;
    // The node goes in a sweep or with the player: dropping the source
    // then must not touch it.
    virtual void forgetNode() = 0;
};

class CoreLegacyView : public TimelineLegacyView {
public:
    explicit CoreLegacyView(CorePlayer* player);
    ~CoreLegacyView() override;

    ScriptThread* rootTimeline() override;
    // The timeline of a global scope is at level 15999.
    int32_t levelOf(ScriptThread* timeline) override;
    DisplayList* displayListOf(SObject* node) override;
    SObject* focusedNode(DisplayList* list) override;
    void setFocusedNode(DisplayList* list, SObject* node) override;
    bool isLegacyContent(SObject* node) override;
    void dispatchFocusEvent(SObject* node, const char* type, SObject* related, int32_t direction) override;
    // A timeline's object, or the object of a legacy text field, button or
    // video (made on first use, of the global class "TextField", "Button"
    // or "Video", kept while its node lives).
    ScriptObject* nodeObject(SObject* node) override;
    // A display property set by legacy code (a number by then) goes through
    // the player's setter.
    void setDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom value) override;
    // The source a legacy video node shows, or null; a new one replaces
    // (and drops) the one before. Only nodes with an object keep one.
    LegacyVideoSource* videoSource(SObject* node) const;
    bool setVideoSource(SObject* node, std::unique_ptr<LegacyVideoSource> source);
    // A video node is being destroyed: its source is dropped.
    void videoNodeGoing(SObject* node);
    // The legacy style sheet a field's TextField holds (null: none); the
    // view keeps it while the field lives and hands back the one kept.
    richtext::StyleSheetImpl* holdStyleSheet(SObject* node, std::unique_ptr<richtext::StyleSheetImpl> sheet);
    richtext::StyleSheetImpl* heldStyleSheet(SObject* node) const;

private:
    struct FieldObject {
        HXgc::GCWeakRef* node = nullptr;
        ScriptObject* object = nullptr;
        std::unique_ptr<HXgc::GCRoot> root;
        std::unique_ptr<richtext::StyleSheetImpl> sheet;
        std::unique_ptr<LegacyVideoSource> video;
    };
    FieldObject* entryOf(SObject* node) const;
    CorePlayer* core_;
    std::vector<std::unique_ptr<FieldObject>> fieldObjects_;
};

} // namespace player
