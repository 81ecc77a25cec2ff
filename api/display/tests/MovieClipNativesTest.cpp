// Movie clip natives from C++ on a clip script made: the one frame it
// stands on, and the texts of the argument errors while a debugger is
// attached.
#include <gtest/gtest.h>

#include <string>

#include "api/display/MovieClipObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "vm/classes/ArrayObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::MovieClipObject;

class MovieClipNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    template <class Work>
    void withClip(Work&& work) {
        inCore([&] {
            PlayerToplevel* toplevel = toplevelFor(file("http://one.example/clip.qvf"));
            RunningContent running(core, toplevel->codeContext());
            qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.display:MovieClip");
            Atom argv[1] = {cls->atom()};
            auto* clip = dynamic_cast<MovieClipObject*>(core->atomToScriptObject(cls->construct(0, argv)));
            ASSERT_NE(clip, nullptr);
            work(clip);
        });
    }
};

TEST_F(MovieClipNativesTest, AClipScriptMadeStandsOnItsOneFrame) {
    withClip([&](MovieClipObject* clip) {
        EXPECT_EQ(clip->get_currentFrame(), 1);
        EXPECT_EQ(clip->get_totalFrames(), 1);
        EXPECT_EQ(clip->get_framesLoaded(), 1);
        EXPECT_EQ(clip->get_scenes()->getLength(), 1u);
        clip->play();
        EXPECT_FALSE(clip->get_isPlaying());
        clip->gotoAndStop(core->intToAtom(5), nullptr);
        clip->nextScene();
        EXPECT_EQ(clip->get_currentFrame(), 1);
        EXPECT_EQ(clip->get_currentLabel(), nullptr);
    });
}

TEST_F(MovieClipNativesTest, ArgumentErrorsNameWhatWasGiven) {
    core->debuggerAttached = true;
    withClip([&](MovieClipObject* clip) {
        Atom pairs[3] = {core->intToAtom(0), qvmplus::nullObjectAtom, core->intToAtom(1)};
        const struct {
            uint32_t argc;
            const char* text;
        } cases[] = {
            {0, "ArgumentError: Error #2001: Too few arguments were specified; got 0, 1 expected."},
            {1, "ArgumentError: Error #2001: Too few arguments were specified; got 1, 2 expected."},
            {3, "ArgumentError: Error #2001: Too few arguments were specified; got 3, 4 expected."},
        };
        for (const auto& c : cases) {
            std::string text;
            EXPECT_EQ(errorOf([&] { clip->addFrameScript(pairs, c.argc, {}); }, &text), 2001) << c.argc;
            EXPECT_EQ(text, c.text);
        }
        // A pair with a null script is stored and counts as none.
        EXPECT_EQ(errorOf([&] { clip->addFrameScript(pairs, 2, {}); }), -1);
        EXPECT_FALSE(clip->hasFrameScript(0));

        std::string text;
        EXPECT_EQ(errorOf([&] { clip->gotoAndPlay(core->intToAtom(1), str("B")); }, &text), 2108);
        EXPECT_EQ(text, "ArgumentError: Error #2108: Scene B was not found.");
    });
    core->debuggerAttached = false;
}

} // namespace
} // namespace player::testing
