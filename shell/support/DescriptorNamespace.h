// The namespace URIs of application descriptors: one prefix followed by a
// version, each version naming the API level its content may use. The
// descriptor's default namespace is the one of version 2.7.
#pragma once

#include <string>
#include <string_view>

namespace ctshell {

inline constexpr const char* kDescriptorNamespacePrefix = "http://ns.nimbra.dev/application/";
inline constexpr const char* kDefaultDescriptorNamespace = "http://ns.nimbra.dev/application/2.7";

struct DescriptorNamespace {
    const char* version;
    int apiLevel;
};

// The rows of the table in lookup order.
const DescriptorNamespace* descriptorNamespaces(size_t* count);
// The level of the first URI equal to the namespace; 1 when none is (the
// empty namespace included).
int apiLevelForDescriptorNamespace(std::string_view uri);

} // namespace ctshell
