#include "player/display/TextSnapshotRecord.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/DisplayHost.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"

namespace player {

namespace {
constexpr uint32_t kSnapshotAllocFlags =
    HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;
// Edit texts take part from this content version when selectable.
constexpr int32_t kFirstEditTextVersion = 10;
constexpr uint32_t kSelectableField = 0x400;
constexpr int32_t kFarthest = 32767;

bool isClip(const SObject* node) {
    return node && node->character &&
           (node->kind == kSpriteChar || node->kind == kMovieRootChar || node->kind == kTimelineRootChar);
}

bool takesPart(const SObject* node, int32_t version) {
    if (node->kind == kStaticTextChar) return true;
    if (node->kind != kEditTextChar || version <= kFirstEditTextVersion - 1) return false;
    RichEdit* field = node->richEdit();
    return field && (field->selectionFlags() & kSelectableField);
}

int32_t tabIndexOf(const SObject* node) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    return aux ? aux->tabIndex : -1;
}

std::string nameText(const SObject* node) {
    DisplayHost* host = node->host();
    return host && node->name != kUndefinedAtom ? host->atomText(node->name) : std::string();
}

bool sameName(const SObject* node, const std::string& name) {
    DisplayHost* host = node->host();
    if (!host || node->name == kUndefinedAtom) return false;
    return host->atomToStringAtom(node->name) == host->atomToStringAtom(host->nameToAtom(name));
}

// The text a node gives the snapshot; false when it cannot be read.
bool nodeText(SObject* node, std::u16string& out) {
    out.clear();
    if (node->kind == kEditTextChar) {
        std::string text = node->richEdit() ? node->richEdit()->text() : std::string();
        std::replace(text.begin(), text.end(), '\n', '\r');
        if (text.empty()) return true;
        if (char16_t* units = utf8ToUtf16Heap(text.c_str())) {
            out = units;
            HXgc::systemFree(units);
        }
        return true;
    }
    bool used = false;
    return node->textOfRange(0, 0x7FFFFFFF, nullptr, out, used);
}
} // namespace

TextSnapshotRecord* TextSnapshotRecord::create(SObject* clip, bool byName, SObject* base) {
    if (!isClip(clip) || !clip->timeline || !clip->timeline->hasPlayer()) return nullptr;
    HXgc::GC* gc = clip->collector();
    void* memory = gc ? gc->allocate(sizeof(TextSnapshotRecord), kSnapshotAllocFlags) : nullptr;
    if (!memory) return nullptr;
    auto* record = new (memory) TextSnapshotRecord();
    gc->barrierStoreMixed(record, &record->baseNode_, base);
    record->byName_ = byName;
    const int32_t version = clip->contentVersion();

    int32_t steps = 0;
    for (SObject* n = clip; n && n != base; n = n->parent) ++steps;
    if (steps > kMaxPath) {
        record->release();
        return nullptr;
    }
    record->pathLength_ = steps;
    if (byName) record->pathNames_.resize(size_t(steps));
    int32_t at = steps - 1;
    for (SObject* n = clip; n && n != base; n = n->parent, --at) {
        if (byName)
            record->pathNames_[size_t(at)] = nameText(n);
        else
            record->pathDepths_[at] = n->depth;
    }

    for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
        if (!takesPart(child, version)) continue;
        std::u16string text;
        if (!nodeText(child, text)) {
            record->release();
            return nullptr;
        }
        Entry entry;
        entry.textOffset = int32_t(record->text_.size());
        record->text_ += text;
        record->charCount_ += int32_t(text.size());
        entry.count = int32_t(text.size());
        entry.depth = child->depth;
        entry.tabIndex = tabIndexOf(child);
        if (byName) entry.name = nameText(child);
        record->entries_.push_back(std::move(entry));
    }
    // By tab index; equal indexes keep child order. The text stays in child order.
    std::stable_sort(record->entries_.begin(), record->entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.tabIndex < b.tabIndex; });
    for (const Entry& entry : record->entries_)
        if (SObject* node = record->entryNode(clip, entry)) node->freeTextSelection();
    return record;
}

void TextSnapshotRecord::release() {
    if (released_) return;
    released_ = true;
    if (SObject* clip = resolveClip())
        for (const Entry& entry : entries_)
            if (SObject* node = entryNode(clip, entry)) node->freeTextSelection();
    pathNames_.clear();
    entries_.clear();
    text_.clear();
    if (baseNode_) {
        if (HXgc::GC* gc = baseNode_->collector()) gc->barrierStoreMixed(this, &baseNode_, nullptr);
    }
    baseNode_ = nullptr;
}

bool TextSnapshotRecord::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(baseNode_);
    return false;
}

SObject* TextSnapshotRecord::resolveClip() const {
    if (released_ || !baseNode_) return nullptr;
    SObject* node = baseNode_;
    for (int32_t i = 0; i < pathLength_ && node; ++i) {
        SObject* next = nullptr;
        for (SObject* c = node->firstChild; c && !next; c = c->nextSibling)
            if (byName_ ? sameName(c, pathNames_[size_t(i)]) : c->depth == pathDepths_[i]) next = c;
        node = next;
    }
    return isClip(node) ? node : nullptr;
}

SObject* TextSnapshotRecord::entryNode(SObject* clip, const Entry& entry) const {
    for (SObject* c = clip ? clip->firstChild : nullptr; c; c = c->nextSibling) {
        if (byName_) {
            if (sameName(c, entry.name)) return c;
        } else if (c->depth == entry.depth && c->kind == kStaticTextChar) {
            return c;
        }
    }
    return nullptr;
}

