// The device's font family names against fontconfig's own list of the
// installed fonts' families (fc-list).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "host/uikit/Font.h"
#include "tests/support/peer/Peer.h"

namespace hostuikit {
namespace {

using nimbra::test::commandOutput;

TEST(FontTest, FamilyNamesAreFontconfigsFamiliesOfTheInstalledFonts) {
    std::istringstream in(commandOutput(std::string("FONTCONFIG_FILE='") + NIMBRA_DEVICE_FONTS_CONF_FILE +
                                        "' fc-list --format '%{family[0]}\\n'"));
    std::set<std::string> want;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '.' && line.size() <= Font::kMaxFamilyNameBytes) want.insert(line);
    ASSERT_FALSE(want.empty()) << "fc-list lists no fonts";
    const std::vector<std::string> names = Font::familyNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "a family listed twice";
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
    // The fonts scripts/install-deps installs.
    for (const char* family : {"DejaVu Sans", "Noto Sans", "FreeSans", "Liberation Sans", "Noto Sans CJK JP"})
        EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;
}

} // namespace
} // namespace hostuikit
