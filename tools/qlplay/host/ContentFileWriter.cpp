#include "tools/qlplay/host/ContentFileWriter.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes/AsciiCase.h"
#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace player {

namespace {

// The tag of a compiled block's reference, with its lazy flag clear.
constexpr int kBytecodeTag = 82;

std::string hexOf(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string lowerExtension(const std::string& path) {
    return bytes::asciiLowered(std::filesystem::path(path).extension().string());
}

} // namespace

bool ContentFileWriter::write(const uint8_t* reference, const ContentFileOptions& options,
                              const std::string& path, std::string& error) {
    using nlohmann::json;
    if (options.width <= 0 || options.height <= 0 || options.width > 8191 || options.height > 8191) {
        error = "the size must lie between 1x1 and 8191x8191 pixels";
        return false;
    }
    if (!(options.fps > 0 && options.fps < 256)) {
        error = "the frame rate must lie in (0, 256)";
        return false;
    }
    json tags = json::array();
    tags.push_back({{"type", "fileAttributes"}, {"ql3", true}});
    json symbols = json::array({{{"id", 0}, {"name", options.documentClass}}});
    int id = 1;
    for (const ContentFileOptions::Asset& asset : options.assets) {
        std::error_code failure;
        if (!std::filesystem::is_regular_file(asset.path, failure)) {
            error = asset.path + ": no such file";
            return false;
        }
        const std::string absolute = std::filesystem::absolute(asset.path).string();
        const std::string ext = lowerExtension(asset.path);
        if (asset.binary)
            tags.push_back({{"type", "binaryData"}, {"id", id}, {"file", absolute}});
        else if (ext == ".png")
            tags.push_back({{"type", "bitmap"}, {"code", 36}, {"id", id}, {"png", absolute}});
        else if (ext == ".jpg" || ext == ".jpeg" || ext == ".gif")
            tags.push_back({{"type", "bitmap"}, {"code", 21}, {"id", id}, {"file", absolute}});
        else if (ext == ".wav" || ext == ".mp3")
            tags.push_back({{"type", "sound"}, {"id", id}, {"file", absolute}});
        else // the file's bytes, for a ByteArray subclass
            tags.push_back({{"type", "binaryData"}, {"id", id}, {"file", absolute}});
        symbols.push_back({{"id", id}, {"name", asset.className}});
        id++;
    }
    tags.push_back({{"type", "bytecode"},
                    {"code", kBytecodeTag},
                    {"flags", 0},
                    {"name", "main"},
                    {"hex", hexOf(reference, 24)}});
    tags.push_back({{"type", "symbolClass"}, {"symbols", symbols}});
    if (options.enableTelemetry) {
        json tag = {{"type", "enableTelemetry"}};
        if (options.telemetryPassword) tag["password"] = *options.telemetryPassword;
        tags.push_back(std::move(tag));
    }
    std::filesystem::path timelineDir = std::filesystem::current_path();
    if (options.timeline.empty()) {
        tags.push_back({{"type", "showFrame"}});
    } else {
        json frames;
        try {
            std::ifstream in(options.timeline);
            if (!in) {
                error = options.timeline + ": no such file";
                return false;
            }
            frames = json::parse(in);
        } catch (const std::exception& e) {
            error = options.timeline + ": " + e.what();
            return false;
        }
        if (!frames.is_array()) {
            error = options.timeline + ": the timeline is an array of tags";
            return false;
        }
        for (json& tag : frames) tags.push_back(std::move(tag));
        timelineDir = std::filesystem::absolute(options.timeline).parent_path();
    }
    const json manifest = {{"version", options.version},
                           {"frameSize", {0, options.width * 20, 0, options.height * 20}},
                           {"frameRate", options.fps},
                           {"tags", tags}};
    std::vector<uint8_t> bytes;
    try {
        qvfbuild::QvfBuilder builder;
        qvfbuild::applyManifest(builder, manifest, timelineDir);
        bytes = builder.build();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace player
