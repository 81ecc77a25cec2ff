// The runtime's resolution of "app:" and "app-storage:" URLs: the first
// names the application's folder, the second its storage folder. A URL is
// normalised as a file reference would normalise it (lower-case scheme,
// one "/" after it, "." and ".." segments applied, the query and fragment
// dropped); a ".." that would climb above the folder, written plainly or
// percent-encoded, makes the URL unresolvable, as does a segment that
// decodes to a "/" or a NUL.
#pragma once

#include <optional>
#include <string>

namespace player {

class AppUrlResolver {
public:
    enum class Scheme { kApp, kAppStorage };

    AppUrlResolver(std::string applicationDirectory, std::string storageDirectory)
        : applicationDirectory_(std::move(applicationDirectory)),
          storageDirectory_(std::move(storageDirectory)) {}

    // Which of the two schemes the URL has (case ignored); none for others.
    static std::optional<Scheme> schemeOf(const std::string& url);
    // The normalised URL, or none.
    static std::optional<std::string> normalize(const std::string& url);
    // The folder's path joined with the URL's decoded path, or none.
    std::optional<std::string> nativePath(const std::string& url) const;
    // The "file://" URL of that path, percent-encoded, or none.
    std::optional<std::string> toFileUrl(const std::string& url) const;

    const std::string& applicationDirectory() const { return applicationDirectory_; }
    const std::string& storageDirectory() const { return storageDirectory_; }

private:
    std::string applicationDirectory_;
    std::string storageDirectory_;
};

} // namespace player
