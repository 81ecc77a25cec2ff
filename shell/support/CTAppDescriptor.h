// The application's settings as the shell sees them: each property comes
// from one key of the bundle's information list, read on first use and kept
// for the life of the process, with a built-in default for an absent key (a
// key of the wrong type counts as absent). The active descriptor falls back
// field by field to the default descriptor, whose fields are the defaults.
// The descriptor also carries the invoke state gathered before the runtime
// starts, and chooses the launch image for the device, screen and
// orientation. Model, hardware identifier and screen come from the device
// profile. Main thread only, but the invoke state, which is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/Image.h"
#include "host/foundation/PropertyValue.h"

namespace hostfoundation {
class Bundle;
}

namespace ctshell {

using ImagePtr = std::shared_ptr<const hostcg::Image>;

// The runtime's debugger listen settings, filled by the shell at start-up.
struct DebuggerListenSettings {
    int32_t port = -1;
    bool listen = false;
};

class CTAppDescriptor {
public:
    // Both made on first request over the main bundle and kept.
    static CTAppDescriptor& activeDescriptor();
    static CTAppDescriptor& defaultDescriptor();

    // A descriptor over a bundle's information list falling back to
    // `defaults`; and a default descriptor for a bundle. The shared ones are
    // these over the main bundle.
    CTAppDescriptor(hostfoundation::Bundle& bundle, CTAppDescriptor& defaults);
    static std::unique_ptr<CTAppDescriptor> makeDefault(hostfoundation::Bundle& bundle);
    CTAppDescriptor(const CTAppDescriptor&) = delete;
    CTAppDescriptor& operator=(const CTAppDescriptor&) = delete;

    // ---- Properties of the key table
    std::string initialWindowContent();
    std::string initialWindowTitle();
    std::string version();
    std::string namespaceURI();
    std::string appID();
    std::string renderMode();
    std::optional<std::string> forceRenderModeCPUDevices();
    std::string softKeyboardBehavior();
    std::optional<std::string> debugHost();
    std::string displayMode();
    std::optional<std::string> displayModeExcludedDevices();
    bool autoOrients();
    bool wantsLandscape();
    bool wantsPortrait();
    bool hasDefaultOrientation();
    bool wantsFullScreen();
    bool resolveURLAgainstRootQVF();
    bool isPadDevice();
    bool debugMode();
    bool enablePingback();
    bool exitsOnSuspend();
    int32_t incomingDebugPort();
    int32_t maxQVFMajorVersion();
    int32_t wantsTextureUploadTracking();
    // The packaged native extensions; empty when the key is absent.
    std::vector<std::string> extensions();

    // ---- Invoke state
    std::vector<std::string> args() const;
    void setArgs(std::vector<std::string> args);
    std::optional<std::string> urlToOpen() const;
    void setUrlToOpen(std::optional<std::string> url);
    std::optional<std::string> sourceApp() const;
    void setSourceApp(std::optional<std::string> app);
    std::optional<std::string> annotation() const;
    void setAnnotation(std::optional<std::string> annotation);
    std::optional<hostfoundation::PropertyValue::Dictionary> notificationPayload() const;
    void setNotificationPayload(std::optional<hostfoundation::PropertyValue::Dictionary> payload);

    // ---- Launch images
    // "ipad", "iphone", "ipod", or the model name in lower case.
    std::string deviceModelSuffix() const;
    std::string launchImageFileBase();
    ImagePtr defaultImage();
    // didFallback: 0 the image for the suffix, 1 the fallback suffix's, 2
    // the default image.
    ImagePtr defaultImageForOrientationSuffix(const std::string* suffix, const std::string* fallback,
                                              bool doFallback, int* didFallback);
    ImagePtr launchImageForDescriptorOrientation();
    ImagePtr defaultImageForDeviceOrientation(int orientation);
    ImagePtr currentLaunchImage();

    // Stores the debugger port and whether to listen on it; true.
    bool readDebuggerListenSettings(DebuggerListenSettings& settings);

private:
    struct DefaultTag {};
    CTAppDescriptor(hostfoundation::Bundle& bundle, DefaultTag);

    const hostfoundation::PropertyValue* key(const char* name);
    std::optional<std::string> stringKey(const char* name);
    std::optional<bool> booleanKey(const char* name);
    std::optional<int32_t> integerKey(const char* name);
    std::string stringWithDefault(std::optional<std::string>& field, const char* name,
                                  std::optional<std::string> CTAppDescriptor::*fallback);
    bool booleanWithDefault(int32_t& field, const char* name, int32_t CTAppDescriptor::*fallback);
    int32_t integerWithDefault(int32_t& field, const char* name, int32_t CTAppDescriptor::*fallback);
    ImagePtr bundleImage(const std::string& name);

    hostfoundation::Bundle& bundle_;
    CTAppDescriptor* defaults_; // null for a default descriptor

    std::optional<std::string> _initialWindowContent;
    std::optional<std::string> _initialWindowTitle;
    std::optional<std::string> _version;
    std::optional<std::string> _namespaceURI;
    std::optional<std::string> _appID;
    std::optional<std::string> _renderMode;
    std::optional<std::string> _forceRenderModeCPUDevices;
    std::optional<std::string> _softKeyboardBehavior;
    std::optional<std::string> _debugHost;
    std::optional<std::string> _displayMode;
    std::optional<std::string> _displayModeExcludedDevices;
    int32_t _incomingDebugPort = -1;
    int32_t _initialWindowVisible = 0;
    int32_t _autoOrients = -1;
    int32_t _wantsLandscape = -1;
    int32_t _wantsPortrait = -1;
    int32_t _hasDefaultOrientation = -1;
    int32_t _wantsFullScreen = -1;
    int32_t _resolveURLAgainstRootQVF = -1;
    int32_t _maxQVFMajorVersion = -1;
    int32_t _wantsTextureUploadTracking = -1;
    int32_t _isPadDevice = -1;
    int32_t _debugMode = -1;
    int32_t _enablePingback = -1;
    std::optional<std::vector<std::string>> _extensions;
    int32_t _exitsOnSuspend = -1;
    bool _renderModeChecked = false;

    mutable std::mutex invokeLock_;
    std::vector<std::string> _args;
    std::optional<std::string> _urlToOpen;
    std::optional<std::string> _annotation;
    std::optional<std::string> _sourceApp;
    std::optional<hostfoundation::PropertyValue::Dictionary> _notificationPayload;
};

} // namespace ctshell
