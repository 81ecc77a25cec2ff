#include "api/display/MovieClipObject.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "player/content/PlayerCodeContext.h"
#include "player/content/SceneInfo.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::PlayerQvmCore* clipCoreOf(const ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

std::string utf8Of(String* s) {
    if (!s) return std::string();
    UTF8StringCopy copy(s);
    return std::string(copy.c_str());
}

// A frame value's integer reading: a strict base-10 integer (white space
// and a sign allowed), saturated to 32 bits; false when the text is none.
bool strictFrameNumber(const std::string& text, int64_t& out) {
    const double n = NumberUtils::parseIntegral(std::string_view(text), 10, true);
    if (std::isnan(n)) return false;
    if (n >= 2147483647.0)
        out = 2147483647;
    else if (n <= -2147483648.0)
        out = -2147483648LL;
    else
        out = int64_t(n);
    return true;
}

int32_t saturatedFrame(int64_t value) {
    if (value > 2147483647) return 2147483647;
    if (value < -2147483648LL) return int32_t(-2147483648LL);
    return int32_t(value);
}

} // namespace

ScriptObject* MovieClipObject::createFor(ClassClosure* cls) {
    MovieClipObject* clip = makeDisplayObject<MovieClipObject>(cls);
    clip->finishSpriteConstruction();
    clip->setFlags(clip->flags() | kIsMovieClip);
    return clip;
}

MovieClipObject::~MovieClipObject() {
    frameScripts_ = nullptr;
}

bool MovieClipObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = SpriteObject::gcTrace(gc, cursor);
    if (cursor == 0) frameScripts_.trace(gc);
    return more;
}

player::ScriptThread* MovieClipObject::timeline() const {
    player::SObject* n = node();
    auto* line = n ? dynamic_cast<player::ScriptThread*>(n->timeline) : nullptr;
    return line && line->rootNode() == n ? line : nullptr;
}

const player::SceneInfo* MovieClipObject::sceneData() const {
    player::ScriptThread* line = timeline();
    if (!line || !line->sceneInfo || line->sceneInfo->scenes.empty()) return nullptr;
    return line->sceneInfo.get();
}

int32_t MovieClipObject::currentSceneIndex() {
    const player::SceneInfo* scenes = sceneData();
    player::ScriptThread* line = timeline();
    if (!scenes || !line || line->currentFrame < 0) return 0;
    const int32_t count = int32_t(scenes->scenes.size());
    for (int32_t i = 1; i < count; i++)
        if (scenes->scenes[i].startFrame > line->currentFrame) return i - 1;
    return count - 1;
}

// ---- Frame scripts

bool MovieClipObject::hasFrameScriptForCurrentFrame() {
    player::ScriptThread* line = timeline();
    return line && hasFrameScript(line->currentFrame);
}

bool MovieClipObject::hasFrameScript(int32_t frame) {
    if (!frameScripts_ || frame < 0) return false;
    return atomIsObject(frameScripts_->get(intToAtom(frame)));
}

void MovieClipObject::addFrameScript(Atom* argv, uint32_t argc, UnreadRestArray) {
    if (argc < 2 || (argc & 1)) {
        String* got = core()->internIntText(int32_t(argc));
        String* wanted = core()->internIntText(int32_t(argc + 1));
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kTooFewArgumentsError, got, wanted);
    }
    if (!frameScripts_) frameScripts_ = HeapHashtable::create(core()->gc(), 2);
    for (uint32_t i = 0; i + 1 < argc; i += 2)
        frameScripts_->add(intToAtom(core()->atomToInt32(argv[i])), argv[i + 1]);
    if (hasFrameScriptForCurrentFrame())
        if (player::PlayerQvmCore* c = clipCoreOf(this)) c->queueTimelineForFrameScripts(node());
}

