#include "player/content/TimelineLegacyView.h"

#include "bytes/AsciiCase.h"
#include "gc/SystemAlloc.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/DisplayScriptObject.h"
#include "player/legacy/LegacyPlayer.h"

namespace player {

namespace {

char16_t foldAscii(char16_t c) {
    return bytes::asciiLower(c);
}

bool sameName(StringRep16* a, StringRep16* b, bool caseSensitive) {
    if (caseSensitive) return StringRep16::compare(a, b) == 0;
    if (a->length() != b->length()) return false;
    const char16_t* x = a->chars();
    const char16_t* y = b->chars();
    for (int32_t i = 0; i < a->length(); ++i)
        if (foldAscii(x[i]) != foldAscii(y[i])) return false;
    return true;
}

// The UTF-8 text of a name, empty for none.
std::string nameText(StringRep16* name) {
    std::string out;
    if (!name) return out;
    if (char* text = name->utf8Copy()) {
        out = text;
        HXgc::systemFree(text);
    }
    return out;
}

} // namespace

TimelineLegacyView::TimelineLegacyView(LegacyPlayer* player, ScriptThread* root)
    : player_(player), root_(root) {}

TimelineLegacyView::~TimelineLegacyView() {
    for (size_t i = 0; i < timelines_.size(); ++i) {
        if (timelines_[i]->legacyObject == objects_[i]) timelines_[i]->legacyObject = nullptr;
        ScriptAtom::release(ScriptAtom::fromObjectPointer(objects_[i]));
    }
}

void TimelineLegacyView::rootObjects() {
    const uint32_t bytes = uint32_t(objects_.size() * sizeof(void*));
    if (!objectsRoot_)
        objectsRoot_ = std::make_unique<HXgc::GCRoot>(player_->collector(), objects_.data(), bytes);
    else
        objectsRoot_->setRange(objects_.data(), bytes);
}

void TimelineLegacyView::setLevel(int32_t level, ScriptThread* timeline) {
    if (timeline)
        levels_[level] = timeline;
    else
        levels_.erase(level);
}

void TimelineLegacyView::forget(ScriptThread* timeline) {
    for (auto it = levels_.begin(); it != levels_.end();)
        it = it->second == timeline ? levels_.erase(it) : std::next(it);
    const auto found = index_.find(timeline);
    if (found == index_.end()) return;
    const size_t i = found->second;
    index_.erase(found);
    if (timeline->legacyObject == objects_[i]) timeline->legacyObject = nullptr;
    // Script may still hold the object (a Transform of the clip, say).
    static_cast<DisplayScriptObject*>(objects_[i])->timelineGone();
    ScriptAtom::release(ScriptAtom::fromObjectPointer(objects_[i]));
    // The last entry takes the freed place.
    const size_t last = timelines_.size() - 1;
    if (i != last) {
        timelines_[i] = timelines_[last];
        objects_[i] = objects_[last];
        index_[timelines_[i]] = i;
    }
    timelines_.pop_back();
    objects_.pop_back();
    rootObjects();
}

SObject* TimelineLegacyView::nodeOf(ScriptThread* timeline) {
    return timeline ? timeline->node() : nullptr;
}

SObject* TimelineLegacyView::parentNode(SObject* node) {
    return node ? node->parent : nullptr;
}

ScriptThread* TimelineLegacyView::timelineOf(SObject* node) {
    return node ? dynamic_cast<ScriptThread*>(node->timeline) : nullptr;
}

ScriptObject* TimelineLegacyView::objectOf(ScriptThread* timeline) {
    if (!timeline) return nullptr;
    if (const auto found = index_.find(timeline); found != index_.end()) return objects_[found->second];
    DisplayScriptObject* object = DisplayScriptObject::create(timeline, player_);
    if (!object) return nullptr;
    if (ScriptPlayer* file = timeline->owner())
        object->setSecurityContext(const_cast<SecurityContext*>(file->securityContext()));
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    index_.emplace(timeline, timelines_.size());
    timelines_.push_back(timeline);
    objects_.push_back(object);
    rootObjects();
    if (!timeline->legacyObject) timeline->legacyObject = object;
    return object;
}

ScriptObject* TimelineLegacyView::nodeObject(SObject* node) {
    ScriptThread* timeline = timelineOf(node);
    return timeline && timeline->node() == node ? objectOf(timeline) : nullptr;
}

SObject* TimelineLegacyView::childNamed(SObject* node, StringRep16* name, bool caseSensitive) {
    if (!node || !name) return nullptr;
    for (SObject* child = node->firstChild; child; child = child->nextSibling) {
        StringRep16* own = instanceName(child);
        if (own && sameName(own, name, caseSensitive)) return child;
    }
    return nullptr;
}

std::string TimelineLegacyView::linkageName(ScriptThread* timeline) {
    SObject* node = timeline ? timeline->node() : nullptr;
    const CharacterRecord* character = node ? node->character : nullptr;
    return character && character->exportName ? std::string(character->exportName) : std::string();
}

int32_t TimelineLegacyView::characterKind(SObject* node) {
    if (!node) return -1;
    ScriptThread* timeline = timelineOf(node);
    // A file's main timeline is a root whatever character shows it.
    if (timeline && timeline->isRootOfOwner() && timeline->node() == node) return kTimelineRootChar;
    return node->character ? node->character->kind : node->kind;
}

int32_t TimelineLegacyView::contentVersion(ScriptThread* timeline) {
    return timeline ? timeline->contentVersion() : 0;
}

bool TimelineLegacyView::lockRoot(ScriptThread* timeline) {
    return timeline && (timeline->flags & ScriptThread::kLockRoot) != 0;
}

int32_t TimelineLegacyView::levelOf(ScriptThread* timeline) {
    if (!timeline) return -1;
    for (const auto& [level, shown] : levels_)
        if (shown == timeline) return level;
    return timeline == rootTimeline() && !levels_.count(0) ? 0 : -1;
}

SObject* TimelineLegacyView::rootNode(ScriptThread* timeline) {
    SObject* node = nodeOf(timeline ? timeline : rootTimeline());
    DisplayList* list = node ? node->displayList() : nullptr;
    return list ? list->root() : nullptr;
}

ScriptThread* TimelineLegacyView::loadedLevel(int32_t level) {
    auto found = levels_.find(level);
    if (found != levels_.end()) return found->second;
    return level == 0 ? rootTimeline() : nullptr;
}

bool TimelineLegacyView::getDisplayProperty(ScriptThread*, int32_t, ScriptAtom*) {
    return false;
}

void TimelineLegacyView::setDisplayProperty(ScriptThread*, int32_t, ScriptAtom) {}

bool TimelineLegacyView::targetPath(ScriptThread* timeline, std::string& path) {
    return targetPathOf(timeline, '.', false, path);
}

bool TimelineLegacyView::targetPathOf(ScriptThread* timeline, char separator, bool, std::string& path) {
    path.clear();
    SObject* node = nodeOf(timeline);
    if (!node) return false;
    SObject* stage = rootNode(timeline);
    std::string names;
    SObject* at = node;
    int32_t level = -1;
    for (; at && at != stage; at = at->parent) {
        ScriptThread* shown = timelineOf(at);
        level = shown && shown->node() == at ? levelOf(shown) : -1;
        if (level >= 0) break;
        names = std::string(1, separator) + nameText(instanceName(at)) + names;
    }
    if (level < 0) return false; // not under a level
    if (separator == '/') {
        path = level == 0 ? names : "_level" + std::to_string(level) + names;
        if (path.empty()) path = "/";
        return true;
    }
    LegacyPlayer::appendLevelName(path, level);
    path += names;
    return true;
}

SObject* TimelineLegacyView::firstChild(SObject* node) {
    return node ? node->firstChild : nullptr;
}

SObject* TimelineLegacyView::nextSibling(SObject* node) {
    return node ? node->nextSibling : nullptr;
}

StringRep16* TimelineLegacyView::instanceName(SObject* node) {
    if (!node) return nullptr;
    const ScriptAtom name = ScriptAtom::fromWord(node->name);
    return name.isStringLike() ? name.asString() : nullptr;
}

int32_t TimelineLegacyView::nodeDepth(SObject* node) {
    return node ? node->depth : 0;
}

bool TimelineLegacyView::isContentRoot(ScriptThread* timeline) {
    return timeline && timeline->isRootOfOwner();
}

int32_t TimelineLegacyView::currentFrame(ScriptThread* timeline) {
    return timeline && timeline->currentFrame > 0 ? timeline->currentFrame : 0;
}

int32_t TimelineLegacyView::totalFrames(ScriptThread* timeline) {
    return timeline ? timeline->frameCount : 0;
}

int32_t TimelineLegacyView::frameOfLabel(ScriptThread* timeline, const std::string& label) {
    return timeline ? timeline->findLabel(label.c_str(), 0, 0) : -1;
}

} // namespace player
