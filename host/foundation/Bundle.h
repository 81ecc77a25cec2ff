// The application bundle: a folder "Name.app" that the host names (by
// default the one beside the executable, named after it), holding the
// information list "Info.plist" and the resources. The information list is
// read on first use; one that cannot be read is logged and counts as empty.
// Other bundles (frameworks) are installed as folders in the folders of
// installed bundles, found by the identifier of their information list; a
// bundle asked for by an identifier that none has is none, as when the
// framework is not installed.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/PropertyValue.h"

namespace hostfoundation {

// Whether a resource name is absolute or has a ".." component, so that it
// would leave the folder it is looked up in (false for an empty name).
bool climbsOut(const std::string& name);

class Bundle {
public:
    static Bundle& main();
    // Names the main bundle's folder (before the application starts).
    static void setMainBundlePath(const std::string& path);
    // The main bundle when it has this identifier, else the first installed
    // bundle (in folder order, then name order) that has it, else null.
    static Bundle* withIdentifier(const std::string& identifier);
    // Where installed bundles are looked for: the folders of
    // NIMBRA_BUNDLE_PATH (separated by ':') until set; tests name their own.
    static void setInstalledBundleFolders(std::vector<std::string> folders);
    static std::vector<std::string> installedBundleFolders();

    const std::string& bundlePath() const { return path_; }
    // Resources lie directly in the bundle folder.
    const std::string& resourcePath() const { return path_; }
    // The resource "name.type" (or "name" when type is empty) when it exists.
    // A name that climbs out of the bundle ("..") finds nothing.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

    const PropertyValue::Dictionary& infoDictionary();
    const PropertyValue* objectForInfoDictionaryKey(const std::string& key);
    // CFBundleIdentifier, or "" when the list has none.
    std::string bundleIdentifier();
    // CFBundleExecutable, else the running executable's file name.
    std::string executableName();
    // Why the information list could not be read ("" when it was, or is absent).
    std::string infoError();

    // The running executable's file name and folder.
    static std::string processName();
    static std::string processFolder();

private:
    explicit Bundle(std::string path) : path_(std::move(path)) {}
    void loadInfo();

    std::string path_;
    std::mutex lock_;
    bool loaded_ = false;
    PropertyValue::Dictionary info_;
    std::string infoError_;
};

} // namespace hostfoundation
