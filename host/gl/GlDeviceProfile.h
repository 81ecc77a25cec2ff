// What a context answers about its driver. The default profile answers what
// Mesa itself says; another profile (JSON) replaces strings, adds or removes
// extensions, sets limits and the sample counts a multisample renderbuffer
// accepts, and lists the driver's coverage modes, so a renderer can be
// driven through the answers of another device. Extensions a profile adds
// are backed by ES 3 core calls of the real context.
//
//   {"name": "device",
//    "version": "OpenGL ES 2.0 ...", "vendor": "...", "renderer": "...",
//    "extensions": "GL_A GL_B",           (replaces the driver's list; null:
//                                          the driver answers no list)
//    "addExtensions": ["GL_C"], "removeExtensions": ["GL_A"],
//    "limits": {"maxTextureSize": 2048, "maxRenderbufferSize": 2048, "maxSamples": 4,
//               "maxViewportDims": 4096, "maxCubeMapTextureSize": 4096},
//    "acceptedSamples": [2, 4],
//    "coverageModes": [[4, 8], [4, 16]]}  (colour samples, coverage samples)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostgl {

class GlDeviceProfile {
public:
    std::string name = "mesa";
    std::optional<std::string> version, vendor, renderer, extensions;
    std::vector<std::string> addExtensions, removeExtensions;
    // The extension query answers null.
    bool withoutExtensions = false;
    // By GL query number.
    std::map<uint32_t, int32_t> limits;
    // Sample counts above 1 that multisample storage accepts (others raise
    // GL_INVALID_VALUE); none given: the driver's own answer.
    std::optional<std::vector<int32_t>> acceptedSamples;
    std::vector<std::pair<int32_t, int32_t>> coverageModes;

    // Mesa's own answers.
    static GlDeviceProfile mesa() { return {}; }
    // The built-in profile of that name ("mesa", "device"); nullopt for
    // another name.
    static std::optional<GlDeviceProfile> named(const std::string& name);
    // Nullopt with the reason in error for text that is not such a profile.
    static std::optional<GlDeviceProfile> fromJson(const std::string& text, std::string* error);
    static std::optional<GlDeviceProfile> load(const std::string& path, std::string* error);

    // The extension string the profile gives for the driver's list.
    std::string extensionString(const std::string& driver) const;
    bool acceptsSamples(int32_t samples) const;
};

// Whether name is a whole space-separated token of list.
bool hasExtensionToken(const char* list, const char* name);

} // namespace hostgl