void MovieClipObject::runFrameScript(int32_t frame) {
    player::CorePlayer* player = corePlayer();
    player::TelemetrySpan span(player::telemetryOf(player), ".ql.runframescripts");
    if (!frameScripts_ || frame < 0) return;
    inFrameScript_ = true;
    const Atom script = frameScripts_->get(intToAtom(frame));
    if (ScriptObject* f = atomIsObject(script) ? QvmCore::atomToScriptObject(script) : nullptr) {
        ScriptEnv* env = toplevel()->builtinScriptEnv();
        ScriptObject* global = env ? env->global() : nullptr;
        Atom receiver[1] = {global ? global->atom() : nullObjectAtom};
        TryFrame tryFrame(core());
        try {
            f->call(0, receiver);
            tryFrame.leave();
        } catch (const ScriptThrow& thrown) {
            tryFrame.resumeAfterThrow();
            if (player::ScriptThread* line = timeline()) line->stopPlaying();
            playing_ = false;
            inFrameScript_ = false;
            if (player::PlayerQvmCore* c = clipCoreOf(this))
                c->reportUncaughtErrorFor(thrown.exception, this);
            return;
        }
    }
    inFrameScript_ = false;
}

void MovieClipObject::applyPendingGoto() {
    if (pendingGotoFrame_ == -1) return;
    const int32_t frame = pendingGotoFrame_;
    pendingGotoFrame_ = -1;
    carryOutGoto(frame, pendingPlay_);
}

// ---- Navigation

void MovieClipObject::commonGoto(int32_t frame, bool play) {
    if (inFrameScript_) {
        pendingGotoFrame_ = frame;
        pendingPlay_ = play;
        return;
    }
    carryOutGoto(frame, play);
}

void MovieClipObject::carryOutGoto(int32_t frame, bool play) {
    player::ScriptThread* line = timeline();
    if (!line) return;
    const int32_t before = line->currentFrame;
    line->gotoFrame(frame);
    if (play) {
        line->play(true);
        playing_ = true;
    }
    player::PlayerQvmCore* c = clipCoreOf(this);
    if (!c) return;
    // A seek runs no frame scripts of its own: the script of the frame the
    // clip arrived at is due, unless it stands where it stood.
    if (line->currentFrame != before && hasFrameScriptForCurrentFrame())
        c->queueTimelineForFrameScripts(node());
    if (line->contentVersion() >= kImmediateActionsVersion) c->executeQueuedActions();
}

void MovieClipObject::play() {
    player::ScriptThread* line = timeline();
    if (!line) return;
    line->play(true);
    playing_ = true;
}

void MovieClipObject::stop() {
    player::ScriptThread* line = timeline();
    if (!line) return;
    line->stopPlaying();
    playing_ = false;
}

void MovieClipObject::nextFrame() {
    if (player::ScriptThread* line = timeline())
        commonGoto(saturatedFrame(int64_t(line->currentFrame) + 1), false);
}

void MovieClipObject::prevFrame() {
    if (player::ScriptThread* line = timeline()) commonGoto(line->currentFrame - 1, false);
}

void MovieClipObject::goToScene(int32_t step) {
    if (!timeline()) return;
    const player::SceneInfo* scenes = sceneData();
    int32_t target = 0;
    if (scenes) {
        const int32_t count = int32_t(scenes->scenes.size());
        int32_t index = currentSceneIndex() + step;
        // Past either end the current scene's first frame.
        if (index < 0 || index >= count) index -= step;
        target = scenes->scenes[index].startFrame;
    }
    commonGoto(target, true);
}

void MovieClipObject::gotoTarget(Atom frame, String* scene, bool play) {
    if (!timeline()) {
        // A clip script made stands on its one frame, in no named scene.
        if (scene) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kSceneNotFoundError, scene);
        return;
    }
    const int32_t target = resolveTarget(frame, scene);
    commonGoto(target, play);
}

