#include "host/uikit/Screen.h"

#include <cmath>
#include <cstdio>

#include "host/foundation/NotificationCenter.h"
#include "host/uikit/Application.h"

namespace hostuikit {

using hostfoundation::PropertyValue;

namespace {

bool readString(const PropertyValue& d, const char* key, std::string& out, std::string* error) {
    const PropertyValue* v = d.find(key);
    if (!v) return true;
    if (!v->string()) {
        if (error) *error = std::string("device profile: ") + key + " is not a string";
        return false;
    }
    out = *v->string();
    return true;
}

bool readNumber(const PropertyValue& d, const char* key, double& out, double min, double max,
                std::string* error) {
    const PropertyValue* v = d.find(key);
    if (!v) return true;
    double n;
    if (auto* i = v->get<int64_t>())
        n = double(*i);
    else if (auto* r = v->get<double>())
        n = *r;
    else {
        if (error) *error = std::string("device profile: ") + key + " is not a number";
        return false;
    }
    if (!(n >= min && n <= max)) {
        if (error) *error = std::string("device profile: ") + key + " is out of range";
        return false;
    }
    out = n;
    return true;
}

} // namespace

std::optional<DeviceProfile> DeviceProfile::fromPropertyList(const PropertyValue& plist, std::string* error) {
    if (!plist.dictionary()) {
        if (error) *error = "device profile: not a dictionary";
        return std::nullopt;
    }
    DeviceProfile p;
    double touches = p.touchPoints;
    bool ok = readString(plist, "model", p.model, error) && readString(plist, "machine", p.machine, error) &&
              readString(plist, "idiom", p.idiom, error) &&
              readString(plist, "systemName", p.systemName, error) &&
              readString(plist, "systemVersion", p.systemVersion, error) &&
              readNumber(plist, "width", p.width, 1, 16384, error) &&
              readNumber(plist, "height", p.height, 1, 16384, error) &&
              readNumber(plist, "scale", p.scale, 0.5, 4, error) &&
              readNumber(plist, "dpi", p.dpi, 1, 2000, error) &&
              readNumber(plist, "refreshRate", p.refreshRate, 1, 1000, error) &&
              readNumber(plist, "touchPoints", touches, 0, 64, error) &&
              readNumber(plist, "statusBarRotationDuration", p.statusBarRotationDuration, 0, 10, error) &&
              readNumber(plist, "keyboardHeight", p.keyboardHeight, 0, 4096, error) &&
              readNumber(plist, "keyboardHeightTurned", p.keyboardHeightTurned, 0, 4096, error);
    if (!ok) return std::nullopt;
    p.touchPoints = int(touches);
    if (const PropertyValue* s = plist.find("sensors")) {
        if (!s->array()) {
            if (error) *error = "device profile: sensors is not an array";
            return std::nullopt;
        }
        p.sensors.clear();
        for (const PropertyValue& name : *s->array()) {
            if (!name.string()) {
                if (error) *error = "device profile: sensors holds a value that is not a string";
                return std::nullopt;
            }
            p.sensors.insert(*name.string());
        }
    }
    return p;
}

bool DeviceProfile::applySize(const std::string& size) {
    int w = 0, h = 0, used = 0;
    if (std::sscanf(size.c_str(), "%dx%d%n", &w, &h, &used) != 2 || used != int(size.size())) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Device& Device::current() {
    static Device device;
    return device;
}

void Device::setOrientation(DeviceOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    hostfoundation::NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
    Application::shared().rotateToDeviceOrientation(orientation);
}

} // namespace hostuikit
