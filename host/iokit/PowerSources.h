// Power sources, as the battery gauge asks for them: a snapshot of the
// machine's power supplies (/sys/class/power_supply), the list of its
// batteries and a description of each, holding "Name", "Type",
// "Current Capacity" and "Max Capacity" (percent, as the device reports
// them). A machine without batteries has an empty list; a missing supply
// folder gives no snapshot at all.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostiokit {

struct PowerSourceDescription {
    std::string name;
    std::string type;
    // Numeric entries by key ("Current Capacity", "Max Capacity").
    std::map<std::string, double> values;
    // The entry for a key, 0 when absent.
    double value(const std::string& key) const;
};

struct PowerSourcesInfo {
    std::vector<PowerSourceDescription> sources;
};

// A snapshot of the power supplies, or null when the folder is missing.
std::shared_ptr<const PowerSourcesInfo> copyPowerSourcesInfo();
// The indexes of the batteries of a snapshot, in name order.
std::vector<size_t> copyPowerSourcesList(const PowerSourcesInfo& info);
// The description of one entry of the list; null for an index out of range.
const PowerSourceDescription* powerSourceDescription(const PowerSourcesInfo& info, size_t source);

// Reads another folder in place of /sys/class/power_supply ("" restores it);
// tests hand in a fake one.
void setPowerSupplyRoot(const std::string& folder);

} // namespace hostiokit