int32_t MovieClipObject::resolveTarget(Atom frame, String* sceneName) {
    player::ScriptThread* line = timeline();
    const player::SceneInfo* scenes = sceneData();
    int32_t baseScene = -1;
    if (sceneName) {
        if (!scenes)
            toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kSceneNotFoundError, sceneName);
        String* interned = core()->internStringObject(sceneName);
        const std::string wanted = utf8Of(interned);
        for (size_t i = 0; i < scenes->scenes.size() && baseScene < 0; i++)
            if (scenes->scenes[i].name == wanted) baseScene = int32_t(i);
        if (baseScene < 0)
            toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kSceneNotFoundError, interned);
    } else if (scenes) {
        baseScene = currentSceneIndex();
    }
    const int64_t base = baseScene >= 0 ? scenes->scenes[baseScene].startFrame : 0;

    if (atomIsIntptr(frame)) return saturatedFrame(base + core()->atomToInt32(frame) - 1);
    String* text = core()->atomToString(frame);
    const std::string label = utf8Of(text);
    int64_t number = 0;
    if (strictFrameNumber(label, number)) return saturatedFrame(base + number - 1);

    if (baseScene >= 0) {
        const player::SceneInfo::Scene& scene = scenes->scenes[baseScene];
        for (const player::SceneInfo::Label& l : scenes->labels)
            if (l.name == label && l.frame >= scene.startFrame &&
                l.frame < scene.startFrame + scene.frameCount)
                return l.frame;
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kFrameLabelNotFoundError, text,
                                      core()->internFromUTF8(scene.name.c_str(), int32_t(scene.name.size())));
    }
    const int32_t found = line->findLabel(label.c_str(), 0, 1);
    if (found >= 0) return found;
    // Older code goes to the first frame; newer code hears of the miss.
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    player::ScriptPlayer* caller = context && context->player ? context->player : line->owner();
    if (caller && caller->contentVersion() >= kStrictLabelVersion)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kFrameLabelNotFoundError, text,
                                      core()->internFromUTF8("", 0));
    return -1;
}

// ---- Counters and labels

int32_t MovieClipObject::get_currentFrame() {
    player::ScriptThread* line = timeline();
    if (!line) return 1;
    const player::SceneInfo* scenes = sceneData();
    const int32_t first = scenes ? scenes->scenes[currentSceneIndex()].startFrame : 0;
    return line->currentFrame - first + 1;
}

int32_t MovieClipObject::get_totalFrames() {
    player::ScriptThread* line = timeline();
    return line ? line->frameCount : 1;
}

int32_t MovieClipObject::get_framesLoaded() {
    player::ScriptThread* line = timeline();
    if (!line) return 1;
    player::ScriptPlayer* file = line->owner();
    if (!line->isRootOfOwner() || !file) return line->frameCount;
    const int64_t loaded = int64_t(file->framesLoaded()) + 1;
    return loaded < line->frameCount ? int32_t(loaded) : line->frameCount;
}

bool MovieClipObject::get_isPlaying() {
    // The timeline's own state: a clip that plays by itself plays, and any
    // goto that stops the timeline stops it.
    player::ScriptThread* line = timeline();
    return line && (line->flags & player::ScriptThread::kPlaying) && line->frameCount >= 2;
}

String* MovieClipObject::get_currentLabel() {
    player::ScriptThread* line = timeline();
    if (!line) return nullptr;
    if (const player::SceneInfo* scenes = sceneData()) {
        const std::string* last = nullptr;
        for (const player::SceneInfo::Label& l : scenes->labels) {
            if (l.frame > line->currentFrame) break;
            last = &l.name;
        }
        return last ? core()->internFromUTF8(last->c_str(), int32_t(last->size())) : nullptr;
    }
    return line->currentLabel ? core()->internFromUTF8(line->currentLabel, -1) : nullptr;
}

String* MovieClipObject::get_currentFrameLabel() {
    player::ScriptThread* line = timeline();
    if (!line || line->currentFrame < 0) return nullptr;
    const char* label = line->labelOfFrame(line->currentFrame);
    return label ? core()->internFromUTF8(label, -1) : nullptr;
}

