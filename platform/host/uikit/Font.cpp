#include "platform/host/uikit/Font.h"

#include "platform/host/coregraphics/Font.h"

namespace hostuikit {

std::vector<std::string> Font::familyNames() {
    std::vector<std::string> names;
    for (std::string& family : hostcg::Font::familyNames()) {
        if (family.empty() || family.front() == '.' || family.size() > kMaxFamilyNameBytes) continue;
        names.push_back(std::move(family));
    }
    return names;
}

} // namespace hostuikit
