// A file download over a URL stream: the stream's data is written to a
// destination file that is committed only once the whole response arrived
// with status 200, and the file reference that asked for it hears what
// happened (opened, failed with a detail, complete) with its progress.
// The requester's policy decides before the transfer starts and again for
// each final URL; a refusal ends the download with "refused" and writes
// nothing more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/UrlStreamLoader.h"
#include "player/foundation/CTFile.h"

namespace player {

// The side of a download that the file reference keeps: its events, its
// pending progress, its busy operation and the file it downloads to.
class DownloadFileReference {
public:
    // Event codes and failure details.
    static constexpr int32_t kDownloadOpened = 3;
    static constexpr int32_t kDownloadFailed = 4;
    static constexpr int32_t kDownloadComplete = 5;
    static constexpr int32_t kDetailWriteFailed = -7;
    static constexpr int32_t kDetailRefused = -6;

    virtual ~DownloadFileReference() = default;
    virtual void notify(int32_t code, int32_t detail) = 0;
    // Progress to report later (bytes written, expected length or -1).
    virtual void setPendingProgress(int64_t written, int64_t total) = 0;
    // Reports the pending progress now.
    virtual void flushProgress() = 0;
    // Ends the operation that keeps the reference busy.
    virtual void clearBusy() = 0;
    // The requester whose policy the download's URLs go through; null:
    // none is asked.
    virtual SecurityContext* securityContext() const = 0;
    virtual const std::string& destination() const = 0;
};

// Opens the file a download writes and makes it the destination's once
// complete.
class DownloadWriterFactory {
public:
    virtual ~DownloadWriterFactory() = default;
    // Null when the file cannot be made.
    virtual std::unique_ptr<IVantelFileAppendOnly> openDestination(const std::string& destination) = 0;
    // After the file was closed: false when it could not be committed.
    virtual bool commit(CTFileManager* files, const std::string& destination, const std::string& origin) = 0;
    // After the file was closed: the download failed, what was written goes.
    virtual void discard(const std::string& destination) = 0;
};

// Writes beside the destination ("<destination>.part") and renames over
// it at the commit, so a failed download never leaves a partial file
// under the destination's name.
class PartFileWriterFactory : public DownloadWriterFactory {
public:
    std::unique_ptr<IVantelFileAppendOnly> openDestination(const std::string& destination) override;
    bool commit(CTFileManager* files, const std::string& destination, const std::string& origin) override;
    void discard(const std::string& destination) override;
    static std::string partPath(const std::string& destination) { return destination + ".part"; }
};

class UrlStreamDownloadLoader : public UrlStreamLoader, private UrlStreamClient {
public:
    // Requests that watch the status report progress only with 200.
    static constexpr uint32_t kWatchesStatus = 0x10000;

    UrlStreamDownloadLoader(ASyncManager& manager, CorePlayer* player, DownloadFileReference* reference,
                            DownloadWriterFactory* writers, CTFileManager* files = nullptr);
    ~UrlStreamDownloadLoader() override;

    // Starts the download of url through provider: at once without a
    // requester, else once the requester's policy allowed it. False when
    // the request could not start.
    bool begin(UrlStreamProvider* provider, const UrlResolution& url, uint32_t flags = 0);
    // The body the request sends (a download's post data); before begin.
    void setRequestBody(std::vector<uint8_t> body) { body_ = std::move(body); }
    // The answer to a download's policy check.
    static void downloadSecurityCheckDone(SecurityCheckRequest* check, int result);

    // Each final URL: kept, and checked by the requester's policy before
    // the file is committed.
    bool validateUrl(const std::string& text) override;

    const std::string& downloadUrl() const { return downloadUrl_; }
    int64_t bytesWritten() const { return written_; }

private:
    void urlStreamOpened(UrlStreamLoader& loader) override;
    void urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) override;
    void urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) override;
    void urlStreamFinished(UrlStreamLoader& loader) override;
    void urlStreamFailed(UrlStreamLoader& loader, int32_t status) override;

    void commitDownload();
    void fail(int32_t detail);
    // Closes the file and lets go of what it holds.
    void discardFile();
    void checkAllowed(bool allowed);
    void startCheck(const std::string& url);

    CorePlayer* corePlayer_;
    DownloadFileReference* reference_;
    DownloadWriterFactory* writers_;
    CTFileManager* files_;
    UrlStreamProvider* startProvider_ = nullptr;
    UrlResolution startUrl_;
    uint32_t startFlags_ = 0;
    std::vector<uint8_t> body_;
    std::unique_ptr<IVantelFileAppendOnly> file_;
    std::string downloadUrl_;
    int64_t expected_ = -1;
    int64_t written_ = 0;
    bool expectedKnown_ = false;
    bool opened_ = false;
    bool writeFailed_ = false;
    bool commitPending_ = false;
    bool dataComplete_ = false;
    bool transferFinished_ = false;
    bool started_ = false;
};

} // namespace player