// ---- Scenes

ScriptObject* MovieClipObject::makeFrameLabel(const char* name, int32_t frame, int32_t sceneStart) {
    player::PlayerQvmCore* c = clipCoreOf(this);
    ClassClosure* cls = c ? c->playerClass(toplevel(), "vantel.display:FrameLabel") : nullptr;
    if (!cls) return nullptr;
    Atom argv[3] = {nullObjectAtom, core()->internFromUTF8(name, -1)->atom(), intToAtom(frame)};
    auto* label = dynamic_cast<FrameLabelObject*>(QvmCore::atomToScriptObject(cls->construct(2, argv)));
    if (label) label->bindClip(node(), sceneStart);
    return label;
}

ScriptObject* MovieClipObject::makeScene(int32_t index) {
    player::ScriptThread* line = timeline();
    player::PlayerQvmCore* c = clipCoreOf(this);
    ClassClosure* cls = c ? c->playerClass(toplevel(), "vantel.display:Scene") : nullptr;
    if (!cls) return nullptr;
    ArrayObject* labels = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    std::string name;
    int32_t frames = 0;
    if (const player::SceneInfo* scenes = sceneData()) {
        const player::SceneInfo::Scene& scene = scenes->scenes[index];
        name = scene.name;
        frames = scene.frameCount;
        for (const player::SceneInfo::Label& l : scenes->labels) {
            if (l.frame < scene.startFrame || l.frame >= scene.startFrame + scene.frameCount) continue;
            if (ScriptObject* label =
                    makeFrameLabel(l.name.c_str(), l.frame - scene.startFrame + 1, scene.startFrame)) {
                const Atom value = label->atom();
                labels->push(&value, 1);
            }
        }
    } else {
        if (index != 0) return nullptr;
        frames = line ? line->frameCount : 1;
        // The labels of a timeline without scenes are those of its tags.
        if (line)
            for (const auto& [frame, text] : line->labelsInStream())
                if (ScriptObject* label = makeFrameLabel(text, frame + 1, 0)) {
                    const Atom value = label->atom();
                    labels->push(&value, 1);
                }
    }
    Atom argv[4] = {nullObjectAtom, core()->internFromUTF8(name.c_str(), int32_t(name.size()))->atom(),
                    labels->atom(), intToAtom(frames)};
    return QvmCore::atomToScriptObject(cls->construct(3, argv));
}

ScriptObject* MovieClipObject::get_currentScene() {
    return makeScene(currentSceneIndex());
}

ArrayObject* MovieClipObject::get_scenes() {
    const player::SceneInfo* scenes = sceneData();
    const uint32_t count = scenes ? uint32_t(scenes->scenes.size()) : 1;
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray(count);
    for (uint32_t i = 0; i < count; i++) {
        ScriptObject* scene = makeScene(int32_t(i));
        const Atom value = scene ? scene->atom() : nullObjectAtom;
        result->push(&value, 1);
    }
    return result;
}

// ---- Button-like settings

void MovieClipObject::set_enabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (player::DisplayList* list = node() ? node()->displayList() : nullptr) list->clearHitCache();
}

// ---- FrameLabel

ScriptObject* FrameLabelObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FrameLabelObject)))
        FrameLabelObject(cls->ivtable(), cls->prototype());
}

FrameLabelObject::~FrameLabelObject() {
    name_.clear();
}

bool FrameLabelObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        node_.trace(gc);
        name_.trace(gc);
    }
    return more;
}

void FrameLabelObject::bindClip(player::SObject* node, int32_t sceneStart) {
    node_ = node;
    sceneStart_ = sceneStart;
}

void FrameLabelObject::ctor(String* name, int32_t frame) {
    name_ = name;
    frame_ = frame;
}

} // namespace qvmplus
