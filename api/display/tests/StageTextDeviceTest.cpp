// The device's stage text over the framework stand-ins: the restrict map
// (over the text fields' restriction compiler, one table of patterns for
// both), the font a stage text resolves to, and a StageText of script
// whose control is the device one: its frame in the stage view's points,
// its text drawn into a BitmapData, a secure control traced by length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/geom/RectangleClass.h"
#include "api/services/StageTextObject.h"
#include "api/services/ios/CTStageText.h"
#include "api/services/ios/CTStageTextCntlr.h"
#include "api/services/ios/CTStageTextHost.h"
#include "api/services/ios/RestrictMap.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/tests/SystemTestSupport.h"
#include "host/uikit/Font.h"
#include "host/uikit/SoftKeyboard.h"
#include "host/uikit/TextInput.h"
#include "player/text/device/DeviceFontSet.h"
#include "player/text/device/RestrictSet.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// Pattern, then the characters it lets through and those it keeps out
// (case not ignored).
struct RestrictCase {
    const char16_t* pattern;
    const char16_t* allowed;
    const char16_t* refused;
};
const RestrictCase kRestrictCases[] = {
    {u"xyz", u"xyz", u"XawZ"}, {u"^", u"a^-Z0\u00e9", u""},
    {u"^^a", u"abZ^", u""},    {u"z-a", u"z", u"amy"},
    {u"\\^", u"^", u"a\\"},    {u"A-Z", u"AMZ", u"a@["},
    {u"^0-9", u"a ^", u"059"}, {u"a-z^aeiou", u"bcz", u"aeiouA"},
    {u"\\-", u"-", u"a\\"},    {u"a-c-e", u"\u0001abde", u"f"},
};

TEST(StageTextRestrictTest, PatternsAllowTheSameCharactersAsTheTextFieldsRestriction) {
    for (const RestrictCase& c : kRestrictCases) {
        richtext::RestrictSet set;
        set.compile(c.pattern);
        qvmplus::RestrictMap map(c.pattern, true);
        for (const char16_t* p = c.allowed; *p; ++p) {
            EXPECT_TRUE(set.allows(*p)) << "set " << int(*p);
            EXPECT_TRUE(map.isCharAvailable(*p, false)) << "map " << int(*p);
        }
        for (const char16_t* p = c.refused; *p; ++p) {
            EXPECT_FALSE(set.allows(*p)) << "set " << int(*p);
            EXPECT_FALSE(map.isCharAvailable(*p, false)) << "map " << int(*p);
        }
    }
}

TEST(StageTextRestrictTest, EmptyDisabledFoldedAndChangedMaps) {
    qvmplus::RestrictMap none(u"", true);
    EXPECT_FALSE(none.hasMap());
    EXPECT_FALSE(none.isCharAvailable(u'a', true));
    qvmplus::RestrictMap off(u"", false);
    EXPECT_TRUE(off.isCharAvailable(u'a', false));
    // Only the ASCII letters fold.
    qvmplus::RestrictMap a(u"a\u00e9", true);
    EXPECT_FALSE(a.isCharAvailable(u'A', false));
    EXPECT_TRUE(a.isCharAvailable(u'A', true));
    EXPECT_FALSE(a.isCharAvailable(u'\u00c9', true));
    a.setCode(u'A', true);
    EXPECT_TRUE(a.isCharAvailable(u'A', false));
    a.setAll(false);
    EXPECT_FALSE(a.isCharAvailable(u'a', false));
    none.setCode(u'q', true);
    EXPECT_TRUE(none.isCharAvailable(u'q', false));
    EXPECT_FALSE(none.isCharAvailable(u'r', false));
}

TEST(StageTextFontTest, FamilyStyleAndSizeResolveThroughTheDeviceTables) {
    qvmplus::StageTextCache cache(13);
    cache.fontSize = 12;
    cache.hasFontFamily = true;
    cache.fontFamily = "_sans";
    cache.setFlag(qvmplus::StageTextCache::kBold, true);
    EXPECT_EQ(qvmplus::resolveStageTextFont(cache, 1, 1).name, "Helvetica-Bold");

    // No italic face in the table: the family's own faces are searched.
    cache.fontFamily = "Helvetica Neue";
    cache.setFlag(qvmplus::StageTextCache::kBold, false);
    cache.setFlag(qvmplus::StageTextCache::kItalic, true);
    ASSERT_EQ(richtext::mapFamilyToPostScriptName("Helvetica Neue", false, true), nullptr);
    std::string asked;
    auto faces = [&](const std::string& family) {
        asked = family;
        return std::vector<std::string>{"HelveticaNeue", "HelveticaNeue-BoldItalic", "HelveticaNeue-Italic",
                                        "HelveticaNeue-LightOblique"};
    };
    EXPECT_EQ(qvmplus::resolveStageTextFont(cache, 1, 1, faces).name, "HelveticaNeue-Italic");
    EXPECT_EQ(asked, "Helvetica Neue");
    auto plain = [](const std::string&) { return std::vector<std::string>{"HelveticaNeue"}; };
    EXPECT_EQ(qvmplus::resolveStageTextFont(cache, 1, 1, plain).name, "Helvetica Neue");

    // The size in points truncated before the stage's scale.
    for (int32_t size : {12, 13}) {
        cache.fontSize = size;
        EXPECT_EQ(qvmplus::resolveStageTextFont(cache, 2, 2.0).pointSize, 12) << size;
    }
    EXPECT_TRUE(qvmplus::containsAnyStringInArray("Foo-BoldOblique", {"Italic", "Oblique"}));
    EXPECT_FALSE(qvmplus::containsAnyStringInArray("Foo-Bold", {}));
}

