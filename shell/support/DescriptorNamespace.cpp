#include "shell/support/DescriptorNamespace.h"

#include <iterator>

namespace ctshell {

namespace {

constexpr DescriptorNamespace kNamespaces[] = {
#define DESCRIPTOR_NAMESPACE(version, level) {version, level},
#include "shell/support/DescriptorNamespaces.def"
#undef DESCRIPTOR_NAMESPACE
};

} // namespace

const DescriptorNamespace* descriptorNamespaces(size_t* count) {
    *count = std::size(kNamespaces);
    return kNamespaces;
}

int apiLevelForDescriptorNamespace(std::string_view uri) {
    std::string_view prefix = kDescriptorNamespacePrefix;
    if (uri.substr(0, prefix.size()) != prefix) return 1;
    std::string_view version = uri.substr(prefix.size());
    for (const DescriptorNamespace& row : kNamespaces)
        if (version == row.version) return row.apiLevel;
    return 1;
}

} // namespace ctshell
