// The system's proxy settings as a dictionary: from the environment
// (http_proxy, https_proxy and no_proxy, or their upper-case forms), or
// the dictionary a test installs in their place.
#pragma once

#include <memory>
#include <optional>

#include "host/foundation/PropertyValue.h"

namespace hostcfnet {

// The dictionary's keys: the enable flags and ports are integers, the
// hosts strings, the exceptions an array of host strings.
inline constexpr const char* kProxiesHTTPEnable = "HTTPEnable";
inline constexpr const char* kProxiesHTTPProxy = "HTTPProxy";
inline constexpr const char* kProxiesHTTPPort = "HTTPPort";
inline constexpr const char* kProxiesHTTPSEnable = "HTTPSEnable";
inline constexpr const char* kProxiesHTTPSProxy = "HTTPSProxy";
inline constexpr const char* kProxiesHTTPSPort = "HTTPSPort";
inline constexpr const char* kProxiesExceptionsList = "ExceptionsList";

// A copy of the current settings (never null; empty when no proxy is set).
std::shared_ptr<const hostfoundation::PropertyValue> copySystemProxySettings();

// Replaces what the environment gives (nullopt goes back to it).
void setProxySettingsForTesting(std::optional<hostfoundation::PropertyValue> settings);

} // namespace hostcfnet