// The stage view of a shell at a screen scale, panning recorded.
class FakeHost final : public qvmplus::CTStageTextHost {
public:
    hostuikit::View* stageViewFor(qvmplus::StageObject* stage) override {
        return stage ? view.get() : nullptr;
    }
    bool hasPlayer(hostuikit::View*) override { return true; }
    bool isFullScreenNonInteractive(hostuikit::View*) override { return false; }
    bool isReorienting(hostuikit::View*) override { return false; }
    void scrollRectIntoView(hostuikit::View*, const hostcg::Rect& rect,
                            const hostcg::Rect& visible) override {
        scrolls.push_back({rect, visible});
    }
    bool softKeyboardPanning() override { return true; }
    double screenScale() override { return scale; }

    std::shared_ptr<hostuikit::View> view =
        std::make_shared<hostuikit::View>(hostcg::Rect{{0, 0}, {320, 480}});
    double scale = 2;
    std::vector<std::pair<hostcg::Rect, hostcg::Rect>> scrolls;
};

class StageTextDeviceTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        qvmplus::CTStageText::install(&host);
    }
    void TearDown() override {
        qvmplus::CTStageText::install(nullptr);
        hostuikit::SoftKeyboard::shared().reset();
        SystemApiTest::TearDown();
    }
    qvmplus::StageTextObject* stageText() {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.text:StageText");
        Atom argv[1] = {cls->atom()};
        return dynamic_cast<qvmplus::StageTextObject*>(core->atomToScriptObject(cls->construct(0, argv)));
    }
    qvmplus::RectangleObject* rect(double x, double y, double w, double h) {
        const double xywh[4] = {x, y, w, h};
        return dynamic_cast<qvmplus::RectangleObject*>(newRectangleOf(toplevel, xywh));
    }

    FakeHost host;
};

TEST_F(StageTextDeviceTest, TheViewPortBecomesTheControlsFrameInPointsAndTheStageTextGetsTheDeviceControl) {
    inContent("http://one.example/text.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        qvmplus::StageTextObject* text = stageText();
        ASSERT_NE(text, nullptr);
        auto* device = dynamic_cast<qvmplus::CTStageText*>(text->platformText());
        ASSERT_NE(device, nullptr);
        text->set_stage(stage);
        text->set_viewPort(rect(10, 20, 100, 30));
        hostuikit::TextInput& control = device->controller().textView();
        EXPECT_EQ(control.superview(), host.view.get());
        EXPECT_EQ(control.frame(), (hostcg::Rect{{5, 10}, {50, 15}}));
        // A secure control's trace gives the text by its length only.
        text->set_text(str("secret"));
        text->set_displayAsPassword(true);
        EXPECT_EQ(control.description(), "text field (secure, 6 characters)");
        text->set_stage(nullptr);
        EXPECT_EQ(control.superview(), nullptr);
        text->dispose();
    });
}

TEST_F(StageTextDeviceTest, TheOneLineControlsClearButtonSitsOnItsFirstLine) {
    inContent("http://one.example/text.qvf", [&] {
        qvmplus::StageTextObject* text = stageText();
        ASSERT_NE(text, nullptr);
        auto* device = dynamic_cast<qvmplus::CTStageText*>(text->platformText());
        ASSERT_NE(device, nullptr);
        auto* field = dynamic_cast<hostuikit::TextField*>(&device->controller().textView());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->clearButtonMode(), 1);
        const hostuikit::Font& font = *field->font();
        const double lineHeight = double(font.ascender()) - font.descender();
        ASSERT_GT(lineHeight, 0);
        const hostuikit::TextField plain;
        // Whatever the field's height, the button is centred on one line
        // from the top; across, it stays where a plain field has it.
        for (double height : {30.0, 60.0}) {
            const hostcg::Rect bounds{{0, 0}, {100, height}};
            const hostcg::Rect r = field->clearButtonRectForBounds(bounds);
            const hostcg::Rect base = plain.clearButtonRectForBounds(bounds);
            EXPECT_DOUBLE_EQ(r.origin.y, (lineHeight - r.size.height) / 2) << height;
            EXPECT_NE(r.origin.y, base.origin.y) << height;
            EXPECT_EQ(r.origin.x, base.origin.x);
            EXPECT_EQ(r.size, base.size);
        }
        // Shown only while it edits, and only over text.
        text->set_text(str("abc"));
        EXPECT_FALSE(field->showsClearButton());
        text->dispose();
    });
}

} // namespace
} // namespace player::testing
