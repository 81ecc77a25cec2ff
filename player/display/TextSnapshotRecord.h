// Read access to the static text of one movie clip: the texts of its
// static-text children (and of selectable edit texts above version 9) as
// one character sequence, with search, selection, hit testing near a point
// and run information. The record keeps the path from a base node down to
// the clip, by depths or by instance names, and finds the clip again on
// every call, so a clip removed or replaced gives empty answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "player/display/StaticText.h"

namespace HXgc {
class GC;
}

namespace player {

class SObject;

class TextSnapshotRecord : public HXgc::GCFinalizedObject {
public:
    static constexpr int32_t kMaxPath = 32;

    // The record of clip's text under base (the tree's root when base is
    // no ancestor of it); null for a node that is no clip, a clip more
    // than 32 steps below base, or text that cannot be read.
    static TextSnapshotRecord* create(SObject* clip, bool byName, SObject* base);
    // Clears the selections of the entries' nodes and lets the record go
    // (the collector frees it).
    void release();
    ~TextSnapshotRecord() override = default;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    int32_t charCount() const { return charCount_; }
    // The first position from start where text is found; -1 for none.
    int32_t findText(int32_t start, const std::u16string& text, bool caseSensitive) const;
    // Ranges are inclusive; to below from is from.
    bool getSelected(int32_t from, int32_t to) const;
    int32_t setSelected(int32_t from, int32_t to, bool select);
    std::u16string getText(int32_t from, int32_t to, bool lineEnds) const;
    std::u16string getSelectedText(bool lineEnds) const;
    // x and y in the clip's pixels; the nearest character within
    // maxDistance pixels when no glyph holds the point; -1 for none.
    int32_t hitTestTextNearPos(double x, double y, double maxDistance) const;
    // colour: an ARGB word.
    int32_t setSelectColor(uint32_t color);
    bool getTextRunInfo(int32_t from, int32_t to, std::vector<TextRunInfo>& out) const;

    // The clip the path leads to now; null when it is gone.
    SObject* resolveClip() const;
    const std::u16string& text() const { return text_; }

    struct Entry {
        int32_t count = 0;
        // Where the entry's characters lie in the text (child order).
        int32_t textOffset = 0;
        int32_t depth = 0;
        int32_t tabIndex = -1;
        std::string name;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    TextSnapshotRecord() = default;
    SObject* entryNode(SObject* clip, const Entry& entry) const;
    // Calls part(entry index, node, from, to) for each entry's share of
    // [from, to]; false when part answered false.
    template <class Part>
    bool forParts(int32_t from, int32_t to, Part part) const;

    int32_t pathLength_ = 0;
    int32_t pathDepths_[kMaxPath] = {};
    std::vector<std::string> pathNames_;
    int32_t charCount_ = 0;
    std::vector<Entry> entries_;
    std::u16string text_;
    SObject* baseNode_ = nullptr;
    bool byName_ = false;
    bool released_ = false;
};

} // namespace player
