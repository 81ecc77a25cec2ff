// The legacy movie clip natives and their drawing natives, called as legacy
// code calls them on content built with qvfbuild (exported symbols, nested
// named clips) and played headless with the sprites' own timelines: depths,
// attaching, duplicating and removing clips, hit tests, drags, attached
// bitmaps, the lock-root switch, the cached-surface state, blend modes, and
// the drawing commands they record and draw. The drawn frame is written as
// a PNG when LEGACY_DRAWING_FRAME names one, which the content check holds
// against qlplay's frame of the same drawing made through the current
// Graphics class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CoreLegacyView.h"
#include "player/core/MouseInput.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/LegacyContentTest.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyGlobalClasses.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundPlayer.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/security/SecurityContextScope.h"
#include "player/stream/NetStreamCore.h"
#include "tools/qvfbuild/Manifest.h"

namespace player::testing {
namespace {

namespace fs = std::filesystem;
using A = ScriptAtom;

constexpr uint32_t kClipClass = 900, kDrawingClass = 901;
constexpr int32_t kClipFrameWidth = 120, kClipFrameHeight = 110;

std::string clipSquare(int32_t id, const char* colour) {
    return R"({"type": "shape", "id": )" + std::to_string(id) +
           R"(, "bounds": [0, 400, 0, 400], "fills": [{"solid": ")" + colour +
           R"("}], "records": [{"move": [0, 0], "fill0": 1}, {"line": [400, 0]}, {"line": [0, 400]}, {"line": [-400, 0]}, {"line": [0, -400]}]})";
}

// Version v content on a 120 x 110 stage: an exported three-frame sprite
// "Ball" (id 2), a sprite "holder" (id 3) with the sprite 2 inside at depth
// 1 named "inner", and a sprite of a square (id 6) turned 45 degrees at
// (50, 50) named "diamond".
std::string clipContent(int32_t version) {
    return R"({"version": )" + std::to_string(version) +
           R"(, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
           R"({"type": "background", "color": "#FFFFFF"}, )"
           R"({"type": "sprite", "id": 2, "tags": [{"type": "showFrame"}, {"type": "showFrame"}, {"type": "showFrame"}]}, )"
           R"({"type": "raw", "code": 56, "hex": "0100020042616c6c00"}, )"
           R"({"type": "sprite", "id": 3, "tags": [{"type": "place", "depth": 1, "id": 2, "name": "inner"}, {"type": "showFrame"}]}, )" +
           clipSquare(5, "#00FF00") +
           R"(, {"type": "sprite", "id": 6, "tags": [{"type": "place", "depth": 1, "id": 5}, {"type": "showFrame"}]}, )"
           R"({"type": "place", "depth": 1, "id": 3, "name": "holder"}, )"
           R"({"type": "place", "depth": 2, "id": 6, "name": "diamond", "matrix": {"a": 0.70710678, "b": 0.70710678, "c": -0.70710678, "d": 0.70710678, "tx": 1000, "ty": 1000}}, )"
           R"({"type": "showFrame"}]})";
}

// clipContent with a named button "knob" (id 22, the green square) at depth
// 3, a named video "screen" (id 20, 160 x 120) at depth 4, and an exported
// sprite "Monitor" (id 21) holding a video named "picture".
std::string buttonVideoContent(int32_t version) {
    std::string manifest = clipContent(version);
    manifest.erase(manifest.rfind(R"({"type": "showFrame"}]})"));
    return manifest +
           R"({"type": "button", "form": 2, "id": 22, "records": [{"states": ["up", "hitTest"], "id": 5, "depth": 1}]}, )"
           R"({"type": "videoStream", "id": 20, "frames": 0, "width": 160, "height": 120, "flags": 0, "codec": 2}, )"
           R"({"type": "sprite", "id": 21, "tags": [{"type": "place", "depth": 1, "id": 20, "name": "picture"}, {"type": "showFrame"}]}, )"
           R"({"type": "raw", "code": 56, "hex": "010015004d6f6e69746f7200"}, )"
           R"({"type": "place", "depth": 3, "id": 22, "name": "knob"}, )"
           R"({"type": "place", "depth": 4, "id": 20, "name": "screen"}, )"
           R"({"type": "showFrame"}]})";
}

class CoreLegacyMovieClipTest : public LegacyContentTest {
protected:
    void TearDown() override {
        if (rootTimeline) {
            enterPlayer(*player(), [&] {
                for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
                kept.clear();
            });
        }
        LegacyContentTest::TearDown();
    }
    void load(const std::string& manifest) {
        LegacyContentTest::load(manifest, kClipFrameWidth, kClipFrameHeight);
    }
    SObject* root() { return rootTimeline->node(); }
    static SObject* child(SObject* parent, int32_t depth) {
        for (SObject* c = parent ? parent->firstChild : nullptr; c; c = c->nextSibling)
            if (c->depth == depth) return c;
        return nullptr;
    }
    SObject* named(SObject* parent, const char* name) {
        for (SObject* c = parent ? parent->firstChild : nullptr; c; c = c->nextSibling)
            if (c->name == player()->legacy().nameToAtom(name).word()) return c;
        return nullptr;
    }
    // The native (class, index) on the clip of node, called from the root
    // timeline in the root content's context.
    A native(uint32_t cls, uint32_t index, SObject* node, std::vector<A> args = {}) {
        ScriptObject* self = player()->legacy().displayView()->nodeObject(node);
        EXPECT_NE(self, nullptr);
        if (!self) return A::undefined();
        return method(cls, index, self, std::move(args));
    }
    // The native (class, index) with self as this.
    A method(uint32_t cls, uint32_t index, ScriptObject* self, std::vector<A> args = {}) {
        A made = A::undefined();
        makeLegacyNative(player()->legacy(), cls, index, false, &made);
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(self, rootTimeline.get(), A::undefined(), int32_t(args.size()),
                                              false, made.asObject(), 0, 0);
        const A result = stack.pop();
        ScriptAtom::release(&made);
        if (ScriptObject* o = result.unboxed().asObject()) ScriptAtom::retain(result), kept.push_back(o);
        return result;
    }
    std::string show(A value) {
        value = value.unboxed();
        if (value.isUndefined()) return "(undefined)";
        if (value.isNull()) return "(null)";
        if (value.kind() == A::kBoolean) return value.booleanValue() ? "true" : "false";
        if (value.kind() == A::kInteger || value.kind() == A::kNumber) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", value.toNumberFast());
            return text;
        }
        return player()->legacy().atomToText(value);
    }
    template <class Body>
    void inRoot(Body&& body) {
        enterPlayer(*player(), [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            body();
        });
    }
    A str(const char* text) { return A::fromCString(text, &player()->legacy(), 8); }
    A num(double d) { return A::fromNumber(d, gc); }
    ScriptObject* object(std::initializer_list<std::pair<const char*, A>> values) {
        RCScriptAtom made(A::newObject(&player()->legacy()));
        ScriptObject* o = made.get().asObject();
        for (const auto& [name, value] : values) o->setVariable(player()->legacy().nameToAtom(name), value);
        ScriptAtom::retain(made.get());
        kept.push_back(o);
        return o;
    }
    ScriptObject* array(std::vector<double> values) {
        RCScriptAtom made(A::newArray(&player()->legacy()));
        ScriptObject* o = made.get().asObject();
        for (size_t i = 0; i < values.size(); ++i) o->setElement(int32_t(i), num(values[i]));
        ScriptAtom::retain(made.get());
        kept.push_back(o);
        return o;
    }
    A of(ScriptObject* o) { return A::fromObjectPointer(o); }
    // The legacy class at vantel.<package>.<name>, constructed.
    A construct(const char* package, const char* name, std::vector<A> args) {
        ScriptObject* klass = player()
                                  ->legacy()
                                  .globalObject(true)
                                  ->findVariableNamed("vantel")
                                  ->value.asObject()
                                  ->findVariableNamed(package)
                                  ->value.asObject()
                                  ->findVariableNamed(name)
                                  ->value.asObject();
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(klass, nullptr, A::undefined(), int32_t(args.size()), true,
                                              nullptr, 0, 0);
        const A made = stack.pop();
        if (ScriptObject* o = made.asObject()) ScriptAtom::retain(made), kept.push_back(o);
        return made;
    }
    std::vector<GraphicsRecord> records(SObject* node) {
        std::vector<GraphicsRecord> out;
        GraphicsCommandList* list = node->graphicsList();
        if (!list || !list->recordCount()) return out;
        GraphicsRecord r = list->firstRecord();
        for (uint32_t i = 0; i < list->recordCount(); ++i, r = r.next()) out.push_back(r);
        return out;
    }
    std::vector<uint32_t> frame() {
        headless->drawFrame();
        std::vector<uint32_t> out;
        CpuDisplayContext* context = headless->context();
        for (int32_t y = 0; context && y < kClipFrameHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(context->frontSurface()->storageRow(y));
            out.insert(out.end(), row, row + kClipFrameWidth);
        }
        return out;
    }

    std::vector<ScriptObject*> kept;
};

