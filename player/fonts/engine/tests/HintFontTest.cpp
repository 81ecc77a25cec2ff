// The font and control value programs of installed hinted fonts (found
// through fc-match, never skipped) run by the interpreter at every size
// from 8 to 36 ppem, in the normal and the oversampled mode.
#include <gtest/gtest.h>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/TableStream.h"
#include "player/fonts/engine/TrueTypeHinting.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

struct HintedFont {
    const char* family;
    const char* package;
};

std::ostream& operator<<(std::ostream& os, const HintedFont& f) {
    return os << f.family;
}

class HintedFontTest : public ::testing::TestWithParam<HintedFont> {
protected:
    void SetUp() override {
        auto font = test::findInstalledFont(GetParam().family, GetParam().package);
        ASSERT_FALSE(font.path.empty());
        bytes_ = test::readFileBytes(font.path);
        source_ = createMemoryFontSource(&allocator_, &err_, bytes_.data(), bytes_.size(), 0, nullptr);
        ASSERT_NE(source_, nullptr);
        face_ = openFontFace(&allocator_, &err_, source_, font.index);
        ASSERT_NE(face_, nullptr) << std::hex << err_;
        ASSERT_TRUE(readHintMaxp(faceMaxpTable(face_), &err_, &maxp_)) << std::hex << err_;
        uint32_t cvtCount = cvtEntryCount(faceCvtTable(face_), &err_);
        instance_ =
            createHintInstance(&allocator_, &err_, maxp_, cvtCount, maxp_.maxPoints + 8u, maxp_.maxContours);
        ASSERT_NE(instance_, nullptr);
        lock(faceFpgmTable(face_), &fpgm_, ProgramFont);
        lock(facePrepTable(face_), &prep_, ProgramControlValue);
    }
    void TearDown() override {
        if (fpgm_.locked) unlockRange(faceFpgmTable(face_), &fpgm_);
        if (prep_.locked) unlockRange(facePrepTable(face_), &prep_);
        destroyHintInstance(instance_);
        destroyFontFace(face_);
        destroyFontSource(source_);
        EXPECT_EQ(allocator_.live, 0);
    }
    void lock(TableStream* stream, TableRange* range, ProgramKind kind) {
        ASSERT_NE(stream, nullptr);
        range->offset = 0;
        range->length = -1;
        ASSERT_NE(lockRange(stream, &err_, range), 0) << std::hex << err_;
        instance_->globals.programs[kind] = range->pointer;
        instance_->globals.programLengths[kind] = static_cast<uint32_t>(range->length);
    }

    test::CountingAllocator allocator_;
    std::vector<uint8_t> bytes_;
    int32_t err_ = 0;
    FontSource* source_ = nullptr;
    FontFace* face_ = nullptr;
    HintMaxp maxp_{};
    HintInstance* instance_ = nullptr;
    TableRange fpgm_{}, prep_{};
};

TEST_P(HintedFontTest, FontAndControlValueProgramsRunAtEverySizeInBothModes) {
    HintGlobals& g = instance_->globals;
    EXPECT_GT(g.programLengths[ProgramFont], 100u);
    EXPECT_GT(g.programLengths[ProgramControlValue], 10u);
    for (int mode : {0, 7}) {
        HintModeSettings settings{};
        settings.mode = mode;
        settings.xFactor = settings.largerFactor = settings.oversampling = mode == 7 ? 8 : 1;
        settings.yFactor = 1;
        ASSERT_EQ(runFontProgram(&instance_->twilight, &instance_->glyph, &g, &settings), 0u);
        int defined = 0;
        for (uint32_t i = 0; i < maxp_.maxFunctionDefs; ++i) defined += g.functionDefs[i].kind == ProgramFont;
        EXPECT_GT(defined, 0);
        for (int ppem = 8; ppem <= 36; ++ppem) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " ppem " << ppem);
            setHintScale(&g, ppem << 16, ppem << 16, face_->unitsPerEm, static_cast<uint16_t>(ppem));
            HintZone& t = instance_->twilight;
            for (uint32_t p = 0; p < t.pointCount; ++p) t.x[p] = t.y[p] = t.originalX[p] = t.originalY[p] = 0;
            g.defaultState = defaultGraphicsState();
            scaleCvt(&g, faceCvtTable(face_), &err_);
            settings.resultFlags = 0;
            EXPECT_EQ(runCvtProgram(&instance_->twilight, &instance_->glyph, &g, &settings), 0u)
                << "opcode " << std::hex << int(g.failedOpcode) << " at " << std::dec << g.failedOffset;
            EXPECT_EQ(settings.resultFlags & (HintFlagSetupFailed | HintFlagGridFitOff), 0u);
            EXPECT_FALSE(g.hintingOff);
            // The programs scale control values: some entry is non-zero.
            bool any = false;
            for (uint32_t i = 0; i < g.cvtCount; ++i) any |= g.cvt[i] != 0;
            EXPECT_TRUE(any);
        }
    }
    EXPECT_EQ(err_, 0);
}

INSTANTIATE_TEST_SUITE_P(Installed, HintedFontTest,
                         ::testing::Values(HintedFont{"DejaVu Sans", "fonts-dejavu-core"},
                                           HintedFont{"DejaVu Serif", "fonts-dejavu-core"},
                                           HintedFont{"Noto Sans", "fonts-noto-core"}));

} // namespace
} // namespace fonts