template <class Part>
bool TextSnapshotRecord::forParts(int32_t from, int32_t to, Part part) const {
    SObject* clip = resolveClip();
    if (!clip) return false;
    if (to < from) to = from;
    from = std::clamp(from, 0, std::max(0, charCount_ - 1));
    to = std::clamp(to, 0, std::max(0, charCount_ - 1));
    if (charCount_ == 0) return true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int32_t e = entries_[i].count;
        if (from < e) {
            const int32_t last = std::min(to, e - 1);
            if (!part(i, entryNode(clip, entries_[i]), from, last)) return false;
            if (to <= e - 1) return true;
            from = last + 1;
        }
        from -= e;
        to -= e;
    }
    return true;
}

int32_t TextSnapshotRecord::findText(int32_t start, const std::u16string& text, bool caseSensitive) const {
    const int32_t length = int32_t(text_.size());
    if (text.empty() || text_.empty() || start < 0 || start >= length) return -1;
    const int32_t n = int32_t(text.size());
    for (int32_t i = start; i + n <= length; ++i) {
        const char16_t* at = text_.c_str() + i;
        const bool same =
            caseSensitive ? compare16N(at, text.c_str(), n) == 0 : compareNoCase16N(at, text.c_str(), n) == 0;
        if (same) return i;
    }
    return -1;
}

bool TextSnapshotRecord::getSelected(int32_t from, int32_t to) const {
    bool any = false;
    forParts(from, to, [&](size_t, SObject* node, int32_t a, int32_t b) {
        if (node && node->isTextSelected(a, b)) any = true;
        return true;
    });
    return any;
}

int32_t TextSnapshotRecord::setSelected(int32_t from, int32_t to, bool select) {
    int32_t result = int32_t(entries_.size());
    forParts(from, to, [&](size_t i, SObject* node, int32_t a, int32_t b) {
        result = node && node->setTextSelected(entries_[i].count, a, b, select) ? 1 : 0;
        return true;
    });
    return result;
}

std::u16string TextSnapshotRecord::getText(int32_t from, int32_t to, bool lineEnds) const {
    std::u16string out;
    if (!lineEnds) {
        if (!resolveClip() || charCount_ == 0) return out;
        if (to < from) to = from;
        from = std::clamp(from, 0, charCount_ - 1);
        to = std::clamp(to, 0, charCount_ - 1);
        return text_.substr(size_t(from), size_t(to - from + 1));
    }
    const SObject* previous = nullptr;
    forParts(from, to, [&](size_t, SObject* node, int32_t a, int32_t b) {
        if (!node) return true;
        std::u16string part;
        bool used = false;
        if (node->kind == kEditTextChar) {
            std::u16string all;
            nodeText(node, all);
            part = all.substr(size_t(std::min<int32_t>(a, int32_t(all.size()))), size_t(b - a + 1));
        } else if (!node->textOfRange(a, b, u"\n", part, used)) {
            return true;
        }
        if (previous && previous != node) out += u"\n";
        out += part;
        previous = node;
        return true;
    });
    return out;
}

std::u16string TextSnapshotRecord::getSelectedText(bool lineEnds) const {
    std::u16string out;
    SObject* clip = resolveClip();
    if (!clip) return out;
    const SObject* previous = nullptr;
    for (const Entry& entry : entries_) {
        SObject* node = entryNode(clip, entry);
        for (int32_t j = 0; node && j < entry.count; ++j) {
            if (!node->isTextSelected(j, j)) continue;
            if (!lineEnds) {
                // The entry's own characters: entries follow tab order, the
                // text child order.
                const size_t at = size_t(entry.textOffset + j);
                if (at < text_.size()) out.push_back(text_[at]);
                continue;
            }
            std::u16string part;
            bool used = false;
            if (!node->textOfRange(j, j, u"\n", part, used)) continue;
            if (previous && previous != node) out += u"\n";
            out += part;
            previous = node;
        }
    }
    return out;
}

int32_t TextSnapshotRecord::hitTestTextNearPos(double x, double y, double maxDistance) const {
    SObject* clip = resolveClip();
    if (!clip) return -1;
    const int32_t px = int32_t(std::trunc(x * 20)), py = int32_t(std::trunc(y * 20));
    const int32_t d = std::fabs(maxDistance) >= kFarthest ? kFarthest : int32_t(std::trunc(maxDistance * 20));
    int32_t bestIndex = -1;
    int64_t bestDistance = INT32_MAX;
    int32_t base = 0;
    for (const Entry& entry : entries_) {
        if (SObject* node = entryNode(clip, entry)) {
            const int32_t hit =
                node->hitTestTextNearPos(px, py, base, d ? &bestIndex : nullptr, d ? &bestDistance : nullptr);
            if (hit >= 0) return hit;
        }
        base += entry.count;
    }
    if (d != 0 && int64_t(d) * d >= bestDistance) return bestIndex;
    return -1;
}

int32_t TextSnapshotRecord::setSelectColor(uint32_t color) {
    SObject* clip = resolveClip();
    if (!clip) return 0;
    for (const Entry& entry : entries_)
        if (SObject* node = entryNode(clip, entry)) node->setTextSelectColor(entry.count, color);
    return int32_t(entries_.size());
}

bool TextSnapshotRecord::getTextRunInfo(int32_t from, int32_t to, std::vector<TextRunInfo>& out) const {
    out.clear();
    if (!resolveClip()) return false;
    return forParts(from, to, [&](size_t, SObject* node, int32_t a, int32_t b) {
        return node && node->textRunInfo(a, b, out);
    });
}

} // namespace player