TEST_F(CoreLegacyMovieClipTest, DepthsAttachDuplicateRemoveAndSwap) {
    load(clipContent(8));
    SObject* holder = named(root(), "holder");
    ASSERT_NE(holder, nullptr);
    SObject* inner = named(holder, "inner");
    ASSERT_NE(inner, nullptr) << "the nested clip has its own timeline";
    inRoot([&] {
        // A childless clip and one whose only child is at -5: both 0.
        EXPECT_EQ(show(native(kClipClass, 22, inner)), "0");
        EXPECT_NE(show(native(kClipClass, 0, inner, {str("Ball"), str("low"), num(-5)})), "(undefined)");
        EXPECT_EQ(show(native(kClipClass, 22, inner)), "0");
        EXPECT_EQ(show(native(kClipClass, 0, inner, {str("Nothing"), str("none"), num(1)})), "(undefined)");

        // Attached at depth 0, it reports 0; the next highest depth is 1.
        EXPECT_NE(show(native(kClipClass, 0, holder, {str("Ball"), str("ball"), num(0)})), "(undefined)");
        SObject* ball = named(holder, "ball");
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->depth, 0x4000);
        EXPECT_EQ(show(native(kClipClass, 10, ball)), "0");
        EXPECT_EQ(show(native(kClipClass, 22, holder)), "1");
        EXPECT_EQ(player()->legacy().atomToObject(native(kClipClass, 23, holder, {num(0)})),
                  player()->legacy().displayView()->nodeObject(ball))
            << "the clip at depth 0";
        EXPECT_EQ(show(native(kClipClass, 23, holder, {num(9)})), "(undefined)");

        // Duplicate without a depth: script depth 0, in the place of the
        // clip there.
        native(kClipClass, 18, inner, {str("copy")});
        SObject* copy = named(holder, "copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->depth, 0x4000);
        EXPECT_EQ(copy->character, inner->character);
        EXPECT_EQ(named(holder, "ball"), nullptr) << "what was at depth 0 went";
        native(kClipClass, 18, inner, {str("second"), num(7)});
        SObject* second = named(holder, "second");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(show(native(kClipClass, 10, second)), "7");

        // Swap by number, then by target path.
        native(kClipClass, 1, copy, {num(3)});
        EXPECT_EQ(copy->depth, 0x4000 + 3);
        native(kClipClass, 1, copy, {str("holder.second")});
        EXPECT_EQ(copy->depth, 0x4000 + 7);
        EXPECT_EQ(second->depth, 0x4000 + 3);

        // Remove: a timeline-placed clip stays, a script-placed one goes.
        native(kClipClass, 19, inner);
        EXPECT_EQ(named(holder, "inner"), inner);
        native(kClipClass, 19, second);
        EXPECT_EQ(named(holder, "second"), nullptr);
    });
}

TEST_F(CoreLegacyMovieClipTest, HitTestsDragsAndTimelines) {
    load(clipContent(8));
    SObject* diamond = named(root(), "diamond");
    SObject* holder = named(root(), "holder");
    ASSERT_TRUE(diamond && holder);
    inRoot([&] {
        // One number takes the target branch: no such target.
        EXPECT_EQ(show(native(kClipClass, 4, diamond, {num(50)})), "false");
        // (40, 52) lies in the turned square's bounds, not in its shape;
        // (50, 64) in both; (5, 5) in neither.
        struct Case {
            double x, y;
            bool shape;
            const char* hit;
        } cases[] = {{40, 52, false, "true"}, {40, 52, true, "false"}, {50, 64, true, "true"},
                     {50, 64, false, "true"}, {5, 5, false, "false"},  {5, 5, true, "false"}};
        for (const Case& c : cases)
            EXPECT_EQ(show(native(kClipClass, 4, diamond, {num(c.x), num(c.y), A::fromBool(c.shape)})), c.hit)
                << c.x << "," << c.y << " shape " << c.shape;
        // Target overlap: the diamond against itself, not against the
        // holder, which shows nothing.
        EXPECT_EQ(show(native(kClipClass, 4, diamond, {str("diamond")})), "true");
        EXPECT_EQ(show(native(kClipClass, 4, diamond, {str("holder")})), "false");

        // Start drag with two arguments: left alone, the rest 0.
        native(kClipClass, 20, diamond, {A::fromBool(true), num(10)});
        const MouseDrag& drag = player()->mouseInput().state().drag;
        EXPECT_TRUE(drag.active);
        EXPECT_TRUE(drag.lockCenter);
        EXPECT_EQ(drag.constraint, (SRECT{0, 200, 0, 0}));
        native(kClipClass, 21, diamond);
        EXPECT_FALSE(player()->mouseInput().state().drag.active);

        // The exported three-frame clip: goto and stop, next and previous.
        native(kClipClass, 0, holder, {str("Ball"), str("ball"), num(2)});
        SObject* ball = named(holder, "ball");
        ASSERT_NE(ball, nullptr);
        auto* timeline = dynamic_cast<ScriptThread*>(ball->timeline);
        ASSERT_NE(timeline, nullptr);
        native(kClipClass, 17, ball, {num(3)});
        EXPECT_EQ(timeline->currentFrame, 2);
        native(kClipClass, 15, ball);
        EXPECT_EQ(timeline->currentFrame, 1);
        native(kClipClass, 14, ball);
        EXPECT_EQ(timeline->currentFrame, 2);
        native(kClipClass, 13, ball);
        EXPECT_EQ(show(native(kClipClass, 24, ball)), "8");
        EXPECT_EQ(show(native(kClipClass, 7, holder)), show(native(kClipClass, 6, holder)));
    });
}

