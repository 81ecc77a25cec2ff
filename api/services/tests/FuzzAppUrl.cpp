// Any bytes as an "app:" or "app-storage:" URL resolved into the
// application's folders. Checks: no crash, no hang; a URL that resolves
// names a path inside its folder (no ".." segment, no NUL), and its
// normal form resolves to the same path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/services/AppUrlResolver.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool inside(const std::string& path, const std::string& folder) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() > folder.size() && path[folder.size()] != '/') return false;
    if (path.find('\0') != std::string::npos) return false;
    const std::string rest = path.substr(folder.size());
    for (size_t at = 0; (at = rest.find("/..", at)) != std::string::npos; ++at)
        if (at + 3 == rest.size() || rest[at + 3] == '/') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const player::AppUrlResolver resolver("/srv/app/Game.app", "/srv/app/storage");
    const std::string url(reinterpret_cast<const char*>(data), size);
    const auto scheme = player::AppUrlResolver::schemeOf(url);
    const auto normal = player::AppUrlResolver::normalize(url);
    if (const auto path = resolver.nativePath(url)) {
        check(scheme.has_value());
        const std::string& folder = *scheme == player::AppUrlResolver::Scheme::kApp
                                        ? resolver.applicationDirectory()
                                        : resolver.storageDirectory();
        check(inside(*path, folder));
        if (normal) {
            const auto again = resolver.nativePath(*normal);
            check(again && *again == *path);
        }
    }
    (void)resolver.toFileUrl(url);
    return 0;
}
