// The break opportunities of prepareLineBreaking over a committed corpus,
// against ICU's line-break iterator, less a reviewed list of divergences.
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "player/fonts/layout/LineFitting.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/fonts/layout/tests/LayoutTestSupport.h"

namespace fonts {
namespace {

std::set<std::string> reviewedDivergences() {
    std::set<std::string> rows;
    std::ifstream in(LINE_BREAK_DIVERGENCES);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        rows.insert(line.substr(0, line.find(' ')));
    }
    return rows;
}

TEST(LineBreakCorpus, AgreesWithIcuExceptTheReviewedList) {
    std::ifstream in(LINE_BREAK_CORPUS);
    ASSERT_TRUE(in.good());
    const std::set<std::string> reviewed = reviewedDivergences();
    std::set<std::string> found;
    int32_t lineNumber = 0, compared = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
        std::u16string units(reinterpret_cast<const char16_t*>(text.getBuffer()), size_t(text.length()));
        test::CountingAllocator heap;
        int32_t err = 0;
        GlyphBuffer* b = GlyphBuffer::create(&heap, &err, 0);
        b->appendText(units.data(), 0, static_cast<int32_t>(units.size()), decodeUtf16Text, 0);
        analyseText(b, 0, b->length);
        JustificationPolicy* policy = createSpacePolicy(&heap, &err, defaultLocale());
        prepareLineBreaking(b, 0, b->length, policy);
        std::set<int32_t> ours, icuBreaks;
        for (int32_t i = 1; i < b->length; ++i)
            if (b->breakOpportunity(i) >= 2) ours.insert(static_cast<int32_t>(b->offset(i)));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        ASSERT_TRUE(U_SUCCESS(status));
        it->setText(text);
        for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next())
            if (at < text.length()) icuBreaks.insert(at);
        for (int32_t at : ours)
            if (!icuBreaks.count(at))
                found.insert(std::to_string(lineNumber) + ":" + std::to_string(at) + ":ours");
        for (int32_t at : icuBreaks)
            if (!ours.count(at)) found.insert(std::to_string(lineNumber) + ":" + std::to_string(at) + ":icu");
        compared += static_cast<int32_t>(icuBreaks.size());
        releasePolicy(policy);
        b->destroy();
    }
    EXPECT_GT(compared, 150);
    for (const std::string& row : found) EXPECT_TRUE(reviewed.count(row)) << "unreviewed divergence " << row;
    for (const std::string& row : reviewed)
        EXPECT_TRUE(found.count(row)) << "reviewed row no longer differs " << row;
}

} // namespace
} // namespace fonts