TEST_F(CoreLegacyMovieClipTest, LockRootBitmapsAndSurfaceState) {
    load(clipContent(8));
    SObject* holder = named(root(), "holder");
    SObject* inner = named(holder, "inner");
    ASSERT_TRUE(holder && inner);
    auto rootOf = [&](SObject* from) {
        return player()->legacy().resolveTargetPath(from, "_root", player()->rootPlayer()->securityContext());
    };
    inRoot([&] {
        EXPECT_EQ(rootOf(inner), rootTimeline.get());
        EXPECT_EQ(show(native(kClipClass, 300, holder)), "false");
        native(kClipClass, 301, holder, {A::fromBool(true)});
        EXPECT_EQ(show(native(kClipClass, 300, holder)), "true");
        EXPECT_EQ(rootOf(inner), holder->timeline) << "the root walk stops at the locked clip";
        native(kClipClass, 301, holder, {A::fromBool(false)});
        EXPECT_EQ(rootOf(inner), rootTimeline.get());

        // Attached bitmaps and their pixel snapping by name.
        const A bitmap =
            construct("display", "BitmapData", {num(10), num(8), A::fromBool(false), num(0xFF0000)});
        ASSERT_NE(bitmap.asObject(), nullptr);
        struct Snap {
            const char* name;
            int32_t mode;
        } snaps[] = {{"ALWAYS", 1}, {"never", 0}, {"sometimes", 2}};
        int32_t depth = 20;
        for (const Snap& s : snaps) {
            native(kClipClass, 25, holder, {bitmap, num(depth), str(s.name), A::fromBool(true)});
            SObject* shown = child(holder, 0x4000 + depth++);
            ASSERT_NE(shown, nullptr) << s.name;
            ASSERT_EQ(shown->character->kind, kScriptBitmapChar);
            auto* ref = static_cast<BitmapFillRef*>(shown->character->bitmap);
            ASSERT_NE(ref, nullptr);
            EXPECT_EQ(ref->pixelSnapping, s.mode) << s.name;
            EXPECT_TRUE(ref->smoothing);
            EXPECT_EQ(shown->character->shapeBounds, (SRECT{0, 200, 0, 160}));
        }
        EXPECT_EQ(show(native(kClipClass, 25, holder, {num(3), num(30)})), "(undefined)");
        EXPECT_EQ(child(holder, 0x4000 + 30), nullptr) << "no bitmap, nothing attached";

        // Cache as bitmap, opaque background and scroll rectangle round
        // trips; null clears the background.
        EXPECT_EQ(show(native(kClipClass, 401, holder)), "false");
        native(kClipClass, 402, holder, {A::fromBool(true)});
        EXPECT_EQ(show(native(kClipClass, 401, holder)), "true");
        EXPECT_EQ(show(native(kClipClass, 403, holder)), "(undefined)");
        native(kClipClass, 404, holder, {num(0x123456)});
        EXPECT_EQ(show(native(kClipClass, 403, holder)), show(num(0x123456)));
        native(kClipClass, 404, holder, {A::null()});
        EXPECT_EQ(show(native(kClipClass, 403, holder)), "(undefined)");
        EXPECT_EQ(show(native(kClipClass, 405, holder)), "(undefined)");
        ScriptObject* rect = object({{"x", num(1)}, {"y", num(2)}, {"width", num(30)}, {"height", num(40)}});
        native(kClipClass, 406, holder, {of(rect)});
        const SObjectAuxiliaryData* aux = holder->auxRead();
        ASSERT_TRUE(aux && aux->surfaceState);
        EXPECT_EQ(aux->surfaceState->scrollRect, (SRECT{20, 620, 40, 840})) << "kept in twips";
        // Read back as a vantel.geom.Rectangle.
        ScriptObject* read = native(kClipClass, 405, holder).unboxed().asObject();
        ASSERT_NE(read, nullptr);
        for (const char* name : {"x", "y", "width", "height"}) {
            ScriptVariable* theirs = read->findVariableNamed(name);
            ASSERT_NE(theirs, nullptr) << name;
            EXPECT_EQ(show(theirs->value), show(rect->findVariableNamed(name)->value)) << name;
        }
        native(kClipClass, 406, holder, {num(1)});
        EXPECT_EQ(show(native(kClipClass, 405, holder)), "(undefined)");

        // Filters through the legacy arrays.
        RCScriptAtom filters(A::newArray(&player()->legacy()));
        filters.get().asObject()->setElement(0, construct("filters", "BlurFilter", {num(4), num(4)}));
        native(kClipClass, 418, holder, {filters.get()});
        ScriptObject* list = native(kClipClass, 417, holder).unboxed().asObject();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->arrayLength(), 1);

        // Blend modes by name and number; 15 reads "" from version 6.
        native(kClipClass, 501, holder, {str("multiply")});
        EXPECT_EQ(show(native(kClipClass, 500, holder)), "multiply");
        native(kClipClass, 501, holder, {num(15)});
        EXPECT_EQ(holder->auxRead()->blendMode, 15);
        EXPECT_EQ(show(native(kClipClass, 500, holder)), "");
        native(kClipClass, 501, holder, {str("Multiply")});
        EXPECT_EQ(holder->auxRead()->blendMode, 15) << "names are compared exactly";
    });
}

