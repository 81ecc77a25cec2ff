// The settings that the security model reads. The configuration reader fills
// them from the administrator and user configuration; until then the
// defaults hold. Unset optional values fall back as the checks describe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace player {

// How the privacy permissions of application content are answered. The
// player has no dialog to ask the user with, so asking refuses.
enum class ApplicationPrivacyAnswer { Refuse, Grant };

struct SecuritySettings {
    // LocalFileLegacyAction: 2 false, 3 true; unset leaves it to the
    // settings manager, which answers 0.
    std::optional<int> localFileLegacyAction;
    // AllowUserLocalTrust: whether the user's trust-path list counts.
    bool allowUserLocalTrust = true;
    // The administrator and user trust-path lists (native paths).
    std::vector<std::string> adminTrustPaths;
    std::vector<std::string> userTrustPaths;
    // The URL of the settings sandbox; only the privileged domain matches it.
    std::string settingsUrl = "http://settings.vantel.invalid/player/settings.qvf";
    // The settings site's base and local-security page path, opened when the
    // local-security dialog asks for the settings page.
    std::string settingsBaseUrl = "http://settings.vantel.invalid/";
    std::string localSecurityPagePath = "support/player/settings/local_security_";
    // The answer of the local-security dialog (1 close, 2 open the settings
    // page); there is no dialog on this platform.
    int localSecurityDialogAnswer = 1;
    // The two-letter language code of the settings page.
    std::string languageCode = "en";
    // Privacy permissions (camera, microphone, peer-to-peer) of application
    // content; never granted without a setting that says so.
    ApplicationPrivacyAnswer applicationPrivacy = ApplicationPrivacyAnswer::Refuse;
};

} // namespace player
