// The platform's file-reference manager until the network floor brings the
// real one: every download is refused, so nothing is fetched or written.
#pragma once

#include <string>

namespace ctshell {

class CTFileReferenceManager {
public:
    // The error a refused download reports.
    static constexpr int kDownloadRefused = 2;

    virtual ~CTFileReferenceManager() = default;
    // Refuses; error gets kDownloadRefused.
    virtual bool startDownload(const std::string& url, const std::string& defaultName, int* error) {
        (void)url;
        (void)defaultName;
        if (error) *error = kDownloadRefused;
        return false;
    }
    virtual bool downloadsSupported() const { return false; }
};

} // namespace ctshell