TEST_F(CoreLegacyMovieClipTest, AttachAudioPlaysAStreamOnOneClipAtATime) {
    load(clipContent(9));
    inRoot([&] {
        // Legacy NetStreams: each object owns its core.
        const auto legacyStream = [&](NetStreamCore** core) {
            *core =
                NetStreamCore::create(player(), nullptr, nullptr, player()->rootPlayer()->securityContext());
            RCScriptAtom made(A::newObject(&player()->legacy()));
            ScriptObject* object = made.get().asObject();
            (*core)->bindLegacyObject(object);
            ScriptAtom::retain(made.get());
            kept.push_back(object);
            return object;
        };
        NetStreamCore *core = nullptr, *other = nullptr;
        ScriptObject* stream = legacyStream(&core);
        ScriptObject* another = legacyStream(&other);

        SObject* holder = named(root(), "holder");
        SObject* diamond = named(root(), "diamond");
        ScriptThread* first = player()->legacy().displayView()->timelineOf(holder);
        ScriptThread* second = player()->legacy().displayView()->timelineOf(diamond);
        ASSERT_TRUE(first && second);
        const auto sound = [&](uint32_t time, NetStreamCore* from = nullptr) {
            auto* m = new StreamMessage(1);
            m->setType(StreamMessage::kAudio);
            const uint8_t byte = 0x22;
            m->appendPayload(&byte, 1);
            m->setTimestamp(time);
            from = from ? from : core;
            from->receiveAudio(m);
            from->tick();
        };

        native(kClipClass, 8, holder, {of(stream)});
        EXPECT_EQ(*first->audioSourceWord(), core);
        EXPECT_EQ(core->timelineSound().outputTimeline(), first);
        sound(10);
        EXPECT_NE(first->audioStream(), nullptr) << "the stream's audio plays through the clip";
        // The same stream again, or an object that is neither a stream nor
        // a microphone, changes nothing.
        native(kClipClass, 8, holder, {of(stream)});
        native(kClipClass, 8, holder, {of(object({}))});
        EXPECT_EQ(*first->audioSourceWord(), core);
        EXPECT_EQ(core->timelineSound().count(), 1);

        // From version 8 a stream plays on one clip: the second takes it.
        native(kClipClass, 8, diamond, {of(stream)});
        EXPECT_EQ(*first->audioSourceWord(), nullptr);
        EXPECT_EQ(*second->audioSourceWord(), core);
        EXPECT_EQ(core->timelineSound().outputTimeline(), second);
        first->detachAudioStream();
        sound(20);
        EXPECT_EQ(first->audioStream(), nullptr) << "the clip the stream let go hears no more";
        EXPECT_NE(second->audioStream(), nullptr);

        // A value that is not an object detaches: the output is the root
        // content's again and the clip hears nothing more.
        native(kClipClass, 8, diamond, {A::null()});
        EXPECT_EQ(*second->audioSourceWord(), nullptr);
        EXPECT_EQ(core->timelineSound().count(), 0);
        EXPECT_EQ(core->timelineSound().outputTimeline(), nullptr);
        second->detachAudioStream();
        sound(30);
        EXPECT_EQ(second->audioStream(), nullptr);
        // Detaching a clip without a source does nothing.
        native(kClipClass, 8, holder, {A::undefined()});
        EXPECT_EQ(*first->audioSourceWord(), nullptr);

        // Another stream in place of the first: the first lets the clip go,
        // and the empty audio message lets the clip's player run dry.
        native(kClipClass, 8, holder, {of(stream)});
        sound(40);
        ASSERT_NE(first->audioStream(), nullptr);
        EXPECT_FALSE(first->audioStream()->idle());
        native(kClipClass, 8, holder, {of(another)});
        EXPECT_EQ(*first->audioSourceWord(), other);
        EXPECT_EQ(core->timelineSound().count(), 0);
        EXPECT_EQ(other->timelineSound().outputTimeline(), first);
        ASSERT_NE(first->audioStream(), nullptr);
        EXPECT_TRUE(first->audioStream()->idle());
        sound(50, other);
        EXPECT_FALSE(first->audioStream()->idle()) << "the new stream plays there";
    });
}

// One stream attached to two clips, by the root movie's version: from 8
// the second clip takes the stream from the first (whose word is cleared),
// before that both keep it and both play every audio message.
class CoreLegacyClipAudioTest : public CoreLegacyMovieClipTest,
                                public ::testing::WithParamInterface<int32_t> {};

TEST_P(CoreLegacyClipAudioTest, AStreamOnASecondClip) {
    const int32_t version = GetParam();
    load(clipContent(version));
    ASSERT_EQ(player()->rootContentVersion(), version);
    inRoot([&] {
        NetStreamCore* core =
            NetStreamCore::create(player(), nullptr, nullptr, player()->rootPlayer()->securityContext());
        RCScriptAtom made(A::newObject(&player()->legacy()));
        ScriptObject* stream = made.get().asObject();
        core->bindLegacyObject(stream);
        ScriptAtom::retain(made.get());
        kept.push_back(stream);
        SObject* holder = named(root(), "holder");
        SObject* diamond = named(root(), "diamond");
        ScriptThread* first = player()->legacy().displayView()->timelineOf(holder);
        ScriptThread* second = player()->legacy().displayView()->timelineOf(diamond);
        ASSERT_TRUE(first && second);
        native(kClipClass, 8, holder, {of(stream)});
        native(kClipClass, 8, diamond, {of(stream)});
        EXPECT_EQ(*second->audioSourceWord(), core);
        EXPECT_EQ(core->timelineSound().outputTimeline(), second);
        if (version >= 8) {
            EXPECT_EQ(*first->audioSourceWord(), nullptr);
            EXPECT_EQ(core->timelineSound().count(), 1);
        } else {
            EXPECT_EQ(*first->audioSourceWord(), core);
            EXPECT_EQ(core->timelineSound().count(), 2);
        }
        for (const uint32_t time : {10u, 20u}) {
            auto* m = new StreamMessage(1);
            m->setType(StreamMessage::kAudio);
            const uint8_t byte = 0x22;
            m->appendPayload(&byte, 1);
            m->setTimestamp(time);
            core->receiveAudio(m);
            core->tick();
        }
        EXPECT_EQ(first->audioStream() != nullptr, version < 8) << "the first clip plays only before 8";
        EXPECT_NE(second->audioStream(), nullptr);
        native(kClipClass, 8, holder, {A::null()});
        native(kClipClass, 8, diamond, {A::null()});
        EXPECT_EQ(core->timelineSound().count(), 0);
    });
}
INSTANTIATE_TEST_SUITE_P(RootVersions, CoreLegacyClipAudioTest, ::testing::Values(7, 8));

TEST_F(CoreLegacyMovieClipTest, BlendModeFifteenHasNoNameBeforeVersionSix) {
    load(clipContent(5));
    SObject* holder = named(root(), "holder");
    ASSERT_NE(holder, nullptr);
    inRoot([&] {
        native(kClipClass, 501, holder, {num(15)});
        EXPECT_EQ(holder->auxRead()->blendMode, 15);
        EXPECT_EQ(show(native(kClipClass, 500, holder)), "(undefined)");
    });
}

