#include "host/iokit/PowerSources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace hostiokit {

namespace {

namespace fs = std::filesystem;

std::mutex rootLock;
std::string& rootOverride() {
    static std::string root;
    return root;
}

std::string supplyRoot() {
    std::lock_guard<std::mutex> hold(rootLock);
    return rootOverride().empty() ? std::string("/sys/class/power_supply") : rootOverride();
}

std::optional<std::string> readLine(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<double> readNumber(const fs::path& path) {
    std::optional<std::string> text = readLine(path);
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != 0 || !(value >= 0)) return std::nullopt;
    return value;
}

// The charge in percent: the kernel's own figure, else now over full of
// the energy or the charge counters.
std::optional<double> percentCharged(const fs::path& folder) {
    if (std::optional<double> capacity = readNumber(folder / "capacity")) return std::min(*capacity, 100.0);
    for (const char* kind : {"energy", "charge"}) {
        std::optional<double> now = readNumber(folder / (std::string(kind) + "_now"));
        std::optional<double> full = readNumber(folder / (std::string(kind) + "_full"));
        if (now && full && *full > 0) return std::min(*now * 100 / *full, 100.0);
    }
    return std::nullopt;
}

} // namespace

double PowerSourceDescription::value(const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? 0 : found->second;
}

std::shared_ptr<const PowerSourcesInfo> copyPowerSourcesInfo() {
    fs::path root = supplyRoot();
    std::error_code error;
    if (!fs::is_directory(root, error)) return nullptr;
    auto info = std::make_shared<PowerSourcesInfo>();
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
        folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        PowerSourceDescription source;
        source.name = folder.filename().string();
        source.type = readLine(folder / "type").value_or("");
        if (source.type == "Battery") {
            if (std::optional<std::string> present = readLine(folder / "present"); present && *present == "0")
                continue;
            if (std::optional<double> percent = percentCharged(folder)) {
                source.values["Current Capacity"] = *percent;
                source.values["Max Capacity"] = 100;
            }
        }
        info->sources.push_back(std::move(source));
    }
    return info;
}

std::vector<size_t> copyPowerSourcesList(const PowerSourcesInfo& info) {
    std::vector<size_t> batteries;
    for (size_t i = 0; i < info.sources.size(); ++i)
        if (info.sources[i].type == "Battery") batteries.push_back(i);
    return batteries;
}

const PowerSourceDescription* powerSourceDescription(const PowerSourcesInfo& info, size_t source) {
    return source < info.sources.size() ? &info.sources[source] : nullptr;
}

void setPowerSupplyRoot(const std::string& folder) {
    std::lock_guard<std::mutex> hold(rootLock);
    rootOverride() = folder;
}

} // namespace hostiokit
