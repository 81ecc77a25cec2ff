#include "host/gl/GlDeviceProfile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/gl/GlConstants.h"

namespace hostgl {

namespace {

// A handheld device of the GL ES 2 generation: a dotted driver number after
// the version, the multisample and resolve pair under one vendor's prefix,
// the discard extension and the limited non-power-of-two textures.
constexpr const char* kDeviceProfile = R"({
  "name": "device",
  "version": "OpenGL ES 2.0 IMGSGX543-63.14.2",
  "vendor": "Imagination Technologies",
  "renderer": "PowerVR SGX 543",
  "addExtensions": ["GL_APPLE_framebuffer_multisample", "GL_APPLE_texture_2D_limited_npot",
                    "GL_EXT_framebuffer_blit", "GL_EXT_discard_framebuffer"],
  "limits": {"maxTextureSize": 4096, "maxRenderbufferSize": 4096, "maxSamples": 4},
  "acceptedSamples": [2, 4]
})";

struct LimitName {
    const char* key;
    uint32_t query;
};
constexpr LimitName kLimitNames[] = {
    {"maxTextureSize", kMaxTextureSize},
    {"maxRenderbufferSize", kMaxRenderbufferSize},
    {"maxSamples", kMaxSamples},
    {"maxViewportDims", kMaxViewportDims},
    {"maxCubeMapTextureSize", kMaxCubeMapTextureSize},
};

std::vector<std::string> splitTokens(const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

} // namespace

bool hasExtensionToken(const char* list, const char* name) {
    if (!list || !name || !*name) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        bool startsToken = p == list || p[-1] == ' ';
        bool endsToken = p[n] == '\0' || p[n] == ' ';
        if (startsToken && endsToken) return true;
    }
    return false;
}

std::optional<GlDeviceProfile> GlDeviceProfile::named(const std::string& name) {
    if (name == "mesa") return mesa();
    if (name == "device") return fromJson(kDeviceProfile, nullptr);
    return std::nullopt;
}

std::optional<GlDeviceProfile> GlDeviceProfile::fromJson(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<GlDeviceProfile> {
        if (error) *error = "GL device profile: " + why;
        return std::nullopt;
    };
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("not JSON");
    if (!j.is_object()) return fail("not an object");
    GlDeviceProfile p;
    try {
        for (auto& [key, value] : j.items()) {
            if (key == "name") {
                p.name = value.get<std::string>();
            } else if (key == "version") {
                p.version = value.get<std::string>();
            } else if (key == "vendor") {
                p.vendor = value.get<std::string>();
            } else if (key == "renderer") {
                p.renderer = value.get<std::string>();
            } else if (key == "extensions") {
                if (value.is_null())
                    p.withoutExtensions = true;
                else
                    p.extensions = value.get<std::string>();
            } else if (key == "addExtensions") {
                p.addExtensions = value.get<std::vector<std::string>>();
            } else if (key == "removeExtensions") {
                p.removeExtensions = value.get<std::vector<std::string>>();
            } else if (key == "limits") {
                if (!value.is_object()) return fail("limits is not an object");
                for (auto& [limit, number] : value.items()) {
                    const std::string& name = limit;
                    auto it = std::find_if(std::begin(kLimitNames), std::end(kLimitNames),
                                           [&](const LimitName& l) { return name == l.key; });
                    if (it == std::end(kLimitNames)) return fail("unknown limit \"" + limit + "\"");
                    int32_t v = number.get<int32_t>();
                    if (v < 0) return fail("negative limit \"" + limit + "\"");
                    p.limits[it->query] = v;
                }
            } else if (key == "acceptedSamples") {
                p.acceptedSamples = value.get<std::vector<int32_t>>();
            } else if (key == "coverageModes") {
                for (auto& mode : value) {
                    auto pair = mode.get<std::vector<int32_t>>();
                    if (pair.size() != 2 || pair[0] < 0 || pair[1] < 0)
                        return fail("a coverage mode is two counts");
                    p.coverageModes.emplace_back(pair[0], pair[1]);
                }
            } else {
                return fail("unknown key \"" + key + "\"");
            }
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("wrong type: ") + e.what());
    }
    return p;
}

std::optional<GlDeviceProfile> GlDeviceProfile::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "GL device profile: cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return fromJson(text.str(), error);
}

std::string GlDeviceProfile::extensionString(const std::string& driver) const {
    std::vector<std::string> tokens = splitTokens(extensions ? *extensions : driver);
    for (const std::string& e : removeExtensions)
        tokens.erase(std::remove(tokens.begin(), tokens.end(), e), tokens.end());
    for (const std::string& e : addExtensions)
        if (std::find(tokens.begin(), tokens.end(), e) == tokens.end()) tokens.push_back(e);
    std::string out;
    for (const std::string& t : tokens) {
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

bool GlDeviceProfile::acceptsSamples(int32_t samples) const {
    if (!acceptedSamples || samples <= 1) return true;
    return std::find(acceptedSamples->begin(), acceptedSamples->end(), samples) != acceptedSamples->end();
}

} // namespace hostgl