// The drawing natives' argument rules, read in the records they leave.
TEST_F(CoreLegacyMovieClipTest, DrawingRecords) {
    load(clipContent(8));
    SObject* holder = named(root(), "holder");
    ASSERT_NE(holder, nullptr);
    inRoot([&] {
        native(kDrawingClass, 1, holder);
        native(kDrawingClass, 1, holder, {A::null()});
        std::vector<GraphicsRecord> r = records(holder);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].opcode(), GraphicsRecord::kSolidFill);
        EXPECT_EQ(r[0].u8(4), 1) << "beginFill() fills nothing";
        EXPECT_EQ(r[1].u8(4), 0);
        EXPECT_EQ(r[1].u32(8), 0u) << "beginFill(null) fills black";

        native(kDrawingClass, 8, holder);
        native(kDrawingClass, 3, holder, {num(0.5), num(NAN)});
        native(kDrawingClass, 3, holder, {num(1)});
        r = records(holder);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].opcode(), GraphicsRecord::kMoveTo);
        EXPECT_EQ(r[0].i32(4), 10);
        EXPECT_EQ(r[0].i32(8), 0);

        // Gradients: lengths that differ draw nothing; twenty stops use 16;
        // the focal ratio's bits; a box without "r" does nothing.
        native(kDrawingClass, 8, holder);
        ScriptObject* box = object({{"matrixType", str("box")},
                                    {"x", num(0)},
                                    {"y", num(0)},
                                    {"w", num(100)},
                                    {"h", num(100)},
                                    {"r", num(0)}});
        native(
            kDrawingClass, 2, holder,
            {str("linear"), of(array({1, 2, 3})), of(array({100, 100})), of(array({0, 128, 255})), of(box)});
        EXPECT_TRUE(records(holder).empty());
        std::vector<double> twenty(20, 0), alphas(20, 100), ratios;
        for (int i = 0; i < 20; ++i) ratios.push_back(i * 13);
        native(kDrawingClass, 2, holder,
               {str("linear"), of(array(twenty)), of(array(alphas)), of(array(ratios)), of(box)});
        r = records(holder);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].opcode(), GraphicsRecord::kGradientFill);
        EXPECT_EQ(r[0].pointer<GradientRecord>(GraphicsRecord::kSecondPointer)->count, uint8_t(16));
        const std::vector<double> three{0xFF0000, 0x00FF00, 0x0000FF}, full{100, 100, 100},
            spread{0, 128, 255};
        struct Focal {
            double ratio;
            uint32_t bits;
        } focals[] = {{1.5, 255}, {-2, 257}, {0.5, 127}, {-0.5, 0x181}};
        for (const Focal& f : focals) {
            native(kDrawingClass, 2, holder,
                   {str("radial"), of(array(three)), of(array(full)), of(array(spread)), of(box), str("pad"),
                    str("rgb"), num(f.ratio)});
            EXPECT_EQ(records(holder).back().u32(GraphicsRecord::kThirdPointer) & 0x1FF, f.bits) << f.ratio;
        }
        const size_t before = records(holder).size();
        ScriptObject* noR = object(
            {{"matrixType", str("box")}, {"x", num(0)}, {"y", num(0)}, {"w", num(100)}, {"h", num(100)}});
        native(kDrawingClass, 2, holder,
               {str("linear"), of(array(three)), of(array(full)), of(array(spread)), of(noR)});
        native(kDrawingClass, 2, holder,
               {str("conic"), of(array(three)), of(array(full)), of(array(spread)), of(box)});
        EXPECT_EQ(records(holder).size(), before);

        // The line style's flags and miter limit.
        native(kDrawingClass, 6, holder,
               {num(3), num(0xFF0000), num(50), A::fromBool(true), str("none"), str("square"), str("miter")});
        const GraphicsRecord line = records(holder).back();
        ASSERT_EQ(line.opcode(), GraphicsRecord::kLineStyle);
        EXPECT_EQ(line.u16(6), 0x2A7);
        EXPECT_EQ(line.u16(4), 768);
        EXPECT_EQ(line.u16(8), 60) << "3 pixels in twips";
        native(kDrawingClass, 6, holder);
        EXPECT_EQ(records(holder).back().u8(2), 1) << "no thickness: no line";
    });
}

TEST_F(CoreLegacyMovieClipTest, GradientStopsOfVersionSeven) {
    load(clipContent(7));
    SObject* holder = named(root(), "holder");
    ASSERT_NE(holder, nullptr);
    inRoot([&] {
        ScriptObject* box = object({{"matrixType", str("box")},
                                    {"x", num(0)},
                                    {"y", num(0)},
                                    {"w", num(100)},
                                    {"h", num(100)},
                                    {"r", num(0)}});
        std::vector<double> twenty(20, 0), alphas(20, 100), ratios;
        for (int i = 0; i < 20; ++i) ratios.push_back(i * 13);
        native(kDrawingClass, 2, holder,
               {str("linear"), of(array(twenty)), of(array(alphas)), of(array(ratios)), of(box), str("pad")});
        EXPECT_TRUE(records(holder).empty()) << "version 7 takes exactly five arguments";
        native(kDrawingClass, 2, holder,
               {str("linear"), of(array(twenty)), of(array(alphas)), of(array(ratios)), of(box)});
        std::vector<GraphicsRecord> r = records(holder);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].pointer<GradientRecord>(GraphicsRecord::kSecondPointer)->count, uint8_t(8));
    });
}

