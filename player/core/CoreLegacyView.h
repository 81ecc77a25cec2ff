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
    // A timeline's object, or a legacy text field's TextField object (made
    // on first use, of the global class "TextField", kept while its node
    // lives).
    ScriptObject* nodeObject(SObject* node) override;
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
    };
    FieldObject* entryOf(SObject* node) const;
    CorePlayer* core_;
    std::vector<std::unique_ptr<FieldObject>> fieldObjects_;
};

} // namespace player
