#include "shell/support/CTAppDescriptor.h"

#include <limits>

#include "host/foundation/Bundle.h"
#include "host/foundation/Locale.h"
#include "host/uikit/Screen.h"
#include "shell/support/CTImageExtensions.h"
#include "shell/support/DescriptorNamespace.h"
#include "shell/support/DeviceList.h"

namespace ctshell {

using hostfoundation::Bundle;
using hostfoundation::PropertyValue;

namespace {

constexpr const char* kDefaultAppID = "dev.nimbra.testapp";

std::string folderName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

int currentDeviceOrientation() {
    return int(hostuikit::Device::current().orientation());
}

} // namespace

CTAppDescriptor& CTAppDescriptor::defaultDescriptor() {
    static std::unique_ptr<CTAppDescriptor> shared = makeDefault(Bundle::main());
    return *shared;
}

CTAppDescriptor& CTAppDescriptor::activeDescriptor() {
    static CTAppDescriptor* shared = new CTAppDescriptor(Bundle::main(), defaultDescriptor());
    return *shared;
}

CTAppDescriptor::CTAppDescriptor(Bundle& bundle, CTAppDescriptor& defaults)
    : bundle_(bundle), defaults_(&defaults) {}

CTAppDescriptor::CTAppDescriptor(Bundle& bundle, DefaultTag) : bundle_(bundle), defaults_(nullptr) {
    _initialWindowContent = folderName(bundle.bundlePath()) + "/" + bundle.executableName() + ".qvf";
    _initialWindowTitle = "TestApp";
    _version = "1.0";
    _namespaceURI = kDefaultDescriptorNamespace;
    _appID = kDefaultAppID;
    _renderMode = "auto";
    _renderModeChecked = true;
    _softKeyboardBehavior = "pan";
    _displayMode = "standard";
    _displayModeExcludedDevices = std::nullopt;
    _incomingDebugPort = -1;
    _autoOrients = _wantsLandscape = _wantsPortrait = _hasDefaultOrientation = 0;
    _wantsFullScreen = 1;
    _resolveURLAgainstRootQVF = 0;
    _maxQVFMajorVersion = 22;
    _wantsTextureUploadTracking = 0;
    _isPadDevice = _debugMode = _enablePingback = _exitsOnSuspend = 0;
    _extensions = std::vector<std::string>();
}

std::unique_ptr<CTAppDescriptor> CTAppDescriptor::makeDefault(Bundle& bundle) {
    return std::unique_ptr<CTAppDescriptor>(new CTAppDescriptor(bundle, DefaultTag{}));
}

// ---- Keys

const PropertyValue* CTAppDescriptor::key(const char* name) {
    return bundle_.objectForInfoDictionaryKey(name);
}

std::optional<std::string> CTAppDescriptor::stringKey(const char* name) {
    const PropertyValue* value = key(name);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::optional<bool> CTAppDescriptor::booleanKey(const char* name) {
    const PropertyValue* value = key(name);
    if (!value || !value->get<bool>()) return std::nullopt;
    return *value->get<bool>();
}

std::optional<int32_t> CTAppDescriptor::integerKey(const char* name) {
    const PropertyValue* value = key(name);
    if (!value || !value->get<int64_t>()) return std::nullopt;
    int64_t v = *value->get<int64_t>();
    // A number the 32-bit property cannot hold is as wrong as a wrong type.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(v);
}

std::string CTAppDescriptor::stringWithDefault(std::optional<std::string>& field, const char* name,
                                               std::optional<std::string> CTAppDescriptor::*fallback) {
    if (!field && defaults_) {
        field = stringKey(name);
        if (!field) field = defaults_->*fallback;
    }
    return field.value_or(std::string());
}

bool CTAppDescriptor::booleanWithDefault(int32_t& field, const char* name,
                                         int32_t CTAppDescriptor::*fallback) {
    if (field == -1 && defaults_) {
        std::optional<bool> value = booleanKey(name);
        field = value ? int32_t(*value) : defaults_->*fallback;
    }
    return field > 0;
}

int32_t CTAppDescriptor::integerWithDefault(int32_t& field, const char* name,
                                            int32_t CTAppDescriptor::*fallback) {
    if (field == -1 && defaults_) {
        std::optional<int32_t> value = integerKey(name);
        field = value ? *value : defaults_->*fallback;
    }
    return field;
}

// ---- Properties

std::string CTAppDescriptor::initialWindowContent() {
    return stringWithDefault(_initialWindowContent, "CTInitialWindowContent",
                             &CTAppDescriptor::_initialWindowContent);
}
std::string CTAppDescriptor::initialWindowTitle() {
    return stringWithDefault(_initialWindowTitle, "CTInitialWindowTitle",
                             &CTAppDescriptor::_initialWindowTitle);
}
std::string CTAppDescriptor::version() {
    return stringWithDefault(_version, "CFBundleShortVersionString", &CTAppDescriptor::_version);
}
std::string CTAppDescriptor::namespaceURI() {
    return stringWithDefault(_namespaceURI, "CTNamespaceURI", &CTAppDescriptor::_namespaceURI);
}
std::string CTAppDescriptor::appID() {
    return stringWithDefault(_appID, "CFBundleIdentifier", &CTAppDescriptor::_appID);
}
std::string CTAppDescriptor::softKeyboardBehavior() {
    return stringWithDefault(_softKeyboardBehavior, "CTSoftKeyboardBehavior",
                             &CTAppDescriptor::_softKeyboardBehavior);
}
std::optional<std::string> CTAppDescriptor::debugHost() {
    stringWithDefault(_debugHost, "DebugHost", &CTAppDescriptor::_debugHost);
    return _debugHost;
}
std::string CTAppDescriptor::displayMode() {
    return stringWithDefault(_displayMode, "CTRequestedDisplayResolution", &CTAppDescriptor::_displayMode);
}

std::optional<std::string> CTAppDescriptor::forceRenderModeCPUDevices() {
    if (!_forceRenderModeCPUDevices && defaults_)
        _forceRenderModeCPUDevices = stringKey("CTForceRenderModeCPUDevices");
    return _forceRenderModeCPUDevices;
}

std::optional<std::string> CTAppDescriptor::displayModeExcludedDevices() {
    if (!_displayModeExcludedDevices && defaults_)
        _displayModeExcludedDevices = stringKey("CTDisplayResolutionExcludedDevices");
    return _displayModeExcludedDevices;
}

std::vector<std::string> CTAppDescriptor::extensions() {
    if (!_extensions && defaults_) {
        const PropertyValue* value = key("Extensions");
        if (value && value->array()) {
            std::vector<std::string> ids;
            bool allStrings = true;
            for (const PropertyValue& item : *value->array()) {
                if (!item.string())
                    allStrings = false;
                else
                    ids.push_back(*item.string());
            }
            if (allStrings) _extensions = std::move(ids);
        }
    }
    return _extensions.value_or(std::vector<std::string>());
}

std::string CTAppDescriptor::renderMode() {
    if (!_renderModeChecked) {
        _renderModeChecked = true;
        _renderMode = stringKey("renderMode").value_or("auto");
        if (*_renderMode != "cpu") {
            std::optional<std::string> devices = forceRenderModeCPUDevices();
            if (devices && deviceListMatches(*devices, hostuikit::Device::current().machine()))
                _renderMode = "cpu";
        }
    }
    return _renderMode.value_or("auto");
}

bool CTAppDescriptor::autoOrients() {
    return booleanWithDefault(_autoOrients, "CTAutoOrients", &CTAppDescriptor::_autoOrients);
}
bool CTAppDescriptor::wantsFullScreen() {
    return booleanWithDefault(_wantsFullScreen, "UIStatusBarHidden", &CTAppDescriptor::_wantsFullScreen);
}
bool CTAppDescriptor::exitsOnSuspend() {
    return booleanWithDefault(_exitsOnSuspend, "UIApplicationExitsOnSuspend",
                              &CTAppDescriptor::_exitsOnSuspend);
}
bool CTAppDescriptor::resolveURLAgainstRootQVF() {
    return booleanWithDefault(_resolveURLAgainstRootQVF, "CTResolveURLAgainstRootQVF",
                              &CTAppDescriptor::_resolveURLAgainstRootQVF);
}
bool CTAppDescriptor::debugMode() {
    return booleanWithDefault(_debugMode, "DebugMode", &CTAppDescriptor::_debugMode);
}
bool CTAppDescriptor::enablePingback() {
    return booleanWithDefault(_enablePingback, "EnablePingback", &CTAppDescriptor::_enablePingback);
}
int32_t CTAppDescriptor::wantsTextureUploadTracking() {
    booleanWithDefault(_wantsTextureUploadTracking, "CTTextureUploadTracking",
                       &CTAppDescriptor::_wantsTextureUploadTracking);
    return _wantsTextureUploadTracking;
}
int32_t CTAppDescriptor::incomingDebugPort() {
    return integerWithDefault(_incomingDebugPort, "incomingDebugPort", &CTAppDescriptor::_incomingDebugPort);
}
int32_t CTAppDescriptor::maxQVFMajorVersion() {
    return integerWithDefault(_maxQVFMajorVersion, "CTMaxQVFMajorVersion",
                              &CTAppDescriptor::_maxQVFMajorVersion);
}

bool CTAppDescriptor::wantsLandscape() {
    if (_wantsLandscape == -1)
        _wantsLandscape = stringKey("CTAspectRatio") == std::optional<std::string>("landscape");
    return _wantsLandscape > 0;
}
bool CTAppDescriptor::wantsPortrait() {
    if (_wantsPortrait == -1)
        _wantsPortrait = stringKey("CTAspectRatio") == std::optional<std::string>("portrait");
    return _wantsPortrait > 0;
}
bool CTAppDescriptor::hasDefaultOrientation() {
    if (_hasDefaultOrientation == -1) _hasDefaultOrientation = key("UIInterfaceOrientation") != nullptr;
    return _hasDefaultOrientation > 0;
}
bool CTAppDescriptor::isPadDevice() {
    if (_isPadDevice == -1) _isPadDevice = hostuikit::Device::current().model() == "iPad";
    return _isPadDevice > 0;
}

bool CTAppDescriptor::readDebuggerListenSettings(DebuggerListenSettings& settings) {
    settings.port = incomingDebugPort();
    settings.listen = settings.port != -1;
    return true;
}

// ---- Invoke state

std::vector<std::string> CTAppDescriptor::args() const {
    std::lock_guard<std::mutex> hold(invokeLock_);
    return _args;
}
void CTAppDescriptor::setArgs(std::vector<std::string> args) {
    std::lock_guard<std::mutex> hold(invokeLock_);
    _args = std::move(args);
}
std::optional<std::string> CTAppDescriptor::urlToOpen() const {
    std::lock_guard<std::mutex> hold(invokeLock_);
    return _urlToOpen;
}
void CTAppDescriptor::setUrlToOpen(std::optional<std::string> url) {
    std::lock_guard<std::mutex> hold(invokeLock_);
    _urlToOpen = std::move(url);
}
std::optional<std::string> CTAppDescriptor::sourceApp() const {
    std::lock_guard<std::mutex> hold(invokeLock_);
    return _sourceApp;
}
void CTAppDescriptor::setSourceApp(std::optional<std::string> app) {
    std::lock_guard<std::mutex> hold(invokeLock_);
    _sourceApp = std::move(app);
}
std::optional<std::string> CTAppDescriptor::annotation() const {
    std::lock_guard<std::mutex> hold(invokeLock_);
    return _annotation;
}
void CTAppDescriptor::setAnnotation(std::optional<std::string> annotation) {
    std::lock_guard<std::mutex> hold(invokeLock_);
    _annotation = std::move(annotation);
}
std::optional<PropertyValue::Dictionary> CTAppDescriptor::notificationPayload() const {
    std::lock_guard<std::mutex> hold(invokeLock_);
    return _notificationPayload;
}
void CTAppDescriptor::setNotificationPayload(std::optional<PropertyValue::Dictionary> payload) {
    std::lock_guard<std::mutex> hold(invokeLock_);
    _notificationPayload = std::move(payload);
}

// ---- Launch images

std::string CTAppDescriptor::deviceModelSuffix() const {
    const std::string& model = hostuikit::Device::current().model();
    if (model == "iPad") return "ipad";
    if (model == "iPhone") return "iphone";
    if (model == "iPod Touch") return "ipod";
    return hostfoundation::asciiLower(model);
}

std::string CTAppDescriptor::launchImageFileBase() {
    std::string suffix = deviceModelSuffix();
    std::string perDevice = "UILaunchImageFile~" + suffix;
    if (std::optional<std::string> base = stringKey(perDevice.c_str())) return *base;
    std::string base = stringKey("UILaunchImageFile").value_or("Default");
    if ((startsWith(suffix, "iphone") || startsWith(suffix, "ipod")) &&
        hostuikit::Screen::main().bounds().size.height == 568)
        base += "-568h";
    return base;
}

ImagePtr CTAppDescriptor::bundleImage(const std::string& name) {
    std::optional<std::string> path = bundle_.pathForResource(name, "");
    if (!path) return nullptr;
    std::optional<hostcg::Image> image = hostcg::Image::fromPNGFile(*path);
    return image ? std::make_shared<const hostcg::Image>(std::move(*image)) : nullptr;
}

ImagePtr CTAppDescriptor::defaultImage() {
    return bundleImage(launchImageFileBase() + ".png");
}

ImagePtr CTAppDescriptor::defaultImageForOrientationSuffix(const std::string* suffix,
                                                           const std::string* fallback, bool doFallback,
                                                           int* didFallback) {
    *didFallback = 0;
    std::string base = launchImageFileBase();
    ImagePtr image = suffix ? bundleImage(base + "-" + *suffix + ".png") : nullptr;
    if (!doFallback || image) return image;
    if (fallback) {
        *didFallback = 1;
        return bundleImage(base + "-" + *fallback + ".png");
    }
    *didFallback = 2;
    return defaultImage();
}

ImagePtr CTAppDescriptor::launchImageForDescriptorOrientation() {
    std::optional<std::string> orientation = stringKey("UIInterfaceOrientation");
    if (!orientation) return nullptr;
    std::string suffix = *orientation;
    const std::string prefix = "UIInterfaceOrientation";
    for (size_t at; (at = suffix.find(prefix)) != std::string::npos;) suffix.erase(at, prefix.size());
    int didFallback = 0;
    ImagePtr image = defaultImageForOrientationSuffix(&suffix, nullptr, false, &didFallback);
    if (!image) return nullptr;
    return imageRotatedToOrientation(image, wantsLandscape() ? 3 : 0);
}

ImagePtr CTAppDescriptor::defaultImageForDeviceOrientation(int orientation) {
    if (!startsWith(deviceModelSuffix(), "ipad")) return defaultImage();
    std::optional<std::string> suffix, fallback;
    int rotation = 0;
    switch (orientation) {
    case 2:
        suffix = "PortraitUpsideDown", fallback = "Portrait", rotation = 1;
        break;
    case 3:
        suffix = "LandscapeRight", fallback = "Landscape", rotation = 3;
        break;
    case 4:
        suffix = "LandscapeLeft", fallback = "Landscape", rotation = 2;
        break;
    case 0:
    case 1:
    case 5:
    case 6:
        suffix = "Portrait";
        break;
    default:
        break;
    }
    int didFallback = 0;
    ImagePtr image = defaultImageForOrientationSuffix(suffix ? &*suffix : nullptr,
                                                      fallback ? &*fallback : nullptr, true, &didFallback);
    int current = currentDeviceOrientation();
    if (current != 1 && didFallback == 2)
        rotation = current == 2 ? 1 : current == 3 ? 2 : current == 4 ? 3 : 0;
    return imageRotatedToOrientation(image, rotation);
}

ImagePtr CTAppDescriptor::currentLaunchImage() {
    if (!startsWith(deviceModelSuffix(), "ipad")) return defaultImage();
    if (ImagePtr image = launchImageForDescriptorOrientation()) return image;
    if (autoOrients())
        if (ImagePtr image = defaultImageForDeviceOrientation(currentDeviceOrientation())) return image;
    std::string suffix = wantsLandscape() ? "Landscape" : "Portrait";
    int didFallback = 0;
    ImagePtr image = defaultImageForOrientationSuffix(&suffix, nullptr, true, &didFallback);
    return imageRotatedToOrientation(image, wantsLandscape() && currentDeviceOrientation() == 1 ? 3 : 0);
}

} // namespace ctshell