// Shapes drawn through the drawing natives on a black stage: a red square
// with a blue two-pixel line, a linear and a radial gradient square and a
// square filled with a bitmap (red with a yellow block). The frame is what
// drawing/DrawnShapes.ql draws through the current Graphics class.
TEST_F(CoreLegacyMovieClipTest, DrawingNativesDrawTheFrameOfTheScriptCase) {
    load(R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
         R"({"type": "background", "color": "#000000"}, {"type": "showFrame"}]})");
    inRoot([&] {
        native(kDrawingClass, 0, root(), {str("art"), num(1)});
        SObject* art = named(root(), "art");
        ASSERT_NE(art, nullptr);
        auto draw = [&](uint32_t index, std::vector<A> args) {
            native(kDrawingClass, index, art, std::move(args));
        };
        auto rect = [&](double x, double y, double w, double h) {
            draw(3, {num(x), num(y)});
            draw(4, {num(x + w), num(y)});
            draw(4, {num(x + w), num(y + h)});
            draw(4, {num(x), num(y + h)});
            draw(4, {num(x), num(y)});
            draw(7, {});
        };
        draw(6, {num(2), num(0x0000FF), num(100)});
        draw(1, {num(0xFF0000), num(100)});
        rect(10, 10, 40, 40);
        draw(6, {});
        ScriptObject* box = object({{"matrixType", str("box")},
                                    {"x", num(60)},
                                    {"y", num(10)},
                                    {"w", num(40)},
                                    {"h", num(40)},
                                    {"r", num(0)}});
        draw(2, {str("linear"), of(array({0xFF0000, 0x0000FF})), of(array({100, 100})), of(array({0, 255})),
                 of(box)});
        rect(60, 10, 40, 40);
        ScriptObject* radial = object({{"matrixType", str("box")},
                                       {"x", num(10)},
                                       {"y", num(60)},
                                       {"w", num(40)},
                                       {"h", num(40)},
                                       {"r", num(0)}});
        draw(2, {str("radial"), of(array({0xFFFFFF, 0x00FF00})), of(array({100, 100})), of(array({0, 255})),
                 of(radial)});
        rect(10, 60, 40, 40);
        const A bitmap =
            construct("display", "BitmapData", {num(8), num(8), A::fromBool(false), num(0xFF0000)});
        ASSERT_NE(bitmap.asObject(), nullptr);
        // fillRect(new Rectangle(0, 0, 4, 4), 0xFFFF00) through the natives.
        ScriptObject* corner = object({{"x", num(0)}, {"y", num(0)}, {"width", num(4)}, {"height", num(4)}});
        A fill = A::undefined();
        makeLegacyNative(player()->legacy(), 1100, 3, false, &fill);
        RCScriptAtom heldFill(fill);
        ScriptAtom::release(&fill);
        QuillonStack& stack = player()->legacy().operandStack();
        stack.push(num(0xFFFF00));
        stack.push(of(corner));
        player()->legacy().callLegacyFunction(bitmap.asObject(), nullptr, A::undefined(), 2, false,
                                              heldFill.get().asObject(), 0, 0);
        RCScriptAtom dropped(stack.pop());
        ScriptObject* place = object(
            {{"a", num(1)}, {"b", num(0)}, {"c", num(0)}, {"d", num(1)}, {"tx", num(60)}, {"ty", num(60)}});
        draw(11, {bitmap, of(place)});
        rect(60, 60, 40, 40);
    });
    const std::vector<uint32_t> pixels = frame();
    ASSERT_EQ(pixels.size(), size_t(kClipFrameWidth * kClipFrameHeight));
    auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * kClipFrameWidth + x] & 0xFFFFFF; };
    EXPECT_EQ(at(30, 30), 0xFF0000u);
    EXPECT_EQ(at(10, 30), 0x0000FFu) << "the line";
    EXPECT_NE(at(62, 30), at(98, 30)) << "the linear gradient runs across";
    EXPECT_EQ(at(5, 5), 0u);
    EXPECT_EQ(at(61, 61), 0xFFFF00u) << "the bitmap's block";
    EXPECT_EQ(at(66, 66), 0xFF0000u);
    EXPECT_NE(at(30, 80), at(12, 62)) << "the radial gradient";
    if (const char* out = std::getenv("LEGACY_DRAWING_FRAME")) {
        fs::path last;
        for (const auto& entry : fs::directory_iterator(directory))
            if (entry.path().extension() == ".png" && entry.path() > last) last = entry.path();
        ASSERT_FALSE(last.empty());
        fs::copy_file(last, out, fs::copy_options::overwrite_existing);
    }
}

// Clips attached past the highest depth are found at the end of the list
// without a walk; whatever removes or places children between keeps the
// list whole and in depth order.
TEST_F(CoreLegacyMovieClipTest, AttachingPastTheHighestDepthAfterRemovals) {
    load(clipContent(8));
    SObject* holder = named(root(), "holder");
    ASSERT_NE(holder, nullptr);
    inRoot([&] {
        auto order = [&] {
            std::string out;
            for (SObject* c = holder->firstChild; c; c = c->nextSibling) {
                out += std::to_string(c->depth - 0x4000) + " ";
                EXPECT_EQ(c->parent, holder);
            }
            return out;
        };
        auto attach = [&](const char* name, double depth) {
            native(kClipClass, 0, holder, {str("Ball"), str(name), num(depth)});
        };
        attach("a", 5);
        attach("b", 6);
        attach("c", 7);
        EXPECT_EQ(order(), "-16383 5 6 7 ") << "after the placed inner clip";
        native(kClipClass, 19, named(holder, "c"));
        attach("d", 8);
        EXPECT_EQ(order(), "-16383 5 6 8 ") << "the removed last clip is not linked to";
        attach("e", 3);
        attach("f", 6);
        EXPECT_EQ(order(), "-16383 3 5 6 8 ") << "below the end: in its place, replacing";
        EXPECT_EQ(named(holder, "b"), nullptr);
        native(kClipClass, 1, named(holder, "d"), {num(1)});
        attach("g", 9);
        EXPECT_EQ(order(), "-16383 1 3 5 6 9 ") << "after a swap";
        native(kClipClass, 19, named(holder, "g"));
        native(kClipClass, 19, named(holder, "f"));
        attach("h", 7);
        EXPECT_EQ(order(), "-16383 1 3 5 7 ");
        EXPECT_EQ(show(native(kClipClass, 22, holder)), "8");
    });
}

// The geometry classes of the legacy globals: ColorTransform's values and
// their rules, and a clip's Transform, which reads and writes the clip's
// matrix and colour transform while the clip exists.
TEST_F(CoreLegacyMovieClipTest, TransformsAndColorTransforms) {
    load(clipContent(9));
    SObject* diamond = named(root(), "diamond");
    SObject* holder = named(root(), "holder");
    ASSERT_TRUE(diamond && holder);
    constexpr uint32_t kColorTransformClass = 1105, kTransformClass = 1106;
    const auto ratio = [](const MATRIX& m, int32_t term) {
        const float f[4] = {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
        const int32_t x[4] = {m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d};
        return m.floatForm() ? double(f[term]) : x[term] / 65536.0;
    };
    inRoot([&] {
        // The eight values by getter: red, green, blue, alpha multipliers,
        // then the offsets.
        const uint32_t getters[8] = {103, 105, 107, 101, 111, 113, 115, 109};
        auto values = [&](A transform) {
            std::string out;
            for (uint32_t g : getters)
                out += show(method(kColorTransformClass, g, transform.asObject())) + " ";
            return out;
        };
        std::vector<A> five, eight;
        for (double v : {0.5, 2.0, 3.0, 4.0, 5.0}) five.push_back(num(v));
        for (double v : {0.5, 2.0, 3.0, 4.0, 10.0, 20.0, 30.0, 40.0}) eight.push_back(num(v));
        const A identity = construct("geom", "ColorTransform", five);
        ASSERT_NE(identity.asObject(), nullptr);
        EXPECT_EQ(values(identity), "1 1 1 1 0 0 0 0 ") << "five arguments: the identity";
        const A given = construct("geom", "ColorTransform", eight);
        EXPECT_EQ(values(given), "0.5 2 3 4 10 20 30 40 ");
        EXPECT_EQ(values(construct("geom", "ColorTransform", {given})), values(given)) << "a copy";
        method(kColorTransformClass, 1, given.asObject(), {given});
        EXPECT_EQ(values(given), "0.25 4 9 16 15 60 120 200 ") << "concatenated with itself";
        method(kColorTransformClass, 118, given.asObject(), {num(0xFF8000)});
        EXPECT_EQ(values(given), "0 0 0 16 255 128 0 200 ") << "rgb keeps the alpha";
        EXPECT_EQ(player()->legacy().atomToNumber(method(kColorTransformClass, 117, given.asObject()), false),
                  16744448);
        method(kColorTransformClass, 104, given.asObject(), {num(-7.5)});
        EXPECT_EQ(show(method(kColorTransformClass, 103, given.asObject())), "-7.5") << "unclamped";

        // Only a clip's handle makes a Transform.
        EXPECT_EQ(show(construct("geom", "Transform", {num(1)})), "(undefined)");
        EXPECT_EQ(show(construct("geom", "Transform", {})), "(undefined)");

        // The diamond's transform: its matrix (turned 45 degrees at 50, 50)
        // read, then a new matrix and colour transform written through it.
        const A transform = native(kClipClass, 419, diamond);
        ScriptObject* t = transform.asObject();
        ASSERT_NE(t, nullptr);
        ScriptObject* read = method(kTransformClass, 101, t).asObject();
        ASSERT_NE(read, nullptr);
        EXPECT_NEAR(player()->legacy().atomToNumber(read->findVariableNamed("a")->value, false), 0.7071,
                    1e-3);
        EXPECT_NEAR(player()->legacy().atomToNumber(read->findVariableNamed("c")->value, false), -0.7071,
                    1e-3);
        EXPECT_EQ(show(read->findVariableNamed("tx")->value), "50");
        ScriptObject* doubled = object(
            {{"a", num(2)}, {"b", num(0)}, {"c", num(0)}, {"d", num(2)}, {"tx", num(10)}, {"ty", num(20)}});
        diamond->flags &= ~kScriptTouched;
        method(kTransformClass, 102, t, {of(doubled)});
        EXPECT_EQ(ratio(diamond->matrix, 0), 2.0);
        EXPECT_EQ(ratio(diamond->matrix, 2), 0.0);
        EXPECT_EQ(diamond->matrix.tx, 200);
        EXPECT_EQ(diamond->matrix.ty, 400);
        EXPECT_NE(diamond->flags & kScriptTouched, 0u) << "version 9 marks the script's change";
        method(kTransformClass, 106, t, {construct("geom", "ColorTransform", eight)});
        ASSERT_NE(diamond->auxRead(), nullptr);
        EXPECT_EQ(diamond->auxRead()->colorTransform.rMul, 128);
        EXPECT_EQ(diamond->auxRead()->colorTransform.aAdd, 40);
        EXPECT_EQ(values(method(kTransformClass, 105, t)), "0.5 2 3 4 10 20 30 40 ");
        EXPECT_EQ(values(method(kTransformClass, 107, t)), "0.5 2 3 4 10 20 30 40 ")
            << "nothing above it is tinted";
        ScriptObject* bounds = method(kTransformClass, 109, t).asObject();
        ASSERT_NE(bounds, nullptr) << "a vantel.geom.Rectangle";
        const SRECT pixels = diamond->pixelBounds();
        EXPECT_EQ(show(bounds->findVariableNamed("x")->value), std::to_string(pixels.xmin));
        EXPECT_EQ(show(bounds->findVariableNamed("y")->value), std::to_string(pixels.ymin));
        EXPECT_EQ(show(bounds->findVariableNamed("width")->value), std::to_string(pixels.xmax - pixels.xmin));
        EXPECT_EQ(show(bounds->findVariableNamed("height")->value),
                  std::to_string(pixels.ymax - pixels.ymin));
        EXPECT_GT(pixels.xmax - pixels.xmin, 0);
        EXPECT_EQ(show(method(kTransformClass, 104, t)), "(undefined)") << "read-only";

        // Set on another clip, the transform copies both.
        native(kClipClass, 420, holder, {transform});
        EXPECT_EQ(ratio(holder->matrix, 0), 2.0);
        EXPECT_EQ(holder->matrix.tx, 200);
        ASSERT_NE(holder->auxRead(), nullptr);
        EXPECT_EQ(holder->auxRead()->colorTransform.rMul, 128);
        native(kClipClass, 420, holder, {given});
        EXPECT_EQ(holder->matrix.tx, 200) << "a ColorTransform is not a transform";

        // The transform of a removed clip answers nothing and changes nothing.
        native(kClipClass, 0, holder, {str("Ball"), str("ball"), num(4)});
        SObject* ball = named(holder, "ball");
        ASSERT_NE(ball, nullptr);
        const A gone = native(kClipClass, 419, ball);
        ASSERT_NE(gone.asObject(), nullptr);
        EXPECT_NE(show(method(kTransformClass, 101, gone.asObject())), "(undefined)");
        native(kClipClass, 19, ball);
        ASSERT_EQ(named(holder, "ball"), nullptr);
        EXPECT_EQ(show(method(kTransformClass, 101, gone.asObject())), "(undefined)");
        EXPECT_EQ(show(method(kTransformClass, 105, gone.asObject())), "(undefined)");
        method(kTransformClass, 102, gone.asObject(), {of(doubled)});
        native(kClipClass, 420, diamond, {gone});
        EXPECT_EQ(ratio(diamond->matrix, 0), 2.0);
    });
}

// A placed button and video are objects of the global Button and Video
// classes (kinds 3 and 17) over their nodes: the Button's depth, tab index,
// scale-nine grid and blend mode, the Video's deblocking and smoothing bits.
TEST_F(CoreLegacyMovieClipTest, PlacedButtonsAndVideosAreTheirClassesObjects) {
    load(buttonVideoContent(8));
    SObject* knob = named(root(), "knob");
    SObject* screen = named(root(), "screen");
    ASSERT_TRUE(knob && screen);
    constexpr uint32_t kButtonClass = 105, kVideoClass = 667;
    inRoot([&] {
        ScriptObject* button = player()->legacy().displayView()->nodeObject(knob);
        ScriptObject* video = player()->legacy().displayView()->nodeObject(screen);
        ASSERT_TRUE(button && video);
        EXPECT_EQ(button->kind(), 3);
        EXPECT_EQ(video->kind(), 17);
        EXPECT_EQ(player()->legacy().displayView()->nodeObject(knob), button) << "one object a node";
        ScriptObject* global = player()->legacy().globalObject(true);
        for (auto [object, name] : {std::pair{button, "Button"}, std::pair{video, "Video"}}) {
            ScriptObject* klass = global->findVariableNamed(name)->value.asObject();
            ASSERT_NE(klass, nullptr);
            EXPECT_EQ(object->getProtoObject(), klass->findVariableNamed("prototype")->value.asObject())
                << name;
        }
        ScriptObject* prototype = button->getProtoObject();
        EXPECT_NE(prototype->findVariableNamed("tabIndex"), nullptr) << "the native property";
        EXPECT_NE(video->getProtoObject()->findVariableNamed("deblocking"), nullptr);

        EXPECT_EQ(show(method(kButtonClass, 3, button)), "-16381") << "placed at depth 3 of the timeline";
        knob->depth = 0x4000;
        EXPECT_EQ(show(method(kButtonClass, 3, button)), "0");
        knob->depth = 3;

        EXPECT_EQ(show(method(kButtonClass, 1, button)), "(undefined)");
        for (A cleared : {A::undefined(), A::null()}) {
            method(kButtonClass, 2, button, {num(4.7)});
            EXPECT_EQ(show(method(kButtonClass, 1, button)), "4");
            method(kButtonClass, 2, button, {cleared});
            EXPECT_EQ(show(method(kButtonClass, 1, button)), "(undefined)");
        }

        EXPECT_EQ(show(method(kButtonClass, 4, button)), "(undefined)") << "an empty grid";
        ScriptObject* grid = construct("geom", "Rectangle", {num(2), num(3), num(10), num(12)}).asObject();
        ASSERT_NE(grid, nullptr);
        method(kButtonClass, 5, button, {of(grid)});
        ScriptObject* read = method(kButtonClass, 4, button).asObject();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(show(read->findVariableNamed("x")->value) + " " +
                      show(read->findVariableNamed("width")->value),
                  "2 10");

        method(kButtonClass, 11, button, {str("multiply")});
        EXPECT_EQ(show(method(kButtonClass, 10, button)), "multiply");
        EXPECT_EQ(show(method(kButtonClass, 10, video)), "(undefined)") << "a Video is no Button";

        // Deblocking: at most 7, a negative value leaves 0.
        const std::pair<double, const char*> deblocking[] = {{9, "7"}, {3.9, "3"}, {-3, "0"}, {7, "7"}};
        for (const auto& [given, stored] : deblocking) {
            method(kVideoClass, 39, video, {num(given)});
            EXPECT_EQ(show(method(kVideoClass, 38, video)), stored) << given;
        }
        EXPECT_EQ(screen->character->videoFlags & 0x0E, 0x0E);
        method(kVideoClass, 37, video, {A::fromBool(false)});
        EXPECT_EQ(show(method(kVideoClass, 36, video)), "false");
        method(kVideoClass, 37, video, {A::fromBool(true)});
        EXPECT_EQ(show(method(kVideoClass, 36, video)), "true") << "on again after off";

        // A Video made by script has no node: its methods answer nothing.
        player()->legacy().callLegacyFunction(global->findVariableNamed("Video")->value.asObject(), nullptr,
                                              A::undefined(), 0, true, nullptr, 0, 0);
        const A built = player()->legacy().operandStack().pop();
        ScriptObject* made = built.asObject();
        ASSERT_NE(made, nullptr);
        ScriptAtom::retain(built);
        kept.push_back(made);
        EXPECT_EQ(made->kind(), 17);
        EXPECT_EQ(show(method(kVideoClass, 38, made)), "(undefined)");
    });
}

// A legacy Video shows one stream at a time: the same stream attached again
// keeps its link, another takes the node over, a value that is no object
// takes it off, and a video node that goes leaves no stream pointing at it.
TEST_F(CoreLegacyMovieClipTest, AVideoAttachesOneStreamAtATime) {
    load(buttonVideoContent(8));
    SObject* screen = named(root(), "screen");
    SObject* holder = named(root(), "holder");
    ASSERT_TRUE(screen && holder);
    constexpr uint32_t kVideoClass = 667;
    inRoot([&] {
        const auto legacyStream = [&](NetStreamCore** core) {
            *core =
                NetStreamCore::create(player(), nullptr, nullptr, player()->rootPlayer()->securityContext());
            RCScriptAtom made(A::newObject(&player()->legacy()));
            ScriptObject* object = made.get().asObject();
            (*core)->bindLegacyObject(object);
            ScriptAtom::retain(made.get());
            kept.push_back(object);
            return object;
        };
        NetStreamCore *core = nullptr, *other = nullptr;
        ScriptObject* stream = legacyStream(&core);
        ScriptObject* another = legacyStream(&other);
        auto* view = dynamic_cast<CoreLegacyView*>(player()->legacy().displayView());
        ScriptObject* video = view->nodeObject(screen);
        ASSERT_NE(video, nullptr);
        const auto linked = [](NetStreamCore* c) { return c->videoOutput().linkedVideoNodes(); };

        method(kVideoClass, 1, video, {of(stream)});
        EXPECT_EQ(linked(core), std::vector<SObject*>{screen});
        const LegacyVideoSource* first = view->videoSource(screen);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isStream());
        method(kVideoClass, 1, video, {of(stream)});
        EXPECT_EQ(view->videoSource(screen), first) << "attached once";
        EXPECT_EQ(linked(core), std::vector<SObject*>{screen});

        method(kVideoClass, 1, video, {of(another)});
        EXPECT_TRUE(linked(core).empty()) << "the other stream took the node";
        EXPECT_EQ(linked(other), std::vector<SObject*>{screen});
        ScriptObject* plain = object({});
        method(kVideoClass, 1, video, {of(plain)});
        EXPECT_EQ(linked(other), std::vector<SObject*>{screen}) << "neither stream nor camera: no change";
        method(kVideoClass, 1, video, {A::null()});
        EXPECT_TRUE(linked(other).empty());
        EXPECT_EQ(view->videoSource(screen), nullptr);

        // A video inside a clip that is removed.
        native(kClipClass, 0, holder, {str("Monitor"), str("monitor"), num(5)});
        SObject* monitor = named(holder, "monitor");
        ASSERT_NE(monitor, nullptr);
        SObject* picture = named(monitor, "picture");
        ASSERT_NE(picture, nullptr);
        method(kVideoClass, 1, view->nodeObject(picture), {of(stream)});
        EXPECT_EQ(linked(core), std::vector<SObject*>{picture});
        native(kClipClass, 19, monitor);
        EXPECT_TRUE(linked(core).empty()) << "the removed node let go";
    });
}

} // namespace
} // namespace player::testing
